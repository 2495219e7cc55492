/*
 * Shows the deleted clients as cards in a stack of four views (loading, error, empty, list) and
 * runs restore, purge and clear against the repository. The coroutines change member state and
 * call rebuild(), which redraws from that state alone, so a state change without rebuild() stays
 * invisible. load() replaces the list and raises m_generation; loadMore() appends only if that
 * number has not moved since it began. Successful actions set m_changed and load again, and
 * close() reports the flag once. After each wait a QPointer to the page is tested before members
 * are used, since the page may be destroyed meanwhile.
 */
#include "app/crm/clients/maintenance/recycle_bin_page.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

const QString logTag = QStringLiteral("RecycleBin");

TextStyle smallSecondary(const AppPalette &p)
{
    return textStyle(12, QFont::Normal, p.textSecondary);
}

// Splits the spare height 1 to 2 above and below the child, so it sits somewhat above the middle:
// of 300 spare pixels, 100 go above and 200 below.
QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return box;
}

// The object name is the same for all counters, so a lookup by name has to start from one card and
// expect several matches.
QWidget *counter(Glyph glyph, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(IconButton::mark(glyph, 14, &AppPalette::textTertiary, box));
    auto *label = new StyledLabel(text, smallSecondary, box);
    label->setObjectName(QStringLiteral("binCounter"));
    row->addWidget(label);
    return box;
}

} // namespace

QString formatDeletedAt(const std::optional<QString> &deletedAt)
{
    const std::optional<DateTime> at = deletedAt ? tryParseDateTime(*deletedAt) : std::nullopt;
    if (!at)
        return QStringLiteral("—");
    // Converts to local time before the parts are read, since day and hour may both shift: 18:05
    // UTC in a UTC+8 zone becomes 02:05 on the next day.
    const DateTime local = at->toLocal();
    return QString::number(local.year()) + QLatin1Char('-') + twoDigits(local.month()) + QLatin1Char('-')
           + twoDigits(local.day()) + QLatin1Char(' ') + twoDigits(local.hour()) + QLatin1Char(':')
           + twoDigits(local.minute());
}

QString expiryLabel(const std::optional<QString> &expiresAt, const DateTime &now)
{
    const std::optional<DateTime> at = expiresAt ? tryParseDateTime(*expiresAt) : std::nullopt;
    if (!at)
        return QString();
    // Compares moments before days are counted, so an expiry earlier today reads as expired and
    // not as due today. An expiry equal to `now` is not yet past and falls through to the day
    // count.
    if (*at < now)
        return QStringLiteral("已过期");
    // Counts midnights, not 24-hour spans: at 23:00 an expiry at 01:00 tomorrow gives 1, while at
    // 09:00 an expiry at 20:00 the same day gives 0.
    const qint64 days = now.toLocal().date().daysTo(at->toLocal().date());
    if (days <= 0)
        return QStringLiteral("即将过期");
    return QString::number(days) + QStringLiteral(" 天后过期");
}

// Rethrows the stored exception to sort it by type. A null pointer skips the throw, and an
// exception that is not an HttpError is swallowed by the last catch; both end in the fallback.
QString recycleBinErrorText(std::exception_ptr error, const QString &fallback)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        // For these four kinds the text comes from apiErrorMessage(); the other kinds go on to the
        // server's detail below.
        switch (e.kind()) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
        case HttpErrorKind::connectionError:
            return apiErrorMessage(e, fallback);
        default:
            break;
        }
        const std::optional<QString> detail = serverErrorDetail(e);
        // An empty detail counts as none, so the toast is not left blank.
        return detail && !detail->isEmpty() ? *detail : fallback;
    } catch (...) {
    }
    return fallback;
}

// ---------------------------------------------------------------- page

RecycleBinPage::RecycleBinPage(std::shared_ptr<ClientRepository> repository, CloseHandler onClose, QWidget *parent)
    : PageFrame(QStringLiteral("客户回收站"), new QStackedWidget, true, {}, parent)
    , m_repository(std::move(repository))
    , m_onClose(std::move(onClose))
{
    // The stack is created in the base initializer and handed to the frame as its body. The views
    // are built without a parent and become the stack's when added to it. m_loading starts true,
    // so the closing rebuild() shows the loading view even before load() is called.
    setObjectName(QStringLiteral("recycleBinPage"));
    // The back arrow (and every other way back) leaves with the page's answer.
    connect(this, &PageFrame::backRequested, this, &RecycleBinPage::close);
    // Created without a press handler; rebuild() sets or removes it according to m_clearing.
    m_clear = new CorvanaButton(QStringLiteral("清空回收站"), {}, CorvanaButtonVariant::danger, CorvanaButtonSize::small,
                                header());
    m_clear->setObjectName(QStringLiteral("clearBinButton"));
    m_clear->setIcon(glyphIcon(Glyph::trash));
    if (auto *row = qobject_cast<QHBoxLayout *>(header()->layout()))
        row->addWidget(m_clear);

    // The cast relies on the frame giving back the same QStackedWidget that was passed to it in
    // the initializer list.
    m_stack = static_cast<QStackedWidget *>(body());
    auto *ring = new BusyRing(28);
    m_loadingView = centred(ring);
    m_loadingView->setObjectName(QStringLiteral("binLoading"));

    auto *errorBox = new QWidget;
    auto *errorColumn = new QVBoxLayout(errorBox);
    errorColumn->setSpacing(12);
    errorColumn->addWidget(IconButton::mark(Glyph::errorOutline, 40, &AppPalette::danger, errorBox), 0, Qt::AlignHCenter);
    auto *errorText = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::body(p); }, errorBox);
    errorText->setObjectName(QStringLiteral("binErrorText"));
    errorColumn->addWidget(errorText, 0, Qt::AlignHCenter);
    // The handlers hold a QPointer and test it before use, so a press that comes after the page's
    // destruction does nothing.
    QPointer<RecycleBinPage> self(this);
    auto *retry = new CorvanaButton(QStringLiteral("重试"), [self] {
        if (self) {
            auto loading = self->load();
            Q_UNUSED(loading);
        }
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, errorBox);
    retry->setObjectName(QStringLiteral("binRetryButton"));
    retry->setIcon(glyphIcon(Glyph::refresh));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    m_errorView = centred(errorBox);
    m_errorView->setObjectName(QStringLiteral("binError"));

    m_emptyView = new EmptyState(glyphIcon(Glyph::trash), QStringLiteral("回收站为空"),
                                 QStringLiteral("删除的客户会在此保留 30 天，期间可随时恢复"));
    m_emptyView->setObjectName(QStringLiteral("binEmpty"));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("binList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // These four views stay for the page's whole life; rebuild() switches between them and
    // replaces only what is inside the scroll area.
    for (QWidget *view : {m_loadingView, m_errorView, m_emptyView, static_cast<QWidget *>(m_scroll)})
        m_stack->addWidget(view);
    rebuild();
}

// Puts the strip above everything else in the frame's column. A null strip, or a frame without a
// vertical box layout, leaves the page as it is.
void RecycleBinPage::setTopStrip(QWidget *strip)
{
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()); strip && column)
        column->insertWidget(0, strip);
}

// The order of the tests decides: loading hides an earlier error, and an error hides entries that
// are still held from the last good load. rebuild() picks the view by these exact strings, so both
// must change together.
QString RecycleBinPage::shownState() const
{
    if (m_loading)
        return QStringLiteral("loading");
    if (m_errorText)
        return QStringLiteral("error");
    return m_entries.empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

void RecycleBinPage::close()
{
    if (m_closed)
        return;
    // Set before the handler runs, so a second back request, even one raised inside the handler,
    // gives no second answer.
    m_closed = true;
    if (m_onClose)
        m_onClose(m_changed ? QVariant(true) : QVariant());
}

// Fetches the list from offset 0 and replaces all entries, so whatever loadMore() had added is
// gone afterwards. It may be called while another load is pending; the newest call wins. Failures
// are caught here and shown as the error view, so restore(), purge() and clearAll() do not take a
// failed reload for a failed action.
QCoro::Task<> RecycleBinPage::load()
{
    QPointer<RecycleBinPage> self(this);
    // Each load takes its own number. If loads 1 and 2 overlap, m_generation is 2 when answer 1
    // arrives, so that answer is dropped and m_loading stays true for load 2.
    const int generation = ++m_generation;
    m_loading = true;
    m_errorText.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        // The local shared_ptr keeps the repository alive through the wait, even when the page and
        // its m_repository are destroyed.
        std::shared_ptr<ClientRepository> repository = m_repository;
        auto listing = repository->listRecycleBin(0);
        RecycleBinListing answer = co_await listing;
        if (!self)
            co_return;
        if (generation == m_generation) {
            m_entries = std::move(answer.items);
            m_total = answer.total;
            m_loading = false;
            rebuild();
        }
        // Also sent for a dropped answer, so a listener may get it while a newer load is pending;
        // isLoading() tells the two apart.
        Q_EMIT loadFinished();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged before the page is tested, so the failure is recorded even if the page has been
    // closed.
    Logger::warning(QStringLiteral("加载客户回收站失败"), logTag, json::toStd(describeException(failure)));
    if (!self)
        co_return;
    if (generation == m_generation) {
        m_errorText = QStringLiteral("加载失败，请稍后重试");
        m_loading = false;
        rebuild();
    }
    Q_EMIT loadFinished();
}

QCoro::Task<> RecycleBinPage::loadMore()
{
    // Stops when a further batch is already on its way or the list is complete: 50 entries of 120
    // go on, 120 of 120 do not.
    if (m_loadingMore || qint64(m_entries.size()) >= m_total)
        co_return;
    QPointer<RecycleBinPage> self(this);
    // Only read, not raised: appending does not overtake a full load, but a full load overtakes
    // the appending.
    const int generation = m_generation;
    m_loadingMore = true;
    rebuild();
    try {
        std::shared_ptr<ClientRepository> repository = m_repository;
        // The number of entries held is the offset of the next batch, so with 50 entries the
        // request starts at 50.
        auto listing = repository->listRecycleBin(qint64(m_entries.size()));
        RecycleBinListing answer = co_await listing;
        if (!self)
            co_return;
        // A full load that started meanwhile owns the list now.
        if (generation == m_generation) {
            for (RecycleBinEntry &entry : answer.items) {
                // The bin may shift between two requests, and the next batch can then repeat an
                // entry already held. Comparing ids keeps each such entry to one card.
                const bool shown = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                               [&entry](const RecycleBinEntry &e) { return e.id == entry.id; });
                if (!shown)
                    m_entries.push_back(std::move(entry));
            }
            m_total = answer.total;
        }
        // Reset even when the answer was dropped; otherwise the footer would keep its ring and
        // further batches would be blocked.
        m_loadingMore = false;
        rebuild();
        co_return;
    } catch (...) {
        Logger::warning(QStringLiteral("加载更多回收站条目失败"), logTag,
                        json::toStd(describeException(std::current_exception())));
    }
    if (!self)
        co_return;
    // A failed batch leaves the entries and m_errorText alone: the list stays and the footer
    // offers its button again.
    m_loadingMore = false;
    rebuild();
}

// The entry comes by value, because cards are replaced by rebuild() and m_entries by a load while
// the request is pending.
QCoro::Task<> RecycleBinPage::restore(RecycleBinEntry entry)
{
    // One restore or purge at a time for the whole page, not one per entry, since both share
    // m_busyEntryId.
    if (m_busyEntryId)
        co_return;
    QPointer<RecycleBinPage> self(this);
    m_busyEntryId = entry.id;
    rebuild();
    try {
        std::shared_ptr<ClientRepository> repository = m_repository;
        auto restoring = repository->restoreFromRecycleBin(entry.id);
        const bool restored = co_await restoring;
        if (!self)
            co_return;
        if (restored) {
            m_changed = true;
            showSuccessToast(this, QStringLiteral("已恢复「") + entry.name + QStringLiteral("」"));
            // Awaited while m_busyEntryId is still set, so no other restore or purge can start
            // until the new list is in or its load has failed.
            auto loading = load();
            co_await loading;
        } else {
            showErrorToast(this, QStringLiteral("恢复失败，请稍后重试"));
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Logger::warning(QStringLiteral("恢复客户失败"), logTag, json::toStd(describeException(error)));
        if (self)
            showErrorToast(this, recycleBinErrorText(error, QStringLiteral("恢复失败，请稍后重试")));
    }
    // The page may have gone during the request or the reload, and the catch above also ends here,
    // so the pointer is tested once more before the busy mark is lifted.
    if (!self)
        co_return;
    m_busyEntryId.reset();
    rebuild();
}

QCoro::Task<> RecycleBinPage::purge(RecycleBinEntry entry)
{
    if (m_busyEntryId)
        co_return;
    QPointer<RecycleBinPage> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("彻底删除");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(this,
                                    QStringLiteral("确定要彻底删除「") + entry.name
                                        + QStringLiteral("」吗？删除后快照与截图文件将被清除，无法恢复。"),
                                    QStringLiteral("彻底删除"), options);
    // Nothing is marked busy while the question is open, so cancelling leaves no state to undo.
    const bool confirmed = co_await asking;
    // m_busyEntryId is tested again because another action may have begun during the dialog.
    // `!self` has to stand before it, as the member can be read only while the page exists.
    if (!confirmed || !self || m_busyEntryId)
        co_return;
    m_busyEntryId = entry.id;
    rebuild();
    try {
        std::shared_ptr<ClientRepository> repository = m_repository;
        auto purging = repository->purgeFromRecycleBin(entry.id);
        const bool purged = co_await purging;
        if (!self)
            co_return;
        // A false answer and an exception both end in an error toast, but only the exception can
        // bring the server's own text. Neither sets m_changed.
        if (purged) {
            m_changed = true;
            showSuccessToast(this, QStringLiteral("已彻底删除「") + entry.name + QStringLiteral("」"));
            auto loading = load();
            co_await loading;
        } else {
            showErrorToast(this, QStringLiteral("删除失败，请稍后重试"));
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Logger::warning(QStringLiteral("彻底删除回收站条目失败"), logTag, json::toStd(describeException(error)));
        if (self)
            showErrorToast(this, recycleBinErrorText(error, QStringLiteral("删除失败，请稍后重试")));
    }
    if (!self)
        co_return;
    m_busyEntryId.reset();
    rebuild();
}

QCoro::Task<> RecycleBinPage::clearAll()
{
    // With no entries held there is nothing to ask about, and a clear already running must not be
    // started twice.
    if (m_entries.empty() || m_clearing)
        co_return;
    QPointer<RecycleBinPage> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("清空");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    // The server empties every entry, not only those loaded: name them all.
    auto asking = showConfirmDialog(this,
                                    QStringLiteral("确定要清空回收站中的 %1 条记录吗？所有快照与截图文件将被清除，无法恢复。")
                                        .arg(std::max<qint64>(m_total, qint64(m_entries.size()))),
                                    QStringLiteral("清空回收站"), options);
    const bool confirmed = co_await asking;
    // The same tests as before the dialog for a clear already running: two dialogs could be open,
    // and only the first one confirmed may go on.
    if (!confirmed || !self || m_clearing)
        co_return;
    // Kept until the reload has ended; meanwhile rebuild() shows the clear button as loading and
    // without a handler.
    m_clearing = true;
    rebuild();
    try {
        std::shared_ptr<ClientRepository> repository = m_repository;
        auto clearing = repository->clearRecycleBin();
        const bool cleared = co_await clearing;
        if (!self)
            co_return;
        if (cleared) {
            m_changed = true;
            showSuccessToast(this, QStringLiteral("回收站已清空"));
            auto loading = load();
            co_await loading;
        } else {
            showErrorToast(this, QStringLiteral("清空失败，请稍后重试"));
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Logger::warning(QStringLiteral("清空回收站失败"), logTag, json::toStd(describeException(error)));
        if (self)
            showErrorToast(this, recycleBinErrorText(error, QStringLiteral("清空失败，请稍后重试")));
    }
    if (!self)
        co_return;
    m_clearing = false;
    rebuild();
}

// ---------------------------------------------------------------- drawing

void RecycleBinPage::rebuild()
{
    // Depends on the entries and not on the shown view, so the button stays visible while a filled
    // list is being reloaded.
    m_clear->setVisible(!m_entries.empty());
    m_clear->setLoading(m_clearing);
    QPointer<RecycleBinPage> self(this);
    if (m_clearing)
        m_clear->setOnPressed({});
    else
        m_clear->setOnPressed([self] {
            if (self) {
                auto clearing = self->clearAll();
                Q_UNUSED(clearing);
            }
        });
    if (auto *text = m_errorView->findChild<StyledLabel *>(QStringLiteral("binErrorText")))
        text->setPlainText(m_errorText.value_or(QString()));
    // Only the list state builds cards. The other three switch the view and return, leaving the
    // old cards in the hidden scroll area until the next list is drawn.
    const QString state = shownState();
    if (state == u"loading") {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (state == u"error") {
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    if (state == u"empty") {
        m_stack->setCurrentWidget(m_emptyView);
        return;
    }
    // Read before setWidget() below, which deletes the old list, and put back afterwards so that a
    // redraw does not throw the user to the top.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("binCards"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(10);
    for (const RecycleBinEntry &entry : m_entries)
        column->addWidget(buildCard(entry));
    column->addWidget(buildFooter());
    column->addStretch(1);
    m_scroll->setWidget(list);
    m_list = list;
    // The cards are new widgets with each redraw, so the theme is applied to the whole new tree
    // before it is shown.
    ThemeProvider::restyleTree(list);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    m_stack->setCurrentWidget(m_scroll);
}

QWidget *RecycleBinPage::buildCard(const RecycleBinEntry &entry)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(IconButton::mark(Glyph::company, 22, &AppPalette::accent, content), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *name = new StyledLabel(entry.name, [](const AppPalette &p) { return textStyle(15, QFont::DemiBold, p.textPrimary); },
                                 content);
    name->setObjectName(QStringLiteral("binEntryName"));
    name->setMaxLines(1);
    texts->addWidget(name);
    auto *counters = new QHBoxLayout;
    counters->setSpacing(14);
    counters->addWidget(counter(Glyph::person, QStringLiteral("联系人 %1").arg(entry.contactCount), content));
    counters->addWidget(counter(Glyph::chat, QStringLiteral("跟进 %1").arg(entry.followupCount), content));
    counters->addWidget(counter(Glyph::document, QStringLiteral("合同 %1").arg(entry.contractCount), content));
    counters->addWidget(counter(Glyph::folder, QStringLiteral("项目 %1").arg(entry.projectCount), content));
    counters->addWidget(counter(Glyph::photo, QStringLiteral("截图 %1").arg(entry.screenshotCount), content));
    counters->addStretch(1);
    texts->addLayout(counters);
    auto *dates = new StyledLabel(QStringLiteral("删除于 ") + formatDeletedAt(entry.deletedAt) + QStringLiteral(" · ")
                                      + expiryLabel(entry.expiresAt),
                                  smallSecondary, content);
    dates->setObjectName(QStringLiteral("binEntryDates"));
    texts->addWidget(dates);
    row->addLayout(texts, 1);

    QPointer<RecycleBinPage> self(this);
    // While an entry is busy, no card gets handlers for restore or purge. The loading mark appears
    // only on the busy entry's restore button, also during a purge; an empty m_busyEntryId equals
    // no id.
    const bool free = !m_busyEntryId;
    auto *restore = new CorvanaButton(QStringLiteral("恢复"), {}, CorvanaButtonVariant::primary, CorvanaButtonSize::small,
                                      content);
    restore->setObjectName(QStringLiteral("binRestoreButton"));
    restore->setIcon(glyphIcon(Glyph::history));
    restore->setLoading(m_busyEntryId == entry.id);
    auto *purge = new IconButton(Glyph::trash, 18, &AppPalette::danger, content);
    purge->setObjectName(QStringLiteral("binPurgeButton"));
    purge->setHitSize(QSize(32, 32));
    purge->setToolTip(QStringLiteral("彻底删除，无法恢复"));
    purge->setAccessibleName(QStringLiteral("彻底删除，无法恢复"));
    if (free) {
        // Captures a copy of the entry: the parameter refers into m_entries, which a load
        // replaces.
        restore->setOnPressed([self, entry] {
            if (self) {
                auto restoring = self->restore(entry);
                Q_UNUSED(restoring);
            }
        });
        purge->setOnTap([self, entry] {
            if (self) {
                auto purging = self->purge(entry);
                Q_UNUSED(purging);
            }
        });
    }
    row->addWidget(restore, 0, Qt::AlignVCenter);
    row->addWidget(purge, 0, Qt::AlignVCenter);
    auto *card = new CorvanaCard(content);
    card->setObjectName(QStringLiteral("binCard"));
    card->setProperty("entryId", entry.id);
    return card;
}

// Has three forms: a ring while a batch is loading, a button such as "加载更多（50/120）" while entries
// are outstanding, and the total once all are held.
QWidget *RecycleBinPage::buildFooter()
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("binFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 8, 0, 0);
    row->addStretch(1);
    const qint64 shown = qint64(m_entries.size());
    if (shown < m_total) {
        if (m_loadingMore) {
            row->addWidget(new BusyRing(18, footer));
        } else {
            QPointer<RecycleBinPage> self(this);
            auto *more = new CorvanaButton(QStringLiteral("加载更多（%1/%2）").arg(shown).arg(m_total), [self] {
                if (self) {
                    auto loading = self->loadMore();
                    Q_UNUSED(loading);
                }
            }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, footer);
            more->setObjectName(QStringLiteral("binLoadMore"));
            row->addWidget(more);
        }
    } else {
        auto *all = new StyledLabel(QStringLiteral("共 %1 条记录").arg(m_total), smallSecondary, footer);
        all->setObjectName(QStringLiteral("binTotal"));
        row->addWidget(all);
    }
    row->addStretch(1);
    return footer;
}

} // namespace corvana

#include "moc_recycle_bin_page.cpp"
