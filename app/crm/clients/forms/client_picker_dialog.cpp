/*
 * Shows a searchable list of clients in a dialog and hands back the one chosen, or none. Typing
 * restarts a timer whose timeout runs `load()`; that coroutine fills the results, total and error
 * state, and `render()` then picks the visible view and rebuilds the rows from those members. Taps
 * on rows change the selection and render again, while confirm, cancel and route dismissal all end
 * in `close()`, which reports once. `open()` and `pick()` wrap the body in a route and share
 * `present()`, the first answering through a callback and the second through an awaited value.
 * Both coroutines check that the dialog still exists and is open before they touch it after a
 * suspension.
 */
#include "app/crm/clients/forms/client_picker_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ClientPicker");
const QString kLoadFailed = QStringLiteral("加载失败，请稍后重试");

constexpr int kRowPadding = 10;
constexpr int kBadge = 36;
constexpr int kGap = 12;
constexpr int kCheck = 20;
constexpr int kLineGap = 2;

// Measuring in `heightForWidth()` and drawing in `paintEvent()` both take their fonts from here
// and from `subtitleStyle()`, so a row is as tall as the text drawn in it.
TextStyle nameStyle(const AppPalette &p)
{
    return textStyle(14, QFont::Medium, p.textPrimary);
}

TextStyle subtitleStyle(const AppPalette &p)
{
    return AppTextStyles::caption(p);
}

// The text in at most two lines of `width`, the second cut with an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    // Empty text or no room gives no lines. Callers rely on this: a missing subtitle takes no
    // height, while a missing name is still counted as one line.
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The second line does not use the layout's own break. All the text left after the first
        // line is elided to the width, so an ellipsis appears only when that remainder does not
        // fit.
        if (i == 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(consumed), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Subtitle and selection are fixed for the row's lifetime; a change of selection is shown by
// building new rows in `rebuildRows()`.
ClientPickerRow::ClientPickerRow(Client client, QString subtitle, bool selected, std::function<void()> onTap,
                                 QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_client(std::move(client))
    , m_subtitle(std::move(subtitle))
    , m_selected(selected)
{
    setAccessibleName(m_client.name);
    // The height follows from the width because names and subtitles may wrap, so the layout has to
    // ask `heightForWidth()` instead of stretching the row.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString ClientPickerRow::badgeLetter(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("C");
    // A character outside the BMP is two code units.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

int ClientPickerRow::textWidth(int width) const
{
    // Room for the check mark is taken off even when the row is not selected, so selecting it
    // never rewraps the text. A width of 452 leaves 452 - 20 - 36 - 24 - 20 = 352.
    return width - 2 * kRowPadding - kBadge - 2 * kGap - kCheck;
}

int ClientPickerRow::heightForWidth(int width) const
{
    const AppPalette &p = AppPalette::of(this);
    const QFont name = nameStyle(p).font;
    const QFont sub = subtitleStyle(p).font;
    const int text = textWidth(width);
    // An empty name still counts as one line, matching the block height computed in
    // `paintEvent()`.
    const int nameLines = std::max<qsizetype>(1, twoLines(m_client.name, name, text).size());
    const int subLines = twoLines(m_subtitle, sub, text).size();
    int h = nameLines * QFontMetrics(name).height();
    if (subLines > 0)
        h += kLineGap + subLines * QFontMetrics(sub).height();
    // The badge sets the minimum: a single 20 px name line gives max(20, 36) + 20 = 56. With a 16
    // px subtitle line it is max(20 + 2 + 16, 36) + 20 = 58.
    return std::max(h, kBadge) + 2 * kRowPadding;
}

QSize ClientPickerRow::sizeHint() const
{
    // Before the first layout the width may be 0, which would leave no room for text, so a width
    // derived from the dialog's stands in: 500 - 48 = 452.
    const int w = width() > 0 ? width() : ClientPickerDialog::dialogWidth - 48;
    return {w, heightForWidth(w)};
}

void ClientPickerRow::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    // Selection wins over hover, so a chosen row keeps its tint under the pointer.
    if (m_selected)
        painter.fillPath(shape, p.accentTint);
    else if (isHovered())
        painter.fillPath(shape, p.surfaceHover);

    const QRectF badge(kRowPadding, (height() - kBadge) / 2.0, kBadge, kBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? p.accent : withAlpha(p.accent, 0.15));
    painter.drawEllipse(badge);
    QFont letterFont = textStyle(15, QFont::DemiBold, p.accent).font;
    painter.setFont(letterFont);
    painter.setPen(m_selected ? p.onAccent : p.accent);
    painter.drawText(badge, Qt::AlignCenter, badgeLetter(m_client.name));

    const int left = kRowPadding + kBadge + kGap;
    const int text = textWidth(width());
    const TextStyle name = nameStyle(p);
    const TextStyle sub = subtitleStyle(p);
    const QStringList nameLines = twoLines(m_client.name, name.font, text);
    const QStringList subLines = twoLines(m_subtitle, sub.font, text);
    const int nameHeight = QFontMetrics(name.font).height();
    const int subHeight = QFontMetrics(sub.font).height();
    // This must add up the same way as `heightForWidth()`, or the centred text block would spill
    // over the padding.
    int block = std::max<qsizetype>(1, nameLines.size()) * nameHeight;
    if (!subLines.isEmpty())
        block += kLineGap + subLines.size() * subHeight;
    int y = (height() - block) / 2;
    painter.setFont(name.font);
    painter.setPen(name.color);
    for (const QString &line : nameLines) {
        painter.drawText(QRect(left, y, text, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameHeight;
    }
    // Skips the line reserved for an empty name so that the subtitle stays in its usual place
    // below it.
    if (nameLines.isEmpty())
        y += nameHeight;
    y += kLineGap;
    painter.setFont(sub.font);
    painter.setPen(sub.color);
    for (const QString &line : subLines) {
        painter.drawText(QRect(left, y, text, subHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subHeight;
    }
    if (m_selected)
        paintGlyph(painter, Glyph::check,
                   QRectF(width() - kRowPadding - kCheck, (height() - kCheck) / 2.0, kCheck, kCheck), p.accent);
    if (showsFocusRing())
        paintFocusRing(painter, shape, this);
}

// A null repository falls back to `clientRepository()`. The dialog starts in the loading state but
// fetches nothing itself; `load()` has to be called, as `present()` does.
ClientPickerDialog::ClientPickerDialog(std::optional<QString> currentCompanyId,
                                       std::shared_ptr<ClientRepository> repository, OnClose onClose,
                                       QWidget *parent)
    : QWidget(parent)
    , m_currentCompanyId(std::move(currentCompanyId))
    , m_repository(repository ? std::move(repository) : clientRepository())
    , m_onClose(std::move(onClose))
    , m_debounce(new QTimer(this))
{
    // Single shot, so one pause in typing leads to one search.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(std::chrono::milliseconds(300));
    connect(m_debounce, &QTimer::timeout, this, [this] {
        if (!m_closed)
            load();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The callback ignores the text it is given, since `load()` reads the field when the timer
    // fires and so sees the latest input.
    m_search = new SearchInput(QStringLiteral("输入关键词搜索公司..."), 40,
                               [this](const QString &) { onSearchChanged(); }, true, this);
    column->addWidget(m_search);

    auto *body = new QWidget(this);
    body->setFixedHeight(listHeight);
    m_stack = new QStackedLayout(body);

    m_listArea = verticalScrollArea(body);
    QPalette clear = m_listArea->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_listArea->setPalette(clear);
    m_listArea->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_listArea);

    m_loadingView = centredBusyView(body, 24);
    m_stack->addWidget(m_loadingView);

    auto *error = new ErrorState(kLoadFailed, {}, [this] { load(); }, body);
    m_retry = error->retryButton();
    m_retry->setLabel(QStringLiteral("重试"));
    m_errorView = error;
    m_stack->addWidget(m_errorView);

    m_emptyView = new EmptyState(glyphIcon(Glyph::searchOff), QStringLiteral("未找到公司"), {}, {}, {}, body);
    m_stack->addWidget(m_emptyView);
    column->addWidget(body);

    // The two buttons are not added to the column; `actions()` hands them to the dialog frame,
    // which shows them as its action row.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { cancel(); }, CorvanaButtonVariant::secondary,
                                 CorvanaButtonSize::medium, this);
    m_confirm = new CorvanaButton(QStringLiteral("确认"), {}, CorvanaButtonVariant::primary,
                                  CorvanaButtonSize::medium, this);
    // Has to come last: it switches between the stacked views and sets the handler of the confirm
    // button, so all of them must exist.
    render();
}

QSize ClientPickerDialog::sizeHint() const
{
    return {dialogWidth, QWidget::sizeHint().height()};
}

void ClientPickerDialog::setDebounceInterval(std::chrono::milliseconds interval)
{
    m_debounce->setInterval(interval);
}

QList<QWidget *> ClientPickerDialog::actions() const
{
    return {m_cancel, m_confirm};
}

QWidget *ClientPickerDialog::listView() const
{
    return m_listArea;
}

QWidget *ClientPickerDialog::shownView() const
{
    return m_stack->currentWidget();
}

void ClientPickerDialog::onSearchChanged()
{
    if (m_closed)
        return;
    // Starting a running timer restarts it. With 300 ms, keystrokes at 0, 200 and 400 ms cause a
    // single load at 700 ms.
    m_debounce->start();
}

QCoro::Task<> ClientPickerDialog::load()
{
    // The widget can be destroyed while the coroutine is suspended, so members may be read after
    // the await only once this pointer has been checked.
    QPointer self(this);
    const QString keyword = m_search->text().trimmed();
    // Numbers each load so that a slow, older answer cannot overwrite a newer one. If load 1
    // returns after load 2 has begun, its number no longer matches and its result is dropped.
    const quint64 generation = ++m_generation;
    if (!m_closed) {
        m_loading = true;
        m_errorText.reset();
        render();
    }
    ClientQuery query;
    query.offset = 0;
    query.limit = pageLimit;
    if (!keyword.isEmpty())
        query.search = keyword;
    // The repository outlives this dialog when it closes mid-load.
    auto repository = m_repository;
    try {
        auto listing = repository->list(std::move(query));
        ClientPage page = co_await listing;
        // `self` is tested first because the other two conditions read members.
        if (!self || m_closed || generation != m_generation)
            co_return;
        m_results = std::move(page.items);
        m_total = page.total;
        // Drops the excluded client and lowers the total by the number removed, so its absence
        // does not look like a cut-off list: 3 matches with one excluded become 2 rows and a total
        // of 2. The count is taken before `erase()`, which invalidates the iterator.
        if (m_excludedId) {
            const auto excluded = std::remove_if(m_results.begin(), m_results.end(),
                                                 [this](const Client &c) { return c.id == *m_excludedId; });
            m_total -= qint64(m_results.end() - excluded);
            m_results.erase(excluded, m_results.end());
        }
        m_loading = false;
        // A page may report failure without throwing; both ways lead to the same error view.
        m_errorText = page.failed ? std::optional<QString>(kLoadFailed) : std::nullopt;
        render();
    } catch (...) {
        // Logged before the checks, so the failure of an outdated or closed load is still
        // recorded, though it no longer changes what is shown.
        Logger::error(QStringLiteral("加载公司列表失败"), kTag, describeException(std::current_exception()));
        if (!self || m_closed || generation != m_generation)
            co_return;
        m_loading = false;
        m_errorText = kLoadFailed;
        render();
    }
}

// Fetches the linked company by id, since it may not be among the listed matches. Without an id it
// does nothing, and a failure is only logged, leaving the picker usable with no company
// preselected.
QCoro::Task<> ClientPickerDialog::loadCurrentCompany()
{
    if (!m_currentCompanyId || m_currentCompanyId->isEmpty())
        co_return;
    QPointer self(this);
    auto repository = m_repository;
    // A local copy keeps the id valid for the fetch even if the dialog is destroyed meanwhile.
    const QString id = *m_currentCompanyId;
    try {
        auto fetching = repository->getById(id);
        std::optional<Client> client = co_await fetching;
        // A tap made while the fetch was under way wins over the linked company.
        if (!self || m_closed || !client || m_pickedByUser)
            co_return;
        m_selected = std::move(client);
        render();
    } catch (...) {
        Logger::error(QStringLiteral("取回合同当前关联公司失败"), kTag, describeException(std::current_exception()));
    }
}

void ClientPickerDialog::choose(const Client &client)
{
    if (m_closed)
        return;
    // Copies the client before `render()` replaces the rows, as the reference may come from the
    // tapped row's own handler.
    m_selected = client;
    m_pickedByUser = true;
    render();
}

// Unlike `choose()`, this does not count as the user's pick.
void ClientPickerDialog::preselect(const Client &client)
{
    m_selected = client;
    render();
}

void ClientPickerDialog::render()
{
    // Loading hides an earlier error, and an error hides the rows. The rows are rebuilt only when
    // neither holds, so a selection changed during a load reaches the list once the load has
    // finished.
    if (m_loading)
        m_stack->setCurrentWidget(m_loadingView);
    else if (m_errorText)
        m_stack->setCurrentWidget(m_errorView);
    else {
        rebuildRows();
        // Tests the rows and not the results: with a pinned selection the list stays visible even
        // when the search matched nothing.
        m_stack->setCurrentWidget(m_rows.isEmpty() ? m_emptyView : m_listArea);
    }
    // Without a selection the confirm button gets an empty handler, so pressing it cannot close
    // the dialog with no choice.
    if (m_selected)
        m_confirm->setOnPressed([this] { close(m_selected); });
    else
        m_confirm->setOnPressed({});
}

void ClientPickerDialog::rebuildRows()
{
    // These point to children of the widget replaced below, so they are reset before it goes.
    m_rows.clear();
    m_closingLine = nullptr;
    // The old rows may hold the one whose tap got here.
    if (QWidget *old = m_listArea->takeWidget())
        old->deleteLater();
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    m_listColumn = new QVBoxLayout(list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(2);

    // Each row's handler holds its own copy of the client, because a later `load()` replaces
    // `m_results`.
    auto addRow = [this, list](const Client &client, const QString &subtitle) {
        const bool selected = m_selected && m_selected->id == client.id;
        auto *row = new ClientPickerRow(client, subtitle, selected, [this, client] { choose(client); }, list);
        m_listColumn->addWidget(row);
        m_rows.append(row);
    };
    const bool selectedListed = m_selected && std::any_of(m_results.begin(), m_results.end(), [this](const Client &c) {
        return c.id == m_selected->id;
    });
    // Keeps the choice visible when the current search does not return it. When it is listed, its
    // own row is highlighted and no second one is added.
    if (m_selected && !selectedListed) {
        const bool current = m_currentCompanyId && m_selected->id == *m_currentCompanyId;
        addRow(*m_selected, current ? QStringLiteral("当前关联") : QStringLiteral("已选"));
    }
    for (const Client &client : m_results)
        addRow(client, client.industry.value_or(QString()));
    // 250 matches with 100 listed add the closing line; 40 matches with 40 listed do not.
    if (qint64(m_results.size()) < m_total) {
        m_closingLine = new StyledLabel(QStringLiteral("匹配 ") + QString::number(m_total)
                                            + QStringLiteral(" 个，仅显示前 ") + QString::number(pageLimit)
                                            + QStringLiteral(" 条，请输入更多关键词缩小范围"),
                                        [](const AppPalette &p) { return AppTextStyles::caption(p); }, list);
        m_closingLine->setAlignment(Qt::AlignCenter);
        m_closingLine->setWordWrap(true);
        m_closingLine->setContentsMargins(0, 8, 0, 8);
        m_listColumn->addWidget(m_closingLine);
    }
    // Takes up the spare height, so a few rows stay at the top.
    m_listColumn->addStretch(1);
    // The layout is filled before this call, as `QScrollArea` expects of a widget it is given.
    m_listArea->setWidget(list);
    // These widgets are newer than the pass `present()` makes over the whole route, so they need
    // one of their own.
    ThemeProvider::restyleTree(list);
}

void ClientPickerDialog::cancel()
{
    close(std::nullopt);
}

void ClientPickerDialog::close(const std::optional<Client> &result)
{
    if (m_closed)
        return;
    // Set before the callback runs, so a dismissal it triggers, which calls `cancel()`, returns at
    // once and the result is reported only once.
    m_closed = true;
    // A search still waiting for its pause is dropped.
    m_debounce->stop();
    m_search->clearFocus();
    if (m_onClose) {
        // Runs from a local copy, which stays alive even if the callback leads to the dialog's
        // destruction.
        auto onClose = m_onClose;
        onClose(result);
    }
}

DialogRoute *ClientPickerDialog::open(QWidget *context, std::optional<QString> currentCompanyId,
                                      std::function<void(const Client &)> onSelected,
                                      std::shared_ptr<ClientRepository> repository, const AppPalette *palette)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // The dialog closes first; only then does the caller hear of the choice.
    auto closeWith = [guard, onSelected = std::move(onSelected)](const std::optional<Client> &choice) {
        // The route may be gone or already finished, for example when its own dismissal is what
        // closed the body.
        if (guard && !guard->isFinished())
            guard->finish(choice ? 1 : 0);
        if (choice && onSelected)
            onSelected(*choice);
    };
    auto *body = new ClientPickerDialog(std::move(currentCompanyId), std::move(repository), std::move(closeWith));
    present(QStringLiteral("选择关联公司"), body, guard, palette);
    // Runs beside the search started in `present()`; whichever answers first renders first.
    body->loadCurrentCompany();
    return route;
}

QCoro::Task<std::optional<Client>> ClientPickerDialog::pick(QWidget *context, QString title,
                                                            std::optional<QString> excludedId,
                                                            std::optional<Client> current,
                                                            std::shared_ptr<ClientRepository> repository)
{
    auto *route = new DialogRoute(context);
    route->setObjectName(QStringLiteral("clientPickerRoute"));
    QPointer<DialogRoute> guard(route);
    // Shared between the callback and this coroutine, so the answer is still there after the
    // dialog is gone. It stays empty unless a choice was confirmed.
    auto result = std::make_shared<std::optional<Client>>();
    auto closeWith = [guard, result](const std::optional<Client> &choice) {
        *result = choice;
        if (guard && !guard->isFinished())
            guard->finish(choice ? 1 : 0);
    };
    auto *body = new ClientPickerDialog(std::nullopt, std::move(repository), std::move(closeWith));
    // Exclusion and preselection are set before `present()` starts the first load, so the excluded
    // client is never listed.
    body->setExcludedId(std::move(excludedId));
    if (current)
        body->preselect(*current);
    present(title, body, guard, nullptr);
    // Waits until the route has finished; `closeWith` stores the choice before finishing it, so
    // the value read next is complete.
    auto answering = route->answer();
    co_await answering;
    co_return *result;
}

void ClientPickerDialog::present(const QString &title, ClientPickerDialog *body, QPointer<DialogRoute> route,
                                 const AppPalette *palette)
{
    // A given palette is applied to the route before the frame is built and styled.
    if (palette)
        scopeToPalette(route, *palette);
    DialogFrame::Options frame;
    frame.title = title;
    frame.content = body;
    frame.actions = body->actions();
    frame.width = dialogWidth;
    // The frame's close control and the route's dismissal both go through `cancel()`, so each way
    // out stops the timer and reports no choice.
    frame.onClose = [body] { body->cancel(); };
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss([body] { body->cancel(); });
    ThemeProvider::restyleTree(route);
    route->present();
    // Loading starts after the route is shown, with the progress view already in place from the
    // constructor.
    body->load();
}

} // namespace corvana

#include "moc_client_picker_dialog.cpp"
