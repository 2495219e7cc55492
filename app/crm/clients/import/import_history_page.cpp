/*
 * Shows past import batches one page at a time and lets the user undo a batch. The members hold
 * the whole state: loadPage and rollback change them and emit changed, which runs render to
 * rebuild the body. Both are coroutines, so after a wait they check that the page still exists
 * before touching a member. A sync pull and a successful rollback both lead to a fresh load of the
 * current page.
 */
#include "app/crm/clients/import/import_history_page.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/crm/clients/import/import_api.h"
#include "app/crm/clients/import/import_batch_repository.h"
#include "app/crm/clients/import/import_records.h"
#include "app/crm/clients/import/import_steps.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

using HistoryRole = QColor AppPalette::*;

// The role is a pointer to a palette member, and the label receives a function of the palette, not
// a finished colour. The colour is looked up in whichever palette that function is called with.
StyledLabel *historyText(const QString &text, int size, int weight, HistoryRole role, QWidget *parent)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                           parent);
}

// Expects the badge name from importStatusBadge, not the raw batch status. Passing "failed" here
// would give the grey fallback, because the name for that state is "error".
HistoryRole badgeRole(const QString &name)
{
    if (name == u"success")
        return &AppPalette::success;
    if (name == u"error")
        return &AppPalette::danger;
    return &AppPalette::textTertiary;
}

// A missing or non-numeric count shows as 0, so the string "12" gives 0 while 12.9 gives 12. The
// batch must be a JSON object, as value() throws on other types.
qint64 countOf(const Json &batch, const char *key)
{
    const Json v = batch.value(key, Json());
    return v.is_number() ? qint64(v.get<double>()) : 0;
}

// The children may come without a parent: each is handed to the box, which then owns and deletes
// it. Equal stretches above and below keep the group in the vertical middle.
QWidget *centredColumn(QWidget *parent, QList<QWidget *> children)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    for (QWidget *c : children) {
        c->setParent(box);
        column->addWidget(c, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

} // namespace

// Returns the text to show and the badge name that badgeRole turns into a colour. A status not
// listed here is shown as it came, in grey: "pending" would read "pending".
std::pair<QString, QString> importStatusBadge(const QString &status)
{
    if (status == u"success")
        return {QStringLiteral("成功"), QStringLiteral("success")};
    if (status == u"failed")
        return {QStringLiteral("失败"), QStringLiteral("error")};
    if (status == u"rolled_back")
        return {QStringLiteral("已撤销"), QStringLiteral("muted")};
    return {status, QStringLiteral("muted")};
}

// m_repository is chosen by reading m_options, so m_options has to be declared before it in the
// class; members are initialised in declaration order, whatever the order written here.
ImportHistoryPage::ImportHistoryPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_repository(m_options.repository ? m_options.repository : importBatchRepository())
{
    setObjectName(QStringLiteral("importHistoryPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    auto *backIcon = new IconButton(Glyph::arrowBack, 20, &AppPalette::textSecondary, bar);
    backIcon->setObjectName(QStringLiteral("importHistoryBack"));
    backIcon->setAccessibleName(QStringLiteral("返回"));
    QPointer<ImportHistoryPage> self(this);
    // The close callback is optional, and without one the tap does nothing.
    backIcon->setOnTap([self] {
        if (self && self->m_options.close)
            self->m_options.close();
    });
    barRow->addWidget(backIcon);
    barRow->addWidget(historyText(QStringLiteral("导入历史"), 17, 600, &AppPalette::textPrimary, bar), 1);
    root->addWidget(bar);
    QScrollArea *scroll = verticalScrollArea(this);
    auto *body = new QWidget(scroll);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(24, 8, 24, 16);
    m_body->setSpacing(10);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);
    // Signal and slot live in the same object, so render runs inside each Q_EMIT, before the next
    // statement. State has to be complete before changed is emitted, or the page draws a half-made
    // update.
    connect(this, &ImportHistoryPage::changed, this, &ImportHistoryPage::render);
    // Imports made on another device arrive with a sync pull: the shown page
    // reads again (not before its first load has answered).
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        // A pull that lands during a load is not queued; the load already under way supplies what
        // is shown.
        if (m_isLoading)
            return;
        // Letting go of a QCoro task does not cancel it. The coroutine runs on, and its frame is
        // freed once it finishes.
        auto loading = loadPage();
        Q_UNUSED(loading);
    });
    // Draws the starting state only. The constructor itself starts no load.
    render();
}

void ImportHistoryPage::goToPage(int page)
{
    if (m_isLoading || page < 1)
        return;
    // The new number is set before the answer is known; loadPage takes it back if the load fails
    // while older rows are still on show.
    m_page = page;
    auto loading = loadPage();
    Q_UNUSED(loading);
}

QCoro::Task<> ImportHistoryPage::loadPage()
{
    QPointer<ImportHistoryPage> self(this);
    m_isLoading = true;
    Q_EMIT changed();
    // The page asked for is kept in a local, so the checks after the wait refer to that request
    // whatever m_page holds by then.
    const int page = m_page;
    std::optional<ImportBatchPage> answer;
    try {
        auto listing = m_repository->listPage(page, pageSize);
        answer = co_await listing;
    } catch (...) {
        // Every exception, whether from making the call or from awaiting it, ends up as an empty
        // answer, which is the single failure signal below.
        answer.reset();
    }
    // Has to come before any member is used, because the page may have been destroyed during the
    // wait.
    if (!self)
        co_return;
    if (answer) {
        m_items = std::move(answer->items);
        // True while rows remain past this page. With a page size of 20 and 45 rows in total, page
        // 2 gives 40 < 45 and has a next page, while page 3 gives 60 < 45 and has none. The cast
        // makes the product 64-bit, so a large page number does not overflow int.
        m_hasMore = qint64(page) * pageSize < answer->total;
        m_isLoading = false;
        m_loadFailed = false;
        m_lastLoadedPage = page;
        Q_EMIT changed();
        co_return;
    }
    m_isLoading = false;
    // The full error view is kept for a page with nothing to show. If rows are there they stay,
    // and m_page goes back to the page they came from: when going from 2 to 3 fails, the label
    // reads 2 again. With no rows, m_page is left alone, so a retry asks for the same page.
    m_loadFailed = m_items.empty();
    if (!m_items.empty())
        m_page = m_lastLoadedPage;
    Q_EMIT changed();
    ErrorToastOptions options;
    options.title = QStringLiteral("加载失败");
    options.onRetry = [self] {
        if (self) {
            auto loading = self->loadPage();
            Q_UNUSED(loading);
        }
    };
    showErrorToastFor(this, QStringLiteral("加载失败，请稍后重试"), options);
}

// batchId is taken by value so that the coroutine owns its copy. The string comes from a button's
// handler, and render removes that button while the rollback is still running.
QCoro::Task<> ImportHistoryPage::rollback(QString batchId)
{
    if (batchId.isEmpty()) {
        showErrorToastFor(this, QStringLiteral("缺少导入批次 ID，无法撤销"));
        co_return;
    }
    if (m_rollingBackId)
        co_return;
    QPointer<ImportHistoryPage> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("确认撤销");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(this, QStringLiteral("确定要撤销这次导入吗？撤销后将恢复导入前的数据状态。"),
                                    QStringLiteral("确认撤销"), options);
    const bool confirmed = co_await asking;
    // self is tested first because m_rollingBackId belongs to the page. The running rollback is
    // tested again because another one may have started while the dialog was open.
    if (!self || !confirmed || m_rollingBackId)
        co_return;
    // Marks the batch before the request goes out, and the redraw then disables every undo button
    // and relabels the one in progress.
    m_rollingBackId = batchId;
    Q_EMIT changed();
    // The route's device id may be empty; the listing and the rollback both
    // name the device ApiClient holds.
    ApiClient &api = m_options.api ? *m_options.api : ApiClient::instance();
    // The device id from the options serves only when the client has none. The client is used
    // across the wait below, so one supplied through the options must outlive the request.
    const QString deviceId = api.deviceId().value_or(m_options.deviceId);
    bool ok = false;
    try {
        auto rolling = rollbackImport(api, batchId, deviceId);
        co_await rolling;
        ok = true;
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (ok) {
        showSuccessToast(this, QStringLiteral("撤销成功"));
        // Status, counts and the can_rollback flag come from the listing, so the page is read
        // again; m_items is not edited by hand.
        auto loading = loadPage();
        Q_UNUSED(loading);
    } else {
        ErrorToastOptions failed;
        failed.title = QStringLiteral("撤销失败");
        showErrorToastFor(this, QStringLiteral("撤销失败，请稍后重试"), failed);
    }
    // Cleared after success and failure alike. If it stayed set, no undo button would be enabled
    // again and every later rollback would return early.
    m_rollingBackId.reset();
    Q_EMIT changed();
}

QWidget *ImportHistoryPage::batchCard(const Json &batch, QWidget *parent)
{
    auto *card = new ImportBox(nullptr, 0, &AppPalette::border, 1, parent);
    card->setObjectName(QStringLiteral("importBatchCard"));
    auto *first = new QWidget(card);
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->addWidget(IconButton::mark(Glyph::document, 18, &AppPalette::accent, first));
    // A missing key and an explicit null both arrive as null here, and both give the placeholder
    // name.
    const Json name = batch.value("file_name", Json());
    auto *title = historyText(name.is_null() ? QStringLiteral("未知文件") : json::textOf(name), 14, 500,
                              &AppPalette::textPrimary, first);
    title->setObjectName(QStringLiteral("batchFileName"));
    title->setMaxLines(1);
    firstRow->addWidget(title, 1);
    const Json statusValue = batch.value("status", Json());
    const auto [badgeText, badgeName] = importStatusBadge(statusValue.is_null() ? QString() : json::textOf(statusValue));
    auto *badge = new ImportBox(badgeRole(badgeName), 0.1, nullptr, 0, first);
    badge->column()->setContentsMargins(8, 2, 8, 2);
    auto *badgeLabel = historyText(badgeText, 12, 500, badgeRole(badgeName), badge);
    badgeLabel->setObjectName(QStringLiteral("batchStatus"));
    badge->column()->addWidget(badgeLabel);
    firstRow->addWidget(badge);
    card->column()->addWidget(first);
    auto *counts = new QWidget(card);
    auto *countRow = new QHBoxLayout(counts);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(16);
    countRow->addWidget(historyText(QStringLiteral("新增: ") + QString::number(countOf(batch, "created_count")), 13, 400,
                                    &AppPalette::success, counts));
    countRow->addWidget(historyText(QStringLiteral("更新: ") + QString::number(countOf(batch, "updated_count")), 13, 400,
                                    &AppPalette::accent, counts));
    countRow->addWidget(historyText(QStringLiteral("跳过: ") + QString::number(countOf(batch, "skipped_count")), 13, 400,
                                    &AppPalette::warning, counts));
    countRow->addStretch(1);
    card->column()->addWidget(counts);
    const Json created = batch.value("created_at", Json());
    // A created_at that is not a string is passed on as no value, which leaves the wording for
    // that case to formatImportTime.
    auto *time = historyText(QStringLiteral("导入时间: ")
                                 + formatImportTime(created.is_string() ? std::optional<QString>(json::textOf(created))
                                                                        : std::nullopt),
                             12, 400, &AppPalette::textTertiary, card);
    time->setObjectName(QStringLiteral("batchTime"));
    card->column()->addWidget(time);
    // Local data mode offers no undo at all. Otherwise the flag must be a real JSON true: a value
    // of 1 gives no button, and the type test comes first because reading another type as bool
    // would throw.
    const bool canRollback = !isLocalDataMode() && batch.value("can_rollback", Json()).is_boolean()
        && batch.value("can_rollback", false);
    if (canRollback) {
        const Json idValue = batch.value("id", Json());
        const QString id = idValue.is_null() ? QString() : json::textOf(idValue);
        // Only the batch being undone gets the busy label, whereas the enabled state below depends
        // on any rollback running.
        const bool busy = m_rollingBackId && *m_rollingBackId == id;
        QPointer<ImportHistoryPage> self(this);
        auto *button = new CorvanaButton(busy ? QStringLiteral("撤销中…") : QStringLiteral("撤销导入"), [self, id] {
            if (self) {
                auto rolling = self->rollback(id);
                Q_UNUSED(rolling);
            }
        }, CorvanaButtonVariant::danger, CorvanaButtonSize::small, card);
        button->setObjectName(QStringLiteral("rollbackButton"));
        button->setEnabled(!m_rollingBackId);
        card->column()->addWidget(button, 0, Qt::AlignLeft);
    }
    return card;
}

void ImportHistoryPage::render()
{
    // Widgets are deleted later, not at once, because render can run inside the click handler of a
    // button it is removing, as when a pager button leads through goToPage and loadPage to
    // changed. The layout items have no such tie, and takeAt hands them over, so they are deleted
    // here.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget *parent = m_body->parentWidget();
    QPointer<ImportHistoryPage> self(this);
    // What goes in shows in this frame, not on the layout's next pass.
    const auto showAll = qScopeGuard([this] {
        // Runs on every way out, including the early returns below. Stretches have no widget and
        // are skipped.
        for (int i = 0; i < m_body->count(); ++i)
            if (QWidget *w = m_body->itemAt(i)->widget())
                w->show();
    });
    // The spinner fills the page only when there are no rows. A reload with rows keeps them
    // visible.
    if (m_isLoading && m_items.empty()) {
        QWidget *spinner = centredBusyView(parent);
        spinner->setObjectName(QStringLiteral("historySpinner"));
        m_body->addWidget(spinner, 1);
        return;
    }
    // Must be tested before the plain empty case, or a failed load would claim that there are no
    // records.
    if (m_loadFailed && m_items.empty()) {
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [self] {
            if (self) {
                auto loading = self->loadPage();
                Q_UNUSED(loading);
            }
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::medium);
        retry->setObjectName(QStringLiteral("historyRetry"));
        retry->setIcon(glyphIcon(Glyph::refresh));
        QWidget *error = centredColumn(parent, {IconButton::mark(Glyph::cloudOff, 64, &AppPalette::textTertiary, nullptr),
                                                historyText(QStringLiteral("导入记录加载失败"), 15, 500,
                                                            &AppPalette::textSecondary, nullptr),
                                                retry});
        error->setObjectName(QStringLiteral("historyError"));
        m_body->addWidget(error, 1);
        return;
    }
    if (m_items.empty()) {
        QWidget *empty = centredColumn(parent, {IconButton::mark(Glyph::history, 64, &AppPalette::textTertiary, nullptr),
                                                historyText(QStringLiteral("暂无导入记录"), 15, 500,
                                                            &AppPalette::textSecondary, nullptr)});
        empty->setObjectName(QStringLiteral("historyEmpty"));
        m_body->addWidget(empty, 1);
        return;
    }
    for (const Json &batch : m_items)
        m_body->addWidget(batchCard(batch, parent));
    // A history that fits on one page gets no pager.
    if (m_page > 1 || m_hasMore) {
        auto *pager = new QWidget(parent);
        pager->setObjectName(QStringLiteral("historyPager"));
        auto *row = new QHBoxLayout(pager);
        row->setContentsMargins(0, 8, 0, 0);
        auto *previous = new CorvanaButton(QStringLiteral("上一页"), [self] {
            if (self)
                self->goToPage(self->m_page - 1);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, pager);
        previous->setObjectName(QStringLiteral("historyPrevious"));
        previous->setEnabled(m_page > 1 && !m_isLoading);
        auto *next = new CorvanaButton(QStringLiteral("下一页"), [self] {
            if (self)
                self->goToPage(self->m_page + 1);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, pager);
        next->setObjectName(QStringLiteral("historyNext"));
        next->setEnabled(m_hasMore && !m_isLoading);
        row->addStretch(1);
        row->addWidget(previous);
        // While a load runs, the ring takes the label's place and both buttons are off, so page
        // changes cannot overlap.
        if (m_isLoading) {
            row->addWidget(new BusyRing(16, pager));
        } else {
            auto *label = historyText(QStringLiteral("第 ") + QString::number(m_page) + QStringLiteral(" 页"), 13, 500,
                                      &AppPalette::textSecondary, pager);
            label->setObjectName(QStringLiteral("historyPageLabel"));
            row->addWidget(label);
        }
        row->addWidget(next);
        row->addStretch(1);
        m_body->addWidget(pager);
    }
    // Takes up the spare height so that a few cards stay at the top and do not spread out.
    m_body->addStretch(1);
}

} // namespace corvana

#include "moc_import_history_page.cpp"
