/*
 * Lists the experience cards with search, type and stage filters, loads further pages on
 * scrolling, and lets the user edit, confirm or delete a card. Every view of the body comes from
 * rebuild(), which redraws it from the member flags, so code that changes those flags must call it
 * afterwards. load() is the only path that fetches cards, and a generation counter makes it drop
 * replies that a newer load has overtaken. The card actions are coroutines that wait for a dialog
 * and then for the server, and check through a QPointer that the tab still exists after each wait.
 * Dialogs come in through hooks, with defaults filled in by the constructor.
 */
#include "app/agent/assets/experience_cards_tab.h"

#include "app/agent/assets/artifact.h"
#include "app/agent/assets/asset_views.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

const QString tag = QStringLiteral("ExperienceCards");
const QString loadFailed = QStringLiteral("加载失败，请稍后重试");

// The narrow bar in the card type's colour at the row's start.
class TypeBar : public QWidget
{
public:
    TypeBar(AssetTone tone, QWidget *parent)
        : QWidget(parent)
        , m_tone(tone)
    {
        setFixedWidth(4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up on each paint, not stored, so a repaint after a palette change
        // picks up the new one.
        p.setBrush(withAlpha(assetToneColor(AppPalette::of(this), m_tone), 0.7));
        p.drawRoundedRect(rect(), 2, 2);
    }

private:
    AssetTone m_tone;
};

QString metaLine(const ExperienceCard &card)
{
    QString line = experienceCardTypeLabel(card.cardType);
    if (!card.clientName().isEmpty())
        line += QStringLiteral(" · ") + card.clientName();
    if (card.confidence > 0)
        line += QStringLiteral(" · 置信度 ") + QString::number(std::round(card.confidence * 100), 'f', 0) + u'%';
    if (card.createdAt && !card.createdAt->isEmpty())
        line += QStringLiteral(" · ") + formatShortDate(*card.createdAt);
    return line;
}

// The form of the summary dialog: client, factors, the one-sentence field.
class SummaryForm : public QWidget
{
public:
    using Close = std::function<void(std::optional<QString>)>;

    // Builds the form from top to bottom, leaving out the client, factor and notice lines when
    // they have nothing to show. `close` is the only way a result leaves the form: nullopt for
    // cancel, the trimmed text for confirm.
    SummaryForm(const ExperienceCard &card, const QString &confirmLabel, const QString &notice, Close close)
        : m_close(std::move(close))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        if (!card.clientName().isEmpty())
            column->addWidget(assetText(QStringLiteral("客户：") + card.clientName(), 13, 500, AssetTone::secondary, this));
        const QStringList factors = card.factors();
        if (!factors.isEmpty()) {
            auto *chips = new QHBoxLayout;
            chips->setSpacing(6);
            for (const QString &factor : factors)
                chips->addWidget(assetPill(factor, AssetTone::info, 0.12, this));
            chips->addStretch();
            column->addLayout(chips);
        }
        FormTextField::Options field;
        field.label = QStringLiteral("一句话结论");
        field.text = card.summary;
        field.maxLines = 3;
        field.minLines = 1;
        field.maxLength = 500;
        field.onChanged = [this](const QString &) { refresh(); };
        m_field = new FormTextField(field, this);
        column->addWidget(m_field);
        m_warning = assetText(QStringLiteral("结论不能为空"), 12, 400, AssetTone::danger, this);
        // The dialog is sized once, when it opens: the line keeps its room while hidden.
        QSizePolicy warningPolicy = m_warning->sizePolicy();
        warningPolicy.setRetainSizeWhenHidden(true);
        m_warning->setSizePolicy(warningPolicy);
        column->addWidget(m_warning);
        if (!notice.isEmpty())
            column->addWidget(assetText(notice, 12, 400, AssetTone::secondary, this));
        // Both buttons are created without a parent and placed in no layout here; actions() hands
        // them out to be placed elsewhere.
        m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { m_close(std::nullopt); },
                                     CorvanaButtonVariant::ghost, CorvanaButtonSize::medium);
        m_confirm = new CorvanaButton(confirmLabel, [this] { m_close(m_field->text().trimmed()); },
                                      CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
        // Must come after m_confirm is created, because refresh() dereferences it. This first call
        // sets the right state for a card that opens with an empty summary.
        refresh();
    }

    [[nodiscard]] QList<QWidget *> actions() const { return {m_cancel, m_confirm}; }
    QCoro::Task<> cancel()
    {
        m_close(std::nullopt);
        co_return;
    }

private:
    // Judges the trimmed text, the same form the confirm button returns. Text made only of spaces
    // therefore disables the button, and this form cannot confirm an empty summary.
    void refresh()
    {
        const bool empty = m_field->text().trimmed().isEmpty();
        m_warning->setVisible(empty);
        m_confirm->setEnabled(!empty);
    }

    Close m_close;
    FormTextField *m_field = nullptr;
    StyledLabel *m_warning = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_confirm = nullptr;
};

QCoro::Task<bool> confirmDelete(QWidget *context)
{
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("删除");
    options.destructive = true;
    const bool yes = co_await showConfirmDialog(context, QStringLiteral("删除后该经验不再被检索与复用，确定删除吗？"),
                                                QStringLiteral("确认删除"), options);
    co_return yes;
}

} // namespace

// Resolves to the trimmed summary, or to nullopt when the user cancels. The arguments are taken by
// value because the coroutine outlives the call that started it, and the factory lambda keeps its
// own copies for building the form.
QCoro::Task<std::optional<QString>> showSummaryDialog(QWidget *context, ExperienceCard card, QString confirmLabel,
                                                      QString title, QString notice)
{
    auto make = [card, confirmLabel, notice](SummaryForm::Close close) {
        return new SummaryForm(card, confirmLabel, notice, std::move(close));
    };
    auto showing = showFormInDialog<QString, SummaryForm>(context, std::move(title), 420, make);
    const std::optional<QString> text = co_await showing;
    co_return text;
}

ExperienceCardsTab::ExperienceCardsTab(Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("ExperienceCardsTab"));
    // An unset dialog hook is replaced with the real dialog here, so the card actions can call
    // both without checking. The notification hooks, onChanged and onOpenRawMaterials, stay
    // optional and are checked where they are called.
    if (!m_hooks.summaryDialog)
        m_hooks.summaryDialog = showSummaryDialog;
    if (!m_hooks.deleteConfirm)
        m_hooks.deleteConfirm = confirmDelete;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_filters = new QWidget(this);
    auto *filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(8);
    // Each change of the search text restarts this single-shot timer, so only a pause of 400 ms
    // triggers a load: changes at 0, 150 and 300 ms give one request at 700 ms.
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(400);
    connect(m_debounce, &QTimer::timeout, this, [this] {
        auto loading = load();
        Q_UNUSED(loading);
    });
    m_search = new SearchInput(QStringLiteral("搜索经验结论..."), 36, [this](const QString &) { m_debounce->start(); },
                               false, m_filters);
    m_search->setFixedWidth(200);
    filters->addWidget(m_search);
    // The returned function owns a copy of the table, because the tables passed in below are
    // temporaries.
    const auto labelOf = [](const QHash<QString, QString> &labels) {
        return [labels](const QVariant &v) { return labels.value(v.toString()); };
    };
    FormDropdown::Options type;
    type.items = {QStringLiteral("win_review"), QStringLiteral("loss_review"), QStringLiteral("client_signal")};
    type.labelOf = labelOf({{QStringLiteral("win_review"), QStringLiteral("成交复盘")},
                            {QStringLiteral("loss_review"), QStringLiteral("丢单复盘")},
                            {QStringLiteral("client_signal"), QStringLiteral("客户信号")}});
    type.placeholder = QStringLiteral("全部类型");
    type.clearable = true;
    // The dropdowns only report a pick; the tab shows the chosen filter itself.
    type.onChanged = [this](const QVariant &v) {
        m_type->setValue(v);
        // An invalid value is how a cleared dropdown arrives; it becomes nullopt, and the request
        // then carries no type at all.
        setTypeFilter(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    m_type = new FormDropdown(type, m_filters);
    m_type->setFixedWidth(140);
    filters->addWidget(m_type);
    FormDropdown::Options stage;
    stage.items = {QStringLiteral("draft"), QStringLiteral("confirmed")};
    stage.labelOf = labelOf(
        {{QStringLiteral("draft"), QStringLiteral("待确认")}, {QStringLiteral("confirmed"), QStringLiteral("已确认")}});
    stage.placeholder = QStringLiteral("全部状态");
    stage.clearable = true;
    stage.onChanged = [this](const QVariant &v) {
        m_stage->setValue(v);
        setStageFilter(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    m_stage = new FormDropdown(stage, m_filters);
    m_stage->setFixedWidth(140);
    filters->addWidget(m_stage);
    filters->addStretch();
    column->addWidget(m_filters);

    m_body = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 8);
    m_bodyColumn->setSpacing(8);
    // assetScroll is declared to return a plain QWidget, and this cast is not checked at run time.
    // It holds only as long as the returned widget is the scroll area itself and not a wrapper
    // around it.
    m_scroll = static_cast<QScrollArea *>(assetScroll(m_body, this));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
    column->addWidget(m_scroll, 1);

    // Draws the body once from the initial flags. The filters, m_bodyColumn and the search field
    // must exist by now, since rebuild() and the load that follows use them.
    rebuild();
    // Made before the start applied the entered space, the cloud call would go
    // without its tenant, or out at all in a local space.
    whenSpaceApplied(this, [this] {
        auto loading = load();
        Q_UNUSED(loading);
    });
}

// Loads at once, without the search delay. The request also picks up whatever is in the search
// field at that moment, even if its timer is still running.
void ExperienceCardsTab::setTypeFilter(std::optional<QString> type)
{
    m_typeFilter = std::move(type);
    auto loading = load();
    Q_UNUSED(loading);
}

void ExperienceCardsTab::setStageFilter(std::optional<QString> stage)
{
    m_stageFilter = std::move(stage);
    auto loading = load();
    Q_UNUSED(loading);
}

// Runs on each scroll movement and asks for the next page when less than 200 pixels remain: with a
// maximum of 1000, a value of 800 does nothing and 801 loads. After a failed page it stays quiet,
// so scrolling does not repeat a failing request; the retry button or a fresh load clears that
// flag.
void ExperienceCardsTab::maybeLoadMore()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->maximum() - bar->value() >= 200 || m_loadingMore || m_loadMoreError)
        return;
    if (qint64(m_items.size()) >= m_total)
        return;
    auto loading = load(true);
    Q_UNUSED(loading);
}

// Loads the first page, or with `loadMore` appends the next one. The task may be dropped by its
// caller, as the work continues without it; results show up through the members and rebuild().
QCoro::Task<> ExperienceCardsTab::load(bool loadMore)
{
    // In local mode no request goes out; the notice replaces the list and the filters.
    if (!loadMore && isLocalDataMode()) {
        m_loading = false;
        m_localNotice = true;
        m_error.reset();
        rebuild();
        co_return;
    }
    if (loadMore && qint64(m_items.size()) >= m_total)
        co_return;
    QPointer<ExperienceCardsTab> self(this);
    // Each request takes a new number, and a reply is used only if its number is still the latest.
    // If a filter pick starts load 6 while load 5 is waiting, the reply to 5 is discarded even
    // when it arrives last.
    const quint64 generation = ++m_generation;
    if (loadMore) {
        m_loadingMore = true;
        m_loadMoreError = false;
    } else {
        // A fresh load also resets the flags of an earlier page load, because that one's reply
        // will now be dropped and would never clear them itself.
        m_loading = true;
        m_error.reset();
        m_localNotice = false;
        m_loadingMore = false;
        m_loadMoreError = false;
    }
    // Redraws before the wait so the ring is visible while the request runs.
    rebuild();
    ExperienceCardQuery query;
    query.stage = m_stageFilter;
    query.cardType = m_typeFilter;
    if (!m_search->text().isEmpty())
        query.q = m_search->text();
    query.limit = 20;
    // The offset is the number of cards held, not a page number, so it stays in step when a card
    // is deleted locally: 20 of 45 becomes 19 of 44, and the next page starts at 19.
    query.offset = loadMore ? int(m_items.size()) : 0;
    std::optional<ExperienceCardPage> page;
    try {
        page = co_await ExperienceCardRepository::list(query);
    } catch (...) {
        // The exception is only logged; `page` stays empty and takes the same failure path as a
        // refused request.
        Logger::error(QStringLiteral("加载经验卡列表失败"), tag, describeException(std::current_exception()));
    }
    // `self` has to be tested first, since m_generation is a member and cannot be read once the
    // tab is gone.
    if (!self || generation != m_generation)
        co_return;
    if (!page) {
        // A failed further page keeps the cards already shown and only changes the footer, while a
        // failed first page replaces the whole body with the error.
        if (loadMore) {
            m_loadingMore = false;
            m_loadMoreError = true;
        } else {
            m_error = loadFailed;
            m_loading = false;
            m_loadingMore = false;
        }
        rebuild();
        co_return;
    }
    if (loadMore) {
        // Offsets shift when cards are added on the server between two requests, so a page can
        // repeat cards already held. If 20 cards were loaded and one new card then appears at the
        // front, offset 20 returns the former twentieth again, and its id filters it out.
        QSet<QString> known;
        for (const ExperienceCard &card : m_items)
            known.insert(card.id);
        for (ExperienceCard &card : page->items) {
            if (!known.contains(card.id)) {
                known.insert(card.id);
                m_items.push_back(std::move(card));
            }
        }
        m_loadingMore = false;
    } else {
        m_items = std::move(page->items);
        m_loading = false;
    }
    // Taken from the latest reply for both kinds of load, as the count may have changed since the
    // previous page.
    m_total = page->total;
    rebuild();
}

// Works on its own copy of the card, because a load finishing while the dialog is open may replace
// m_items.
QCoro::Task<> ExperienceCardsTab::editCard(ExperienceCard card)
{
    QPointer<ExperienceCardsTab> self(this);
    const std::optional<QString> text =
        co_await m_hooks.summaryDialog(this, card, QStringLiteral("保存"), QStringLiteral("编辑经验卡"), QString());
    // Ends silently when the user cancelled or the tab was destroyed while the dialog was open.
    if (!self || !text)
        co_return;
    const std::optional<ExperienceCard> updated = co_await ExperienceCardRepository::update(card.id, *text);
    if (!self)
        co_return;
    if (!updated) {
        assetToast(this, QStringLiteral("保存失败"), CorvanaToastType::error);
        co_return;
    }
    assetToast(this, QStringLiteral("已保存"), CorvanaToastType::success);
    // Fetches the first page again instead of patching the row, since an edited card may no longer
    // match the current search. onChanged is not called for an edit, unlike for confirming and
    // deleting.
    auto loading = load();
    Q_UNUSED(loading);
}

// Lets the user adjust the summary and confirms the card with that text in a single request.
QCoro::Task<> ExperienceCardsTab::confirmCard(ExperienceCard card)
{
    QPointer<ExperienceCardsTab> self(this);
    const std::optional<QString> text = co_await m_hooks.summaryDialog(
        this, card, QStringLiteral("确认沉淀"), QStringLiteral("确认经验卡"),
        QStringLiteral("确认后该经验将被 Agent 检索复用；同客户同类型的旧经验会自动失效。"));
    if (!self || !text)
        co_return;
    const std::optional<ExperienceCard> confirmed = co_await ExperienceCardRepository::confirm(card.id, *text);
    if (!self)
        co_return;
    if (!confirmed) {
        assetToast(this, QStringLiteral("确认失败"), CorvanaToastType::error);
        co_return;
    }
    assetToast(this, QStringLiteral("已确认"), CorvanaToastType::success);
    // Reloads the list because confirming can affect more than this row: as the dialog's notice
    // says, older cards of the same client and type become invalid.
    auto loading = load();
    Q_UNUSED(loading);
    if (m_hooks.onChanged)
        m_hooks.onChanged();
}

QCoro::Task<> ExperienceCardsTab::deleteCard(ExperienceCard card)
{
    QPointer<ExperienceCardsTab> self(this);
    const bool yes = co_await m_hooks.deleteConfirm(this);
    if (!self || !yes)
        co_return;
    const bool removed = co_await ExperienceCardRepository::remove(card.id);
    if (!self)
        co_return;
    if (!removed) {
        assetToast(this, QStringLiteral("删除失败"), CorvanaToastType::error);
        co_return;
    }
    // The row is taken out locally, without a new fetch. The total goes down with it, because the
    // footer and the next offset compare it with the number of cards held.
    std::erase_if(m_items, [&card](const ExperienceCard &c) { return c.id == card.id; });
    if (m_total > 0)
        --m_total;
    rebuild();
    assetToast(this, QStringLiteral("已删除"), CorvanaToastType::success);
    if (m_hooks.onChanged)
        m_hooks.onChanged();
}

// Builds the widget for one card. Its callbacks hold a copy of the card and a weak pointer to the
// tab, since `card` refers into m_items, which a reload replaces.
QWidget *ExperienceCardsTab::row(const ExperienceCard &card, QWidget *parent)
{
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new TypeBar(experienceCardTypeRole(card.cardType), content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *summary = new StyledLabel(card.summary, [](const AppPalette &p) { return AppTextStyles::body(p); }, content);
    summary->setWordWrap(true);
    summary->setMaxLines(2);
    texts->addWidget(summary);
    texts->addWidget(assetText(metaLine(card), 12, 400, AssetTone::secondary, content));
    line->addLayout(texts, 1);
    // The badge is worked out against the clock when the row is built, so a card that expires
    // while on screen changes only at the next rebuild.
    const ExperienceCardState state = experienceCardState(card, QDateTime::currentDateTime());
    line->addWidget(assetPill(state.label, state.role, 0.15, content), 0, Qt::AlignVCenter);
    QPointer<ExperienceCardsTab> self(this);
    // Only drafts offer confirmation; the menu with edit and delete is there for every stage.
    if (card.stage == u"draft") {
        auto *confirm = new CorvanaButton(QStringLiteral("确认沉淀"), [self, card] {
            if (!self)
                return;
            auto running = self->confirmCard(card);
            Q_UNUSED(running);
        }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, content);
        confirm->setAccessibleName(QStringLiteral("确认沉淀"));
        line->addWidget(confirm, 0, Qt::AlignVCenter);
    }
    auto *more = new IconButton(Glyph::moreHorizontal, 18, &AppPalette::textSecondary, content);
    more->setAccessibleName(QStringLiteral("更多"));
    QPointer<IconButton> anchor(more);
    more->setAction([self, anchor, card] {
        if (!self || !anchor)
            return;
        QList<MenuEntry> entries;
        entries << MenuEntry{QStringLiteral("edit"), QStringLiteral("编辑")}
                << MenuEntry{QStringLiteral("delete"), QStringLiteral("删除")};
        // Anything other than "edit" is handled as delete, which fits a menu of two entries. A
        // third entry needs its own branch here, or it would open the delete confirmation.
        showAnchoredMenu(anchor, entries, [self, card](const QVariant &picked) {
            if (!self)
                return;
            if (picked.toString() == u"edit") {
                auto running = self->editCard(card);
                Q_UNUSED(running);
            } else {
                auto running = self->deleteCard(card);
                Q_UNUSED(running);
            }
        });
    });
    line->addWidget(more, 0, Qt::AlignVCenter);
    auto *frame = new CorvanaCard(content, CorvanaCardVariant::defaultCard, {}, false, parent);
    frame->setObjectName(QStringLiteral("experienceRow"));
    frame->setAccessibleName(card.summary);
    return frame;
}

// Discards the whole body and draws it again. The states are tested in a fixed order: local
// notice, loading, error, empty, then rows. An earlier one hides the later ones, so cards kept
// from before a failed reload stay hidden behind the error.
void ExperienceCardsTab::rebuild()
{
    clearAssetLayout(m_bodyColumn);
    // Set before the branches because most of them return early; this way the filters also come
    // back when local mode ends.
    m_filters->setVisible(!m_localNotice);
    if (m_localNotice) {
        QPointer<ExperienceCardsTab> self(this);
        m_bodyColumn->addWidget(new EmptyState(
            glyphIcon(Glyph::cloudOff), QStringLiteral("实战经验保存在云端空间"),
            QStringLiteral("当前为本地模式：截图与识别记录可在「素材原件」查看；\n登录云端空间后，AI 复盘抽取的经验会自动沉淀到这里"),
            QStringLiteral("查看素材原件"), [self] {
                if (self && self->m_hooks.onOpenRawMaterials)
                    self->m_hooks.onOpenRawMaterials();
            }, m_body));
        m_bodyColumn->addStretch();
        return;
    }
    if (m_loading) {
        m_bodyColumn->addWidget(new BusyRing(24, m_body), 1, Qt::AlignCenter);
        return;
    }
    if (m_error) {
        QPointer<ExperienceCardsTab> self(this);
        m_bodyColumn->addWidget(new ErrorState(*m_error, {}, [self] {
            if (!self)
                return;
            auto loading = self->load();
            Q_UNUSED(loading);
        }, m_body), 1);
        return;
    }
    if (m_items.empty()) {
        m_bodyColumn->addWidget(new EmptyState(
            glyphIcon(Glyph::lightbulb), QStringLiteral("暂无实战经验"),
            QStringLiteral("Agent 完成成交/丢单复盘类任务后会自动抽取经验草稿\n在这里确认后即可沉淀为可复用的经验资产"), {}, {},
            m_body));
        m_bodyColumn->addStretch();
        return;
    }
    for (const ExperienceCard &card : m_items)
        m_bodyColumn->addWidget(row(card, m_body));
    // The footer appears only while the server has more cards than are held, such as 20 of 45. It
    // shows the ring even before the next request starts, and swaps it for a retry row after a
    // failure.
    if (qint64(m_items.size()) < m_total) {
        if (m_loadMoreError) {
            auto *footer = new QWidget(m_body);
            auto *line = new QHBoxLayout(footer);
            line->addStretch();
            line->addWidget(assetText(QStringLiteral("加载更多失败"), 12, 400, AssetTone::secondary, footer));
            QPointer<ExperienceCardsTab> self(this);
            line->addWidget(new CorvanaButton(QStringLiteral("重试"), [self] {
                if (!self)
                    return;
                // Calls load() directly, since maybeLoadMore refuses to run while the error flag
                // is set.
                auto loading = self->load(true);
                Q_UNUSED(loading);
            }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, footer));
            line->addStretch();
            m_bodyColumn->addWidget(footer);
        } else {
            m_bodyColumn->addWidget(new BusyRing(20, m_body), 0, Qt::AlignHCenter);
        }
    }
    m_bodyColumn->addStretch();
}

} // namespace corvana

#include "moc_experience_cards_tab.cpp"
