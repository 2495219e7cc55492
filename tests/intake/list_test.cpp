/*
 * Tests the pending list and the screenshot library: first pure functions for filters, labels and
 * text, then a PendingListState over fake sources, then pages in a shown window. Backend holds
 * what the sources answer and what they were asked; Shown holds the user's answers and what the
 * user was told. The lambdas given to the state share both through shared_ptr, so a test can
 * change an answer midway and read the record later. Fixture ties these together, and page tests
 * release its state to the page and go on through page->state(). Tests that need real rows or
 * requests add a SyncFixture.
 */
#include "intake_test.h"

#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/sync_runner.h"
#include "app/intake/local_pending_item_repository.h"
#include "app/intake/pending_filters.h"
#include "app/intake/pending_list_page.h"
#include "app/intake/pending_list_state.h"
#include "app/intake/raw_materials_tab.h"
#include "app/intake/recognised_text_editor_dialog.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/window_dot_button.h"
#include "intake_fixture.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_intake_routes.h"
#include "tests/support/zone_scope.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace corvana::test {

namespace {

using namespace std::chrono_literals;

// Freezes the clock: the moment is copied into the lambda as microseconds, so each later reading
// gives the same instant until it is replaced. PendingListPageTest::cleanup lifts it again, which
// also covers a test that stops halfway.
void setClock(const DateTime &at)
{
    const qint64 us = at.microsecondsSinceEpoch();
    DateTime::setClockOverride([us] { return us; });
}

// The defaults describe an item whose recognition is done and which nobody has confirmed. Creation
// times come from the clock, so items made in a row are almost equally old; a test that needs a
// definite newest one has to move a time itself, as selection does.
PendingItem itemOf(const QString &id, const QString &company, const QString &aiStatus = QStringLiteral("done"),
                   const QString &status = QStringLiteral("pending"))
{
    PendingItem item;
    item.id = id;
    item.company = company;
    item.aiStatus = aiStatus;
    item.status = status;
    item.rawText = QStringLiteral("张三 13900000000");
    item.createdAt = DateTime::now();
    return item;
}

// The date is the local day as ISO text, so a cluster falls into today's group unless the test
// changes it, as pictures does to get one for yesterday.
PendingCluster clusterOf(const QString &key, const QStringList &ids, const QString &company)
{
    PendingCluster c;
    c.key = key;
    c.pendingIds = ids;
    c.company = company;
    c.pendingCount = ids.size();
    c.clusterDate = DateTime::now().toLocal().date().toString(Qt::ISODate);
    return c;
}

// The data behind the fake sources: what each call answers, how long it
// takes, and what was asked.
struct Backend
{
    // The key is the status the state asks for, which is not the tab's name: the archived tab asks
    // for "confirmed". A status without an entry answers with an empty list, which counts as a
    // successful load.
    QMap<QString, std::vector<PendingItem>> items;      // by status
    QMap<QString, std::vector<PendingCluster>> clusters; // by status
    std::vector<SalesAction> drafts;
    // A failed load is answered with no value at all, so the state can tell it from a list that is
    // merely empty.
    bool failItems = false;
    bool failClusters = false;
    // With {300, 0} the first call is slow and the second overtakes it. Once the list is used up,
    // calls answer without delay.
    QList<int> itemDelays;    // ms, one per call, taken in order
    QList<int> clusterDelays;
    QStringList itemCalls;    // "status|keyword|from"
    QStringList clusterCalls;
    int presetCalls = 0;
    int countCalls = 0;
    int convergeCalls = 0;
    QStringList removed;
    QStringList updated;
    // False plays a backend that refuses the delete. The id is recorded in removed all the same.
    bool removeAnswer = true;
    int removeDelay = 0;
    // No value means the move was refused. The one answer serves both confirming and skipping a
    // draft.
    std::optional<SalesAction> draftAnswer;
    bool local = false;
    PendingPresetCounts presets;
};

// The parameters are taken by value because the coroutine may go on long after its caller has
// returned, and its frame then has to own them. The call is recorded before any wait, so tests can
// count requests that are still unanswered.
QCoro::Task<std::optional<std::vector<PendingItem>>> fakeItems(std::shared_ptr<Backend> b, QString status,
                                                               QString keyword, QString from)
{
    b->itemCalls << status + u'|' + keyword + u'|' + from;
    const int delay = b->itemDelays.isEmpty() ? 0 : b->itemDelays.takeFirst();
    // Picked before the wait, so a slow call brings back the data as they were when it was asked.
    // That is what makes its answer stale once a test has changed the backend meanwhile.
    const auto answer = b->failItems ? std::nullopt : std::optional(b->items.value(status));
    // Without a delay nothing is awaited, and the call finishes without going through the event
    // loop. Tests that compare counts right after an action depend on this.
    if (delay > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    co_return answer;
}

// Has its own delays and its own failure flag, so the two halves of a reload can be slowed or
// failed separately; failedLoads fails the clusters while the items still load.
QCoro::Task<std::optional<std::vector<PendingCluster>>> fakeClusters(std::shared_ptr<Backend> b, QString status,
                                                                     QString keyword)
{
    b->clusterCalls << status + u'|' + keyword;
    const int delay = b->clusterDelays.isEmpty() ? 0 : b->clusterDelays.takeFirst();
    const auto answer = b->failClusters ? std::nullopt : std::optional(b->clusters.value(status));
    if (delay > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    co_return answer;
}

// Records the id before waiting, so a second delete let through would show while the first still
// runs. The item stays in the Backend: a test that wants a shorter list after the delete has to
// erase it itself, as focusStaysOnThePage does.
QCoro::Task<bool> fakeRemove(std::shared_ptr<Backend> b, QString id)
{
    b->removed << id;
    if (b->removeDelay > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(b->removeDelay));
    co_return b->removeAnswer;
}

QCoro::Task<std::optional<SalesAction>> fakeDraftMove(std::shared_ptr<Backend> b)
{
    co_return b->draftAnswer;
}

// Wires a Backend to the calls the state makes. Sources that may wait (items, clusters, remove) go
// through the functions above, which copy the shared pointer into their own frame. The lambdas
// that are coroutines themselves reach it through their closure and finish without waiting; one
// that waits should copy the pointer too.
PendingListSources sourcesOf(std::shared_ptr<Backend> b)
{
    PendingListSources s;
    s.items = [b](QString from, QString, QString keyword, QString status) {
        return fakeItems(b, status, keyword, from);
    };
    s.clusters = [b](QString, QString, QString keyword, QString status) { return fakeClusters(b, status, keyword); };
    s.presetCounts = [b]() -> QCoro::Task<PendingPresetCounts> {
        ++b->presetCalls;
        co_return b->presets;
    };
    // Counts the same pending list that items answers with, so changing that list in a test
    // changes the badge number along with it.
    s.count = [b]() -> QCoro::Task<int> {
        ++b->countCalls;
        co_return int(b->items.value(QStringLiteral("pending")).size());
    };
    s.drafts = [b]() -> QCoro::Task<std::optional<std::vector<SalesAction>>> { co_return b->drafts; };
    // Does nothing but count, which lets poll tell how many rounds were really started.
    s.converge = [b](std::vector<PendingItem>) -> QCoro::Task<> {
        ++b->convergeCalls;
        co_return;
    };
    s.retryAi = [](QString) -> QCoro::Task<bool> { co_return true; };
    s.remove = [b](QString id) { return fakeRemove(b, id); };
    s.update = [b](QString id, QString text, QString) -> QCoro::Task<bool> {
        b->updated << id + u'=' + text;
        co_return true;
    };
    s.confirmDraft = [b](QString) { return fakeDraftMove(b); };
    s.skipDraft = [b](QString) { return fakeDraftMove(b); };
    s.isLocal = [b] { return b->local; };
    return s;
}

// The user's side of the tests: toasts, dialogs and selections are recorded, while confirmDelete
// and editorAnswer are what the user will reply. An editorAnswer without a value is an editor
// closed without saving.
struct Shown
{
    QStringList info;
    QStringList success;
    QStringList errors;
    // Pairs of item id and label, oldest first. A pair with neither value reports that the
    // selection was cleared.
    QList<std::pair<std::optional<QString>, std::optional<QString>>> selections;
    int dialogs = 0;
    int deleteAsks = 0;
    bool confirmDelete = true;
    std::optional<QString> editorAnswer;
};

// Answers the state's questions from Shown. The archive dialog and the delete question reply after
// 50 ms and 20 ms, not at once: this leaves a gap in which a second press can arrive while the
// first still waits, and the tests for double presses are built on it.
PendingListPrompts promptsOf(std::shared_ptr<Shown> shown)
{
    PendingListPrompts p;
    p.confirmSummary = [](bool) -> QCoro::Task<bool> { co_return true; };
    p.archiveDialog = [shown](std::optional<Client>, ClusterSummary) -> QCoro::Task<std::optional<ClusterSummary>> {
        ++shown->dialogs;
        co_await QCoro::sleepFor(50ms);
        co_return std::nullopt;
    };
    p.infoToast = [shown](const QString &t) { shown->info << t; };
    p.successToast = [shown](const QString &t) { shown->success << t; };
    p.errorToast = [shown](const QString &t) { shown->errors << t; };
    // Title and text are joined as "title|text", so a test can compare both in one string with a
    // plain errorToast's text in the same list.
    p.errorToastFor = [shown](const QString &t, const QString &title) { shown->errors << title + u'|' + t; };
    p.editText = [shown](PendingItem) -> QCoro::Task<std::optional<QString>> { co_return shown->editorAnswer; };
    p.confirmDelete = [shown](bool) -> QCoro::Task<bool> {
        ++shown->deleteAsks;
        co_await QCoro::sleepFor(20ms);
        co_return shown->confirmDelete;
    };
    p.reveal = [](const QString &) { return true; };
    p.onSelectionChanged = [shown](std::optional<QString> id, std::optional<QString> label) {
        shown->selections.append({id, label});
    };
    return p;
}

// One state over the fake sources, its first loads done.
struct Fixture
{
    std::shared_ptr<Backend> backend = std::make_shared<Backend>();
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    std::unique_ptr<PendingListState> state;

    // Separate from construction so that a test can fill the backend first. Later changes to the
    // backend are seen as well, because the sources share it and don't copy its data.
    void make() { state = std::make_unique<PendingListState>(promptsOf(shown), nullptr, sourcesOf(backend)); }
    // Waits for both halves of a load, since either may be the slower one. It returns true at once
    // when no load has begun, so call it after the action that starts one. Once the state has been
    // released to a page the pointer here is null, and page tests wait on page->state() instead.
    bool settle() { return waitUntil([this] { return !state->itemsLoading() && !state->clustersLoading(); }); }
};

// A summary that covers exactly the given ids. A test for partial cover would have to make the two
// id lists differ.
ClusterSummary summaryOver(const QStringList &ids)
{
    ClusterSummary s;
    s.pendingIds = ids;
    s.summarizedIds = ids;
    s.company = QStringLiteral("星河科技");
    s.summary = QStringLiteral("要报价");
    return s;
}

// Finds a widget by object name but passes over one marked dead or hidden below root, so a
// leftover of the same name isn't taken for the current one. It returns null when nothing fits,
// and tests use that to assert that a control is absent. Visibility is judged relative to root, so
// root need not be on screen itself.
template <typename T>
T *named(QWidget *root, const QString &name)
{
    for (T *w : root->findChildren<T *>(name))
        if (!w->property("dead").toBool() && w->isVisibleTo(root))
            return w;
    return nullptr;
}

// Leaves hidden labels out, so a test that finds a text here knows the user would see it, not just
// that a label with it exists.
QStringList labelTexts(QWidget *root)
{
    QStringList out;
    for (auto *l : root->findChildren<StyledLabel *>())
        if (l->isVisibleTo(root))
            out << l->plainText();
    return out;
}

} // namespace

// Turned off here as well as in cleanup, because another test class in the same process may have
// left local mode on.
void PendingListPageTest::init()
{
    FeatureFlags::setLocalMode(false);
}

// Puts back the clock and the flag even after a failed test. A clock left frozen would spoil later
// tests that rely on times moving on.
void PendingListPageTest::cleanup()
{
    DateTime::setClockOverride({});
    FeatureFlags::setLocalMode(false);
}

// ---------------------------------------------------------------- pure rules

void PendingListPageTest::windowsUseCalendarDays()
{
    {
        // Shanghai is eight hours ahead of UTC all year: 15 December 00:00 there is 14 December
        // 16:00 UTC, and 23:59:59 is 15:59:59 UTC on the 15th. Windows are built from local days
        // and written in UTC.
        ZoneScope zone("Asia/Shanghai");
        setClock(DateTime::local(2024, 12, 15, 10, 30));
        // A filter left as constructed stands for today, which the first two comparisons rely on.
        PendingFilter f;
        auto w = windowOf(f);
        QCOMPARE(*w.start, QStringLiteral("2024-12-14T16:00:00.000Z"));
        QCOMPARE(*w.end, QStringLiteral("2024-12-15T15:59:59.000Z"));
        f.datePreset = QStringLiteral("last7days");
        w = windowOf(f);
        // The start lies seven dates before the 15th, so the window runs from the 8th to the 15th
        // with both days included.
        QCOMPARE(*w.start, QStringLiteral("2024-12-07T16:00:00.000Z")); // local 8 December
        QCOMPARE(*w.end, QStringLiteral("2024-12-15T15:59:59.000Z"));
        f.datePreset = QStringLiteral("custom");
        // A custom preset without chosen dates sets no lower bound, and it doesn't fall back to
        // today.
        QVERIFY(!windowOf(f).start);
        f.datePreset = QStringLiteral("nonsense");
        // An unknown preset leaves both ends open, although its label falls back to that of today.
        QVERIFY(!windowOf(f).start && !windowOf(f).end);
        QCOMPARE(presetLabel(QStringLiteral("nonsense")), QStringLiteral("今天"));
    }
    {
        // The night after clocks went forward: 24 hours back is two dates back.
        ZoneScope zone("America/New_York");
        // New York skipped an hour on 10 March 2024, so that day had 23 hours. Going back 24 hours
        // from 11 March 00:30 gives 9 March 23:30, the wrong date; stepping back by calendar day
        // gives the 10th.
        setClock(DateTime::local(2024, 3, 11, 0, 30));
        PendingFilter f;
        f.datePreset = QStringLiteral("yesterday");
        const auto w = windowOf(f);
        QCOMPARE(tryParseDateTime(*w.start)->toLocal().date(), QDate(2024, 3, 10));
        QCOMPARE(tryParseDateTime(*w.end)->toLocal().date(), QDate(2024, 3, 10));
    }
}

// The rows fix the order of choice. Today offers yesterday, then the week. Yesterday offers today,
// then the week, but the week only if it holds more than yesterday does: 4 against 4 gives
// nothing, 4 against 1 gives the week. The week offers today, then yesterday. The archived tab, a
// custom range and a running search offer nothing.
void PendingListPageTest::shortcuts_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QList<int>>("counts"); // today, yesterday, last 7 days
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("expected"); // "label count" or empty
    QTest::newRow("today → yesterday") << "today" << QList<int>{0, 3, 5} << "pending" << "" << "昨天 3";
    QTest::newRow("today → week") << "today" << QList<int>{0, 0, 5} << "pending" << "" << "最近7天 5";
    QTest::newRow("today nothing") << "today" << QList<int>{0, 0, 0} << "pending" << "" << "";
    QTest::newRow("yesterday equal week") << "yesterday" << QList<int>{0, 4, 4} << "pending" << "" << "";
    QTest::newRow("yesterday → today") << "yesterday" << QList<int>{2, 4, 9} << "pending" << "" << "今天 2";
    QTest::newRow("yesterday → week") << "yesterday" << QList<int>{0, 1, 4} << "pending" << "" << "最近7天 4";
    QTest::newRow("week → yesterday") << "last7days" << QList<int>{0, 1, 3} << "pending" << "" << "昨天 1";
    QTest::newRow("week → today") << "last7days" << QList<int>{1, 1, 3} << "pending" << "" << "今天 1";
    QTest::newRow("archived") << "today" << QList<int>{0, 3, 5} << "archived" << "" << "";
    QTest::newRow("custom") << "custom" << QList<int>{1, 3, 5} << "pending" << "" << "";
    QTest::newRow("search") << "today" << QList<int>{0, 3, 5} << "pending" << "x" << "";
}

void PendingListPageTest::shortcuts()
{
    QFETCH(QString, preset);
    QFETCH(QList<int>, counts);
    QFETCH(QString, tab);
    QFETCH(QString, search);
    QFETCH(QString, expected);
    PendingFilter f;
    f.datePreset = preset;
    f.statusTab = tab;
    f.searchText = search;
    const QMap<QString, qint64> c{{QStringLiteral("today"), counts[0]},
                                  {QStringLiteral("yesterday"), counts[1]},
                                  {QStringLiteral("last7days"), counts[2]}};
    const auto chip = shortcutFor(f, c);
    // No chip is compared as an empty string, so a single expected column covers both "nothing
    // offered" and a result such as "昨天 3".
    QCOMPARE(chip ? chip->label + u' ' + QString::number(chip->count) : QString(), expected);
}

void PendingListPageTest::labels()
{
    // The labels below up to the next setClock are read as of 09:00 on 15 December 2024, which
    // makes the 14th yesterday and the 16th tomorrow.
    setClock(DateTime::local(2024, 12, 15, 9));
    PendingFilter f;
    f.datePreset = QStringLiteral("custom");
    QCOMPARE(customRangeLabel(f), QStringLiteral("自定义"));
    f.customStart = DateTime::local(2024, 12, 3);
    f.customEnd = DateTime::local(2024, 12, 3);
    // A range that starts and ends on one day shows that date once, not twice with 至 between.
    QCOMPARE(customRangeLabel(f), QStringLiteral("2024-12-03"));
    f.customEnd = DateTime::local(2024, 12, 4);
    QCOMPARE(customRangeLabel(f), QStringLiteral("2024-12-03 至 2024-12-04"));
    QCOMPARE(emptyStateTitle(f), QStringLiteral("2024-12-03 · 待处理：暂无数据"));

    // Groups: 今天, 昨天, 未知日期, then the days newest first.
    std::vector<DayGroupLabel> groups;
    // Added out of order on purpose, so the sort has something to do. Each label travels with its
    // date because text alone would mislead: newest first by text, 3月9日 would come before the
    // December days.
    for (const auto &at : {DateTime::local(2024, 3, 9), DateTime::local(2024, 12, 1), DateTime::local(2024, 12, 14),
                           DateTime::local(2024, 12, 10), DateTime::local(2024, 12, 15, 1)})
        groups.push_back({dayLabelOf(at), at.date()});
    groups.push_back({dayLabelOf(std::nullopt), std::nullopt});
    std::stable_sort(groups.begin(), groups.end(), compareDayLabels);
    QStringList order;
    for (const auto &g : groups)
        order << g.label;
    QCOMPARE(order, (QStringList{QStringLiteral("今天"), QStringLiteral("昨天"), QStringLiteral("未知日期"),
                                 QStringLiteral("12月10日"), QStringLiteral("12月1日"), QStringLiteral("3月9日")}));

    QCOMPARE(formatDueLabel(DateTime::local(2024, 12, 15, 8, 5)), QStringLiteral("今天 08:05"));
    QCOMPARE(formatDueLabel(DateTime::local(2024, 12, 16, 14, 0)), QStringLiteral("明天 14:00"));
    // Beyond tomorrow a due date shows month and day without a year, even when it falls in the
    // next one as here.
    QCOMPARE(formatDueLabel(DateTime::local(2025, 1, 3, 9, 30)), QStringLiteral("1月3日 09:30"));

    // A thumbnail path loses its thumbnails folder and the _thumb ending but keeps its extension.
    // The third path has neither in the expected form, so it comes back unchanged.
    QCOMPARE(originalPathOf(QStringLiteral("p/thumbnails/s_thumb.jpg")), QStringLiteral("p/s.jpg"));
    QCOMPARE(originalPathOf(QStringLiteral("a/thumbnails/x_thumb.png")), QStringLiteral("a/x.png"));
    QCOMPARE(originalPathOf(QStringLiteral("a/b_thumbs.png")), QStringLiteral("a/b_thumbs.png"));

    // Seen on 1 January, 31 December is yesterday.
    setClock(DateTime::local(2025, 1, 1, 9));
    QCOMPARE(libraryDayLabel(QDate(2024, 12, 31)), QStringLiteral("昨天"));
    // Unlike the groups of the pending list, a library label carries the year.
    QCOMPARE(libraryDayLabel(QDate(2024, 12, 30)), QStringLiteral("2024年12月30日"));
    QCOMPARE(libraryDayLabel(QDate(2025, 1, 1)), QStringLiteral("今天"));
}

void PendingListPageTest::recognisedText_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("collapsible");
    const QString line40(40, QLatin1Char('x'));
    const QString six = QStringList(6, line40).join(u'\n'); // 6 × 40 + 5 breaks
    // six is 6 × 40 characters and 5 line breaks, 245 in all. Cutting 5 leaves 240 on six lines,
    // the longest text that stays open; the next row cuts 4, and the 241st character makes it
    // collapsible.
    QTest::newRow("240 on 6 lines") << six.left(six.size() - 5) << six.left(six.size() - 5) << false;
    QTest::newRow("241") << six.left(six.size() - 4) << six.left(six.size() - 4) << true;
    // Thirteen characters, far below the length limit: the seventh line alone makes a text
    // collapsible.
    QTest::newRow("7th line") << QStringLiteral("a\nb\nc\nd\ne\nf\ng") << QStringLiteral("a\nb\nc\nd\ne\nf\ng") << true;
    // Control characters are dropped and lines with nothing but blanks go with them, so two lines
    // remain.
    QTest::newRow("blank lines and controls") << QStringLiteral("甲\u0001\n\n   \n乙\u007f") << QStringLiteral("甲\n乙") << false;
}

void PendingListPageTest::recognisedText()
{
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    QFETCH(bool, collapsible);
    QCOMPARE(cleanRecognisedText(raw), shown);
    // Asked about the cleaned text, not the raw one, so dropped blank lines don't count towards
    // the line limit.
    QCOMPARE(isCollapsibleText(shown), collapsible);
    // The second argument takes the place of the line break between the lines that are kept, which
    // gives a one-line form of the same text.
    QCOMPARE(cleanRecognisedText(QStringLiteral("甲\n\n  \n乙"), QLatin1Char(' ')), QStringLiteral("甲 乙"));
}

// ---------------------------------------------------------------- loads

void PendingListPageTest::olderLoadsAreDropped()
{
    // Two loads overlap and the later one answers first. The slow answer for the pending tab then
    // arrives while the archived tab is shown, and it may change neither the list nor the error.
    Fixture fx;
    fx.backend->items[QStringLiteral("pending")] = {itemOf(QStringLiteral("p1"), QStringLiteral("旧公司"))};
    fx.backend->clusters[QStringLiteral("pending")] = {clusterOf(QStringLiteral("old"), {QStringLiteral("p1")}, QStringLiteral("旧公司"))};
    fx.backend->clusters[QStringLiteral("confirmed")] = {clusterOf(QStringLiteral("new"), {QStringLiteral("c1")}, QStringLiteral("新公司"))};
    fx.make();
    fx.state->start();
    QVERIFY(fx.settle());

    // A slow reload of the pending tab, overtaken by the switch to the archived one.
    fx.backend->itemDelays = {300, 0};
    fx.backend->clusterDelays = {300, 0};
    fx.state->reload();
    // The old list stays while the load runs: the page shows no spinner.
    QVERIFY(fx.state->clustersLoading() && !fx.state->clusters().empty());
    fx.state->setStatusTab(QStringLiteral("archived"));
    QVERIFY(fx.settle());
    // settle is satisfied as soon as the newer load is done. Waiting past the 300 ms delay lets
    // the overtaken answer arrive; without this the checks would run before the case they are
    // about.
    QTest::qWait(400);
    QCOMPARE(fx.state->clusters().size(), std::size_t(1));
    QCOMPARE(fx.state->clusters()[0].key, QStringLiteral("new"));
    QVERIFY(!fx.state->loadError());
    QVERIFY(fx.shown->errors.isEmpty());
}

void PendingListPageTest::failedLoads()
{
    Fixture fx;
    fx.backend->clusters[QStringLiteral("pending")] = {clusterOf(QStringLiteral("k"), {QStringLiteral("p1")}, QStringLiteral("星河"))};
    fx.make();
    fx.state->start();
    QVERIFY(fx.settle());

    // A silent failure changes nothing.
    fx.backend->failClusters = true;
    // The argument makes the load silent. The old cluster is still listed afterwards, although the
    // backend gave no answer.
    QVERIFY(runTask(fx.state->loadClusters(true)));
    QVERIFY(!fx.state->loadError());
    QCOMPARE(fx.state->clusters().size(), std::size_t(1));

    // A visible one shows the error; 重试 loads both again.
    QVERIFY(runTask(fx.state->loadClusters(false)));
    QCOMPARE(fx.state->loadError(), std::optional<QString>(QStringLiteral("加载识别列表失败，请重试")));
    fx.backend->failClusters = false;
    // Counted just before the reload, so "+ 1" below means exactly one request to each source and
    // not one left from an earlier step.
    const int items = fx.backend->itemCalls.size();
    const int clusters = fx.backend->clusterCalls.size();
    fx.state->reload();
    QVERIFY(fx.settle());
    QCOMPARE(fx.backend->itemCalls.size(), items + 1);
    QCOMPARE(fx.backend->clusterCalls.size(), clusters + 1);
    QVERIFY(!fx.state->loadError());
}

// The label sent with a selection is the trimmed company, or the customer's name when there is no
// company: a gives 星河 and b gives 李四. A confirmed item can't be selected, neither directly nor by
// way of its cluster.
void PendingListPageTest::selection()
{
    Fixture fx;
    auto a = itemOf(QStringLiteral("a"), QStringLiteral("  星河  "));
    auto b = itemOf(QStringLiteral("b"), QString());
    b.customerName = QStringLiteral("李四");
    // Makes b the newest pending item for certain. Without the shift, the choice would hang on the
    // tiny gap between two readings of the clock.
    b.createdAt = a.createdAt.addSeconds(60);
    auto done = itemOf(QStringLiteral("c"), QStringLiteral("星河"), QStringLiteral("done"), QStringLiteral("confirmed"));
    fx.backend->items[QStringLiteral("pending")] = {a, b, done};
    fx.make();
    QVERIFY(runTask(fx.state->loadItems()));

    fx.state->selectItem(done); // a confirmed item selects nothing
    QVERIFY(fx.shown->selections.isEmpty());
    fx.state->selectNewestPendingOf(clusterOf(QStringLiteral("k"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("星河")));
    QCOMPARE(fx.state->selectedItemId(), std::optional<QString>(QStringLiteral("b")));
    QCOMPARE(fx.shown->selections.last().second, std::optional<QString>(QStringLiteral("李四")));
    fx.state->selectItem(a);
    QCOMPARE(fx.shown->selections.last().second, std::optional<QString>(QStringLiteral("星河")));

    // The selected item leaves the list: none, none.
    fx.backend->items[QStringLiteral("pending")] = {b};
    // a is selected at this point and the new list holds just b, so this load has to clear the
    // selection and report it.
    QVERIFY(runTask(fx.state->loadItems(true)));
    QVERIFY(!fx.state->selectedItemId());
    QCOMPARE(fx.shown->selections.last(), std::make_pair(std::optional<QString>(), std::optional<QString>()));
}

void PendingListPageTest::poll()
{
    Fixture fx;
    fx.backend->local = true;
    // A "processing" item in the loaded list is what starts the polling; the later steps of the
    // test take it away and bring it back.
    fx.backend->items[QStringLiteral("pending")] = {itemOf(QStringLiteral("p1"), QStringLiteral("星河"), QStringLiteral("processing"))};
    fx.make();
    QVERIFY(runTask(fx.state->loadItems()));
    QVERIFY(fx.state->isPolling());

    // A tick while the last round still runs sends nothing.
    fx.backend->itemDelays = {300};
    // The 300 ms delay on the items keeps this round open. The counts are taken after this tick
    // because its own requests have already gone out, so further ones could come only from the two
    // ticks below.
    fx.state->pollTick();
    QVERIFY(fx.state->pollRoundRunning());
    const int items = fx.backend->itemCalls.size();
    const int clusters = fx.backend->clusterCalls.size();
    fx.state->pollTick();
    fx.state->pollTick();
    QCOMPARE(fx.backend->itemCalls.size(), items);
    QCOMPARE(fx.backend->clusterCalls.size(), clusters);
    // Three ticks, one call: the second and third found a round running and left again.
    QCOMPARE(fx.backend->convergeCalls, 1);
    QVERIFY(waitUntil([&] { return !fx.state->pollRoundRunning(); }));

    // Stops after a load without "processing".
    fx.backend->items[QStringLiteral("pending")] = {itemOf(QStringLiteral("p1"), QStringLiteral("星河"))};
    QVERIFY(runTask(fx.state->loadItems(true)));
    QVERIFY(!fx.state->isPolling());

    // And at once on a tab switch.
    fx.backend->items[QStringLiteral("pending")] = {itemOf(QStringLiteral("p1"), QStringLiteral("星河"), QStringLiteral("processing"))};
    QVERIFY(runTask(fx.state->loadItems(true)));
    QVERIFY(fx.state->isPolling());
    fx.state->setStatusTab(QStringLiteral("archived"));
    QVERIFY(!fx.state->isPolling());
}

// Both calls are made before either is waited for. A QCoro task runs at once up to its first wait,
// so the second call meets the first one's dialog, which stays open for 50 ms. Both tasks are then
// run to their end, so neither is left over when the fixture goes.
void PendingListPageTest::archiveOpensOnce()
{
    Fixture fx;
    fx.make();
    const auto cluster = clusterOf(QStringLiteral("k"), {QStringLiteral("p1")}, QStringLiteral("星河"));
    auto first = fx.state->openArchive(cluster, summaryOver({QStringLiteral("p1")}));
    auto second = fx.state->openArchive(cluster, summaryOver({QStringLiteral("p1")}));
    QVERIFY(runTask(std::move(first)));
    QVERIFY(runTask(std::move(second)));
    QCOMPARE(fx.shown->dialogs, 1);
}

// ---------------------------------------------------------------- actions

void PendingListPageTest::localRetry()
{
    // A real database and the real default sources, because the retry itself is under test: its
    // write to the local row and its request. The two list reads are replaced, the one for items
    // by a probe.
    SyncFixture db;
    UserTierState::set(UserTier::free);
    FeatureFlags::setLocalMode(true);
    LocalPendingItemsCompanion row;
    using P = LocalPendingItemsTable;
    // The row starts as failed with an error text, so a successful retry has two things to change:
    // the status and the error.
    row.set(P::id, QStringLiteral("p1"))
        .set(P::screenshotId, QStringLiteral("s1"))
        .set(P::needsJson, QStringLiteral("[]"))
        .set(P::status, QStringLiteral("pending"))
        .set(P::aiStatus, QStringLiteral("failed"))
        .set(P::aiError, std::optional<QString>(QStringLiteral("超时")))
        .set(P::createdAt, DateTime::now());
    db.insert(row);
    auto shown = std::make_shared<Shown>();
    PendingListSources sources = defaultPendingListSources();
    bool processingBeforeReload = false;
    sources.items = [&processingBeforeReload, &db](QString, QString, QString, QString)
        -> QCoro::Task<std::optional<std::vector<PendingItem>>> {
        auto repo = std::make_shared<LocalPendingItemRepository>(db.db());
        const QStringList ids{QStringLiteral("p1")};
        auto rows = co_await repo->getByIds(ids);
        // Looks at the row at the moment the state reloads. Status and error both have to be
        // changed by then, or the list would be read with the old failure still in it. The
        // captured flag and database are declared before the state, so they outlive it.
        processingBeforeReload = !rows.empty() && rows[0].aiStatus == QStringLiteral("processing") && !rows[0].aiError;
        co_return rows;
    };
    sources.clusters = [](QString, QString, QString, QString) -> QCoro::Task<std::optional<std::vector<PendingCluster>>> {
        co_return std::vector<PendingCluster>{};
    };
    PendingListState state(promptsOf(shown), nullptr, sources);
    const QString path = QStringLiteral("/api/v1/parse/pending/p1/retry-ai");

    db.backend().route("POST", path, FakeReply::json("{}", 500));
    QVERIFY(runTask(state.retryScreenshotAi(itemOf(QStringLiteral("p1"), QString(), QStringLiteral("failed")))));
    QCOMPARE(shown->errors, QStringList{QStringLiteral("操作失败|AI 识别重试失败，请稍后重试")});
    auto repo = std::make_shared<LocalPendingItemRepository>(db.db());
    // After the refused request the row has to read "failed" again, or else still; left as
    // processing, it would look like a retry under way.
    QCOMPARE(runTaskValue(repo->getByIds({QStringLiteral("p1")}))[0].aiStatus, QStringLiteral("failed"));

    db.backend().route("POST", path, FakeReply::json(R"({"ok":true})"));
    QVERIFY(runTask(state.retryScreenshotAi(itemOf(QStringLiteral("p1"), QString(), QStringLiteral("failed")))));
    QVERIFY(waitUntil([&] { return processingBeforeReload; }));
    // Still the one error from the first attempt, so the successful retry reported none.
    QCOMPARE(shown->errors.size(), 1);
}

// The editor's rule is a loop around two questions, one for the text and one to confirm an empty
// result, and run takes both as functions. The test can therefore script them without opening a
// dialog. takeFirst needs a list that isn't empty, so a round has to hold an answer for each
// question it expects.
void PendingListPageTest::editorRule()
{
    struct Round
    {
        QStringList asked;
        QList<std::optional<QString>> answers;
        QList<bool> confirms;
        int confirmAsks = 0;
    };
    const auto run = [](std::shared_ptr<Round> r) {
        return runTaskValue(RecognisedTextEditorDialog::run(
            QStringLiteral("原文"),
            [r](QString text) -> QCoro::Task<std::optional<QString>> {
                r->asked << text;
                co_return r->answers.takeFirst();
            },
            [r]() -> QCoro::Task<bool> {
                ++r->confirmAsks;
                co_return r->confirms.takeFirst();
            }));
    };
    // Spaces only: asked; confirmed → "".
    auto r = std::make_shared<Round>();
    r->answers = {QStringLiteral("   ")};
    r->confirms = {true};
    // An empty text inside the optional means "save nothing as the text", while an optional
    // without a value means "closed". Spaces alone are turned into the empty text, not stored as
    // they are.
    QCOMPARE(run(r), std::optional<QString>(QString()));
    QCOMPARE(r->confirmAsks, 1);
    // Cancelled: the editor again, with the spaces; then closed → none.
    r = std::make_shared<Round>();
    r->answers = {QStringLiteral("   "), std::nullopt};
    r->confirms = {false};
    QCOMPARE(run(r), std::optional<QString>());
    // The second time the editor opens with what the user had typed, not with the original text,
    // so a cancelled question loses no input.
    QCOMPARE(r->asked, (QStringList{QStringLiteral("原文"), QStringLiteral("   ")}));
    // Leading and trailing spaces stay.
    r = std::make_shared<Round>();
    r->answers = {QStringLiteral("  新文字 ")};
    QCOMPARE(run(r), std::optional<QString>(QStringLiteral("  新文字 ")));
    // Text with something besides blanks is never questioned, even with spaces around it.
    QCOMPARE(r->confirmAsks, 0);
}

void PendingListPageTest::deleteAndForget()
{
    // The ids are chosen so that a1 is the beginning of a10. Cleaning up after a1 has to compare
    // whole ids: a search for the text would also hit "a10,b2". The times are stored before
    // restoreSummaryCache, which brings them into the state.
    PreferencesStore::instance().setString(archiveTimesKeyFor(LocalDatabase::currentTenantKey()),
                                           QStringLiteral(R"({"a1,b2":"2024-05-01 10:00:00","a10,b2":"2024-05-01 11:00:00"})"));
    Fixture fx;
    fx.make();
    fx.state->restoreSummaryCache();
    fx.state->summaryCache().insert(QStringLiteral("k1"), summaryOver({QStringLiteral("a1"), QStringLiteral("b2")}));
    fx.state->summaryCache().insert(QStringLiteral("k2"), summaryOver({QStringLiteral("a10"), QStringLiteral("b2x")}));
    const auto item = itemOf(QStringLiteral("a1"), QStringLiteral("星河"));

    // Cancelled: nothing is called.
    fx.shown->confirmDelete = false;
    QVERIFY(runTask(fx.state->deleteScreenshot(item)));
    QVERIFY(fx.backend->removed.isEmpty());

    // A second press while the first waits does nothing.
    fx.shown->confirmDelete = true;
    fx.backend->removeDelay = 50;
    // Both deletes start before either is waited for, so the second arrives while the first is
    // still at its question. One recorded id below shows that it went no further.
    auto first = fx.state->deleteScreenshot(item);
    auto second = fx.state->deleteScreenshot(item);
    QVERIFY(runTask(std::move(first)));
    QVERIFY(runTask(std::move(second)));
    QCOMPARE(fx.backend->removed, QStringList{QStringLiteral("a1")});
    QVERIFY(fx.shown->errors.isEmpty());
    // k1 covered the deleted a1 and goes; k2 covers a10 and stays. The archive times follow the
    // same rule.
    QVERIFY(!fx.state->summaryCache().find(QStringLiteral("k1")));
    QVERIFY(fx.state->summaryCache().find(QStringLiteral("k2")));
    QCOMPARE(fx.state->archiveTimes().keys(), QStringList{QStringLiteral("a10,b2")});
    // Tested for "at least one", since what matters is that the counts are read again after a
    // delete, not how often.
    QVERIFY(fx.backend->presetCalls >= 1 && fx.backend->countCalls >= 1);

    // A refused delete cleans nothing.
    fx.backend->removeAnswer = false;
    fx.backend->removeDelay = 0;
    QVERIFY(runTask(fx.state->deleteScreenshot(itemOf(QStringLiteral("a10"), QStringLiteral("星河")))));
    QCOMPARE(fx.shown->errors, QStringList{QStringLiteral("删除失败|删除失败，请稍后重试")});
    // k2 covers a10, so it would be gone had the refused delete cleaned up. The cleaning must wait
    // for the backend's yes.
    QVERIFY(fx.state->summaryCache().find(QStringLiteral("k2")));
}

void PendingListPageTest::editDropsCoveringSummary()
{
    Fixture fx;
    fx.make();
    const QStringList ids{QStringLiteral("p1"), QStringLiteral("p2")};
    fx.state->summaryCache().insert(QStringLiteral("k"), summaryOver(ids));
    const auto cluster = clusterOf(QStringLiteral("k"), ids, QStringLiteral("星河"));
    // Checked before the edit too, so that its absence afterwards is down to the edit. One changed
    // text out of the two covered is enough to drop the summary.
    QVERIFY(fx.state->summaryFor(cluster));
    fx.shown->editorAnswer = QStringLiteral("改过的文字");
    QVERIFY(runTask(fx.state->editRecognisedText(itemOf(QStringLiteral("p1"), QStringLiteral("星河")))));
    QCOMPARE(fx.backend->updated, QStringList{QStringLiteral("p1=改过的文字")});
    QCOMPARE(fx.shown->success, QStringList{QStringLiteral("识别文字已更新")});
    // "AI 汇总" is offered again.
    QVERIFY(!fx.state->summaryFor(cluster));
}

void PendingListPageTest::drafts()
{
    Fixture fx;
    SalesAction d;
    d.id = QStringLiteral("d1");
    d.title = QStringLiteral("周五回访");
    fx.make();
    fx.state->setActionDrafts({d});
    // The backend has no answer for drafts yet, so this is refused: the draft stays in the list
    // and the user gets an error. The skip below is answered, and then the draft goes.
    QVERIFY(runTask(fx.state->confirmDraft(QStringLiteral("d1"))));
    QCOMPARE(fx.state->actionDrafts().size(), std::size_t(1));
    QCOMPARE(fx.shown->errors, QStringList{QStringLiteral("操作失败|确认失败，请稍后重试")});
    fx.backend->draftAnswer = d;
    QVERIFY(runTask(fx.state->skipDraft(QStringLiteral("d1"))));
    QVERIFY(fx.state->actionDrafts().empty());
    QCOMPARE(fx.shown->success, QStringList{QStringLiteral("已跳过该行动")});
}

void PendingListPageTest::focus()
{
    Fixture fx;
    // The company's full name is longer than the 星河科技 searched for below, so a match on part of
    // the name has to be enough.
    fx.backend->clusters[QStringLiteral("pending")] = {clusterOf(QStringLiteral("k"), {QStringLiteral("p1")}, QStringLiteral("深圳星河科技有限公司"))};
    fx.backend->clusters[QStringLiteral("confirmed")] = {clusterOf(QStringLiteral("a"), {QStringLiteral("c1")}, QStringLiteral("远航物流"))};
    fx.make();
    std::optional<bool> found;
    fx.state->focusPending(QStringLiteral("星河科技"), false, [&](bool f) { found = f; });
    QVERIFY(waitUntil([&] { return found.has_value(); }));
    QVERIFY(*found);
    // The preset is widened from today to seven days, so a card from earlier in the week can be
    // found too.
    QCOMPARE(fx.state->filter().datePreset, QStringLiteral("last7days"));
    QVERIFY(fx.state->isHighlighted(fx.state->clusters()[0]));

    // Cleared before each further search; otherwise the next wait would end at once on the
    // previous answer.
    found.reset();
    fx.state->focusPending(QStringLiteral("远航物流"), true, [&](bool f) { found = f; });
    QVERIFY(waitUntil([&] { return found.has_value(); }));
    QVERIFY(*found);
    // The true passed above asks for the archived tab, and the state switches to it by itself.
    QCOMPARE(fx.state->filter().statusTab, QStringLiteral("archived"));

    found.reset();
    fx.state->focusPending(QStringLiteral("不存在"), false, [&](bool f) { found = f; });
    QVERIFY(waitUntil([&] { return found.has_value(); }));
    QVERIFY(!*found);
    QVERIFY(fx.shown->info.isEmpty()); // the main window shows the one toast

    // The company entry shows its own toast; the glow ends 3 s after it began.
    fx.state->openPendingForCompany(QStringLiteral("无名"), DateTime::now(), DateTime::now());
    QVERIFY(waitUntil([&] { return !fx.shown->info.isEmpty(); }));
    QCOMPARE(fx.shown->info, QStringList{QStringLiteral("未找到「无名」的待处理卡片")});
    QCOMPARE(fx.state->filter().datePreset, QStringLiteral("custom"));
    QVERIFY(fx.state->highlightCompany());
    // The limit is raised to 4 s, because the glow alone lasts 3 s.
    QVERIFY(waitUntil([&] { return !fx.state->highlightCompany(); }, 4s));
}

// ---------------------------------------------------------------- the page

void PendingListPageTest::filterBar()
{
    Fixture fx;
    fx.make();
    ThemedWindow host(AppThemeMode::light, QSize(760, 600));
    // release hands the state to the page and leaves fx.state null, so the rest of the test goes
    // through page->state(). The page itself is a child of the window.
    auto *page = new PendingListPage(fx.state.release(), &host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->state().itemsLoading(); }));
    // Taken after the page's first load has ended, so the requests counted from here on come from
    // the filter bar.
    const int before = fx.backend->itemCalls.size();

    // Fast typing: one reload, 300 ms after the last key.
    QLineEdit *edit = page->filterBar()->searchInput()->lineEdit();
    // Three changes 60 ms apart add up to 180 ms, still under the 300 ms delay, so no request may
    // have gone out when the loop ends.
    for (const QString &text : {QStringLiteral("星"), QStringLiteral("星河"), QStringLiteral("星河科")}) {
        edit->setText(text);
        QTest::qWait(60);
    }
    QCOMPARE(fx.backend->itemCalls.size(), before);
    QVERIFY(waitUntil([&] { return fx.backend->itemCalls.size() == before + 1; }));
    // Waits through another full delay, in case one of the earlier keys still had a reload of its
    // own to come.
    QTest::qWait(350);
    QCOMPARE(fx.backend->itemCalls.size(), before + 1);
    QVERIFY(fx.backend->itemCalls.last().contains(QStringLiteral("|星河科|")));
    // Clearing reloads at once.
    edit->clear();
    // Read without waiting: an emptied search skips the delay.
    QCOMPARE(fx.backend->itemCalls.size(), before + 2);

    // 重置 in the archived tab with a search: pending, today, one reload.
    page->state().setStatusTab(QStringLiteral("archived"));
    edit->setText(QStringLiteral("远航"));
    // Lets the delayed search go out before the calls are counted; otherwise it could be mistaken
    // for a reload caused by the reset.
    QTest::qWait(350);
    const int calls = fx.backend->itemCalls.size();
    page->filterBar()->reset();
    // The reset changes tab, date and search text together, yet may send one request, not one for
    // each. The entry compared below shows that it already carries all the new values.
    QCOMPARE(fx.backend->itemCalls.size(), calls + 1);
    QCOMPARE(fx.backend->itemCalls.last(), QStringLiteral("pending||") + *windowOf(PendingFilter{}).start);
    QCOMPARE(page->state().filter().statusTab, QStringLiteral("pending"));
    QVERIFY(page->filterBar()->searchInput()->text().isEmpty());
}

void PendingListPageTest::cards()
{
    Fixture fx;
    // One item for each kind of card: failed but with text, short of credit, confirmed, one
    // character over the length limit, and exactly on it. All sit in one cluster, so one tile
    // shows them together.
    auto failed = itemOf(QStringLiteral("f1"), QStringLiteral("星河"), QStringLiteral("failed"));
    auto credit = itemOf(QStringLiteral("c1"), QStringLiteral("星河"), QStringLiteral("credit_insufficient"));
    auto confirmed = itemOf(QStringLiteral("ok"), QStringLiteral("星河"), QStringLiteral("done"), QStringLiteral("confirmed"));
    auto longText = itemOf(QStringLiteral("l1"), QStringLiteral("星河"));
    longText.rawText = QString(241, QChar(u'字'));
    auto fits = itemOf(QStringLiteral("l2"), QStringLiteral("星河"));
    // Six lines of 40 with their breaks make 245 characters, cut to 240. Both limits are just met,
    // so this card gets no toggle.
    fits.rawText = QStringList(6, QString(40, QLatin1Char('x'))).join(u'\n').left(240);
    fx.backend->items[QStringLiteral("pending")] = {failed, credit, confirmed, longText, fits};
    fx.backend->clusters[QStringLiteral("pending")] = {
        clusterOf(QStringLiteral("k"), {QStringLiteral("f1"), QStringLiteral("c1"), QStringLiteral("ok"), QStringLiteral("l1"), QStringLiteral("l2")},
                  QStringLiteral("星河科技"))};
    SalesAction sure;
    sure.id = QStringLiteral("d1");
    sure.title = QStringLiteral("回访");
    sure.aiConfidence = 0.7;
    SalesAction unsure = sure;
    unsure.id = QStringLiteral("d2");
    // 0.7 and 0.69 lie on either side of the threshold: from 0.7 a draft gets the accent colour,
    // below it the warning colour.
    unsure.aiConfidence = 0.69;
    fx.backend->drafts = {sure, unsure};
    fx.make();
    ThemedWindow host(AppThemeMode::light, QSize(820, 1400));
    auto *page = new PendingListPage(fx.state.release(), &host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->tileFor(QStringLiteral("k")) && !page->state().actionDrafts().empty(); }));
    QTest::qWait(50);
    QWidget *body = page->body();

    // The failed item has its text, so the card shows that and offers no retry, though it can be
    // edited. The one short of credit has text as well, yet it shows the notice and a retry, and
    // can't be edited.
    QVERIFY(!named<CorvanaButton>(body, QStringLiteral("retry:f1")));
    QVERIFY(labelTexts(named<QWidget>(body, QStringLiteral("item:f1"))).contains(QStringLiteral("张三 13900000000")));
    QVERIFY(named<CorvanaButton>(body, QStringLiteral("retry:c1")));
    QVERIFY(labelTexts(named<QWidget>(body, QStringLiteral("item:c1"))).contains(QStringLiteral("积分不足")));
    QVERIFY(!named<TextButton>(body, QStringLiteral("edit:c1")));
    QVERIFY(named<TextButton>(body, QStringLiteral("edit:f1")));
    QVERIFY(named<QWidget>(body, QStringLiteral("confirmed:ok")));
    QVERIFY(named<TextButton>(body, QStringLiteral("delete:ok")));
    QVERIFY(!named<TextButton>(body, QStringLiteral("edit:ok")));
    QVERIFY(named<TextButton>(body, QStringLiteral("toggle:l1")));
    QVERIFY(!named<TextButton>(body, QStringLiteral("toggle:l2")));
    QCOMPARE(named<TextButton>(body, QStringLiteral("toggle:l1"))->label(), QStringLiteral("展开全文"));

    // Tapping the confirmed card selects nothing.
    QTest::mouseClick(named<QWidget>(body, QStringLiteral("item:ok")), Qt::LeftButton, {}, QPoint(200, 10));
    QVERIFY(!page->state().selectedItemId());

    const AppPalette &palette = AppPalette::of(page);
    QCOMPARE(named<QWidget>(body, QStringLiteral("confidence:d1"))->property("tone").value<QColor>(), palette.accent);
    QCOMPARE(named<QWidget>(body, QStringLiteral("confidence:d2"))->property("tone").value<QColor>(), palette.warning);
    QVERIFY(labelTexts(body).contains(QStringLiteral("行动草稿")));

    // An unchanged tile is kept across a reload; an empty summary reads "已提取客户信息".
    const int made = page->tilesMade();
    page->state().reload();
    QVERIFY(waitUntil([&] { return !page->state().clustersLoading(); }));
    QTest::qWait(30);
    QCOMPARE(page->tilesMade(), made);
    ClusterSummary bare;
    bare.pendingIds = bare.summarizedIds = fx.backend->clusters[QStringLiteral("pending")][0].pendingIds;
    page->state().summaryCache().insert(QStringLiteral("k"), bare);
    // Writing into the cache goes past the state's own methods, so the same clusters are set once
    // more to make the page compare again. The new summary then costs exactly one new tile.
    page->state().setClusters(fx.backend->clusters[QStringLiteral("pending")]);
    QTest::qWait(30);
    QCOMPARE(page->tilesMade(), made + 1);
    QCOMPARE(named<StyledLabel>(page->body(), QStringLiteral("summaryText"))->plainText(), QStringLiteral("已提取客户信息"));
}

// Thirty clusters in a window 500 pixels high: tiles are built as they come into view, so the
// first is there early and the last is not.
void PendingListPageTest::tilesBuildAsTheyScrollIn()
{
    Fixture fx;
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        fx.backend->items[QStringLiteral("pending")].push_back(itemOf(id, QStringLiteral("公司%1").arg(i)));
        fx.backend->clusters[QStringLiteral("pending")].push_back(
            clusterOf(QStringLiteral("k%1").arg(i), {id}, QStringLiteral("公司%1").arg(i)));
    }
    fx.make();
    ThemedWindow host(AppThemeMode::light, QSize(760, 500));
    auto *page = new PendingListPage(fx.state.release(), &host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->tileFor(QStringLiteral("k0")) != nullptr; }));
    QTest::qWait(50);
    QVERIFY(page->tilesMade() < 30);
    QVERIFY(!page->tileFor(QStringLiteral("k29")));
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("pendingClusterList"));
    // New tiles can change the height of the content and with it the scroll range, so one jump to
    // the end may fall short. The loop goes to the current maximum again, up to 40 times with 20
    // ms between, and stops once the last tile exists.
    for (int i = 0; i < 40 && !page->tileFor(QStringLiteral("k29")); ++i) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(20);
    }
    QVERIFY(page->tileFor(QStringLiteral("k29")));
}

void PendingListPageTest::focusStaysOnThePage_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("after an archive") << true;
    QTest::newRow("after a delete") << false;
}

// Fault pinned: the focused card went with the rebuild, Qt passed the focus on
// round to the window's first control (the title bar's close dot), and Space hid the window.
void PendingListPageTest::focusStaysOnThePage()
{
    QFETCH(bool, archive);
    SyncFixture db;
    // A 201 answer lets the archive succeed, which the first row needs to get its card rebuilt.
    intake_routes::routeBatch(db.backend(), FakeReply::json(R"({"company_id":"c1"})", 201));
    Fixture fx;
    const PendingItem first = itemOf(QStringLiteral("p1"), QStringLiteral("星河科技"));
    fx.backend->items[QStringLiteral("pending")] = {first, itemOf(QStringLiteral("p2"), QStringLiteral("远航物流"))};
    const PendingCluster cluster = clusterOf(QStringLiteral("k1"), {QStringLiteral("p1")}, QStringLiteral("星河科技"));
    fx.backend->clusters[QStringLiteral("pending")] = {
        cluster, clusterOf(QStringLiteral("k2"), {QStringLiteral("p2")}, QStringLiteral("远航物流"))};
    fx.make();
    // The summary gives k1 its archive button. k2 has none, and is there so that the page still
    // holds a card after k1 is deleted.
    fx.state->summaryCache().insert(QStringLiteral("k1"), summaryOver({QStringLiteral("p1")}));
    ThemedWindow host(AppThemeMode::dark, QSize(820, 900));
    int closes = 0;
    // First in the window's focus chain, as the title bar's dots are.
    host.column->addWidget(WindowDotButton::closeToTray([&closes] { ++closes; }, &host.window));
    auto *page = new PendingListPage(fx.state.release(), &host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->archiveButton(QStringLiteral("k1")) && page->tileFor(QStringLiteral("k2")); }));
    QWidget *control = archive ? static_cast<QWidget *>(page->archiveButton(QStringLiteral("k1")))
                               : named<TextButton>(page->body(), QStringLiteral("delete:p1"));
    QVERIFY(control);
    // Focus is given as the Tab key would give it, and then checked: without real focus on the
    // control that is about to vanish, the rest would prove nothing.
    control->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), control);
    const int made = page->tilesMade();

    if (archive) {
        QVERIFY(runTask(page->state().runArchive(cluster, summaryOver({QStringLiteral("p1")}), std::nullopt)));
    } else {
        // The fake delete doesn't touch the lists, so the item and its cluster are taken out
        // first. The reload after the delete then finds k1 gone.
        fx.backend->items[QStringLiteral("pending")].erase(fx.backend->items[QStringLiteral("pending")].begin());
        fx.backend->clusters[QStringLiteral("pending")].erase(fx.backend->clusters[QStringLiteral("pending")].begin());
        QVERIFY(runTask(page->state().deleteScreenshot(first)));
    }
    QVERIFY(waitUntil([&] { return !page->state().clustersLoading() && !page->state().itemsLoading(); }));
    QTest::qWait(30);
    // Makes sure that the focused control really was replaced: rebuilt tiles after the archive, no
    // k1 tile after the delete. Had it survived, keeping the focus would be no achievement.
    QVERIFY(archive ? page->tilesMade() > made : !page->tileFor(QStringLiteral("k1")));
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    // The message names the class of the widget that got the focus, which tells at once where it
    // went when this fails.
    QVERIFY2(page->isAncestorOf(focused), focused->metaObject()->className());
    // Pressed on whatever has the focus now, as a user would. Had it reached the close dot, closes
    // would be 1.
    QTest::keyClick(focused, Qt::Key_Space);
    QCOMPARE(closes, 0);
}

void PendingListPageTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Saves the list, the editor over it, the empty view and the error view, with a few checks before
// each picture. Each block has its own fixture and window, so one is torn down before the next is
// built.
void PendingListPageTest::pictures()
{
    QFETCH(bool, dark);
    const QString suffix = paletteSuffix(dark);
    const auto mode = dark ? AppThemeMode::dark : AppThemeMode::light;
    {
        // Clusters with drafts, one expanded text.
        Fixture fx;
        auto a = itemOf(QStringLiteral("p1"), QStringLiteral("星河科技"));
        // Seven lines, one more than stays open, so the card gets its toggle and
        // toggleTextExpanded has something to expand.
        a.rawText = QStringLiteral("星河科技 张经理\n电话 13900000000\n想要 200 台设备的报价\n下周三前回复\n预算约 50 万\n联系人 王五\n第七行备注");
        auto b = itemOf(QStringLiteral("p2"), QStringLiteral("星河科技"), QStringLiteral("processing"));
        // An item still being recognised has no text at all, which is different from an empty one.
        b.rawText.reset();
        auto c = itemOf(QStringLiteral("p3"), QStringLiteral("远航物流"), QStringLiteral("failed"));
        c.aiError = QStringLiteral("识别超时");
        fx.backend->items[QStringLiteral("pending")] = {a, b, c};
        auto k1 = clusterOf(QStringLiteral("k1"), {QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("星河科技"));
        k1.customerName = QStringLiteral("张经理");
        k1.phone = QStringLiteral("13900000000");
        auto k2 = clusterOf(QStringLiteral("k2"), {QStringLiteral("p3")}, QStringLiteral("远航物流"));
        // Moved to the day before, so the picture shows two day groups.
        k2.clusterDate = DateTime::now().toLocal().date().addDays(-1).toString(Qt::ISODate);
        fx.backend->clusters[QStringLiteral("pending")] = {k1, k2};
        SalesAction d;
        d.id = QStringLiteral("d1");
        d.title = QStringLiteral("周三前发送报价单");
        d.clientNameSnapshot = QStringLiteral("星河科技");
        d.dueAt = DateTime::now().addSeconds(86400);
        d.aiConfidence = 0.82;
        fx.backend->drafts = {d};
        fx.backend->presets.pending = {{QStringLiteral("today"), 2}, {QStringLiteral("last7days"), 3}};
        fx.make();
        // Covers both items of k1, which is why that tile offers the archive button. k2 has no
        // summary, and the check further down expects no button there.
        fx.state->summaryCache().insert(QStringLiteral("k1"), summaryOver({QStringLiteral("p1"), QStringLiteral("p2")}));
        ThemedWindow host(mode, QSize(860, 1000));
        auto *page = new PendingListPage(fx.state.release(), &host.window);
        host.column->addWidget(page);
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return page->tileFor(QStringLiteral("k2")) && !page->state().actionDrafts().empty(); }));
        page->state().toggleTextExpanded(QStringLiteral("p1"));
        page->state().selectItem(a);
        QTest::qWait(100);
        QVERIFY(page->tileFor(QStringLiteral("k1"))->isSelected());
        CorvanaButton *archive = page->archiveButton(QStringLiteral("k1"));
        QVERIFY(archive && archive->isVisible() && archive->isActive());
        QCOMPARE(archive->label(), QStringLiteral("确认归档"));
        QVERIFY(!page->archiveButton(QStringLiteral("k2")));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("pending_list_%1.png").arg(suffix)));

        // The recognised-text editor over the list.
        auto editing = RecognisedTextEditorDialog::show(page, *a.rawText);
        // The dialog opens over the page without blocking the test; editing keeps its task, and
        // the dialog is found through the topmost route.
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        QTest::qWait(100);
        QVERIFY(DialogRoute::topmost()->findChild<QWidget *>(QStringLiteral("editorSave")));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("pending_editor_%1.png").arg(suffix)));
        // Closes the editor while the page and window below it still exist, and leaves no route
        // behind for the next block.
        DialogRoute::topmost()->finish(0);
    }
    {
        // Empty, with the shortcut chip.
        Fixture fx;
        // Nothing today but three yesterday: by the rules in shortcuts_data, the empty view then
        // offers yesterday.
        fx.backend->presets.pending = {{QStringLiteral("yesterday"), 3}};
        fx.make();
        ThemedWindow host(mode, QSize(760, 520));
        auto *page = new PendingListPage(fx.state.release(), &host.window);
        host.column->addWidget(page);
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return named<CorvanaButton>(page->body(), QStringLiteral("shortcutChip")) != nullptr; }));
        auto *chip = named<CorvanaButton>(page->body(), QStringLiteral("shortcutChip"));
        QVERIFY(chip->label().contains(QStringLiteral("昨天还有 3 条待处理")));
        QVERIFY(labelTexts(page->body()).contains(QStringLiteral("今天 · 待处理：暂无数据")));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("pending_empty_%1.png").arg(suffix)));
        chip->activate();
        QCOMPARE(page->state().filter().datePreset, QStringLiteral("yesterday"));
    }
    {
        // The error view.
        Fixture fx;
        // Both sources fail, so there is nothing to list and the page has to show the error view.
        fx.backend->failItems = true;
        fx.backend->failClusters = true;
        fx.make();
        ThemedWindow host(mode, QSize(760, 520));
        auto *page = new PendingListPage(fx.state.release(), &host.window);
        host.column->addWidget(page);
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return page->state().loadError().has_value(); }));
        QTest::qWait(50);
        QVERIFY(labelTexts(page->body()).contains(QStringLiteral("加载失败")));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("pending_error_%1.png").arg(suffix)));
    }
}

// ---------------------------------------------------------------- library

void RawMaterialsTest::olderLoadNeverWins()
{
    // Counts the lister's calls across both loads: the first takes 300 ms and answers "old", the
    // second takes 10 ms and answers "new".
    struct Calls
    {
        int n = 0;
    };
    auto calls = std::make_shared<Calls>();
    auto lister = [calls](PendingListQuery q) -> QCoro::Task<std::optional<std::vector<PendingItem>>> {
        // The call's own number is kept in the coroutine's frame. Read after the wait, the shared
        // counter would be 2 for both calls, and both would answer "new".
        const int mine = ++calls->n;
        co_await QCoro::sleepFor(std::chrono::milliseconds(mine == 1 ? 300 : 10));
        PendingItem item;
        item.id = mine == 1 ? QStringLiteral("old") : QStringLiteral("new");
        item.status = QStringLiteral("pending");
        item.createdAt = DateTime::now();
        Q_UNUSED(q)
        co_return std::vector<PendingItem>{item};
    };
    ThemedWindow host(AppThemeMode::light, QSize(600, 400));
    auto *tab = new RawMaterialsTab(&host.window, lister);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    auto first = tab->load();
    auto second = tab->load();
    QVERIFY(runTask(std::move(second)));
    // The overtaken load is run to its end as well, so its late answer has arrived before the
    // items are checked.
    QVERIFY(runTask(std::move(first)));
    QCOMPARE(tab->items().size(), std::size_t(1));
    QCOMPARE(tab->items()[0].id, QStringLiteral("new"));
}

// Screenshots another device captured arrive with a sync pull while the tab
// is open: it reads again, with the status the user chose.
void RawMaterialsTest::syncPullReloadsWithTheFilter()
{
    // Shared by pointer, because the tab calls the lister again later, after the test has changed
    // the number of items it returns.
    auto shown = std::make_shared<int>(0);
    auto statuses = std::make_shared<QStringList>();
    auto lister = [shown, statuses](PendingListQuery q) -> QCoro::Task<std::optional<std::vector<PendingItem>>> {
        statuses->append(q.status);
        std::vector<PendingItem> items;
        for (int i = 0; i < *shown; ++i) {
            PendingItem item;
            item.id = QString::number(i);
            item.status = QStringLiteral("pending");
            item.createdAt = DateTime::now();
            items.push_back(item);
        }
        co_return items;
    };
    ThemedWindow host(AppThemeMode::light, QSize(600, 400));
    auto *tab = new RawMaterialsTab(&host.window, lister);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    tab->setStatusFilter(QStringLiteral("pending"));
    // Waits until a query has been made and has ended, so the empty list below is an answer and
    // not just the state before loading.
    QVERIFY(waitUntil([&] { return !statuses->isEmpty() && !tab->isLoading(); }));
    QVERIFY(tab->items().empty());
    *shown = 2;
    SyncResult run;
    run.applied = 2;
    SyncRunNotifier::instance().reportRun(run);
    // The test calls no load here. The two items can come only from the tab hearing of the
    // finished run.
    QVERIFY(waitUntil([&] { return tab->items().size() == 2; }));
    // The reload has to repeat the chosen filter; an empty status would bring in items the user
    // had filtered out.
    QCOMPARE(statuses->last(), QStringLiteral("pending"));
}

// The two rows sit on either side of the threshold: 200 items bring the note, 199 don't.
void RawMaterialsTest::limitNote_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("note");
    QTest::newRow("200") << 200 << true;
    QTest::newRow("199") << 199 << false;
}

void RawMaterialsTest::limitNote()
{
    QFETCH(int, count);
    QFETCH(bool, note);
    auto lister = [count](PendingListQuery q) -> QCoro::Task<std::optional<std::vector<PendingItem>>> {
        std::vector<PendingItem> items;
        for (int i = 0; i < count; ++i) {
            PendingItem item;
            item.id = QString::number(i);
            item.status = QStringLiteral("pending");
            // One hour between items spreads the 200 over more than eight days, so the note is
            // tested on a list with several day groups.
            item.createdAt = DateTime::now().addSeconds(-i * 3600);
            items.push_back(item);
        }
        Q_UNUSED(q)
        co_return items;
    };
    // Never shown and without a parent, so the test asks whether the note exists and not whether
    // it is visible.
    RawMaterialsTab tab(nullptr, lister);
    QVERIFY(runTask(tab.load()));
    QCOMPARE(tab.body()->findChild<QWidget *>(QStringLiteral("limitNote")) != nullptr, note);
}

void RawMaterialsTest::titlesAndPreview()
{
    PendingItem item;
    // A company of blanks counts as none, so the title goes on to the customer's name and, with
    // neither, to the text for an unknown customer.
    item.company = QStringLiteral("   ");
    QCOMPARE(rawMaterialsTitle(item), QStringLiteral("未识别客户"));
    item.customerName = QStringLiteral(" 王五 ");
    QCOMPARE(rawMaterialsTitle(item), QStringLiteral("王五"));

    const QString dir = QDir::homePath();
    const QString thumb = writePng(dir, QStringLiteral("t.png"), 16, 12);
    item.thumbnailUrl = thumb;
    item.thumbnailIsLocalFile = true;
    item.localImagePath = dir + QStringLiteral("/gone.png");
    // The original is named but not on disk, so the preview falls back to the thumbnail. Once a
    // file is there, a few lines below, the original wins.
    QCOMPARE(localPreviewPath(item), thumb);
    const QString original = writePng(dir, QStringLiteral("o.png"), 32, 24);
    item.localImagePath = original;
    QCOMPARE(localPreviewPath(item), original);
}

void RawMaterialsTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Saves the library tab, then the preview of a screenshot that has only its thumbnail left. The
// second half needs a backend, because there the images are fetched by address and not read from
// disk.
void RawMaterialsTest::pictures()
{
    QFETCH(bool, dark);
    const QString suffix = paletteSuffix(dark);
    const QString dir = QDir::homePath();
    const QString thumb = writePng(dir, QStringLiteral("lib.png"), 64, 54, QColor(80, 140, 220));
    auto lister = [thumb](PendingListQuery q) -> QCoro::Task<std::optional<std::vector<PendingItem>>> {
        std::vector<PendingItem> items;
        // The empty name in the middle gives that card the title for an unknown customer, which is
        // checked before the picture is saved.
        const QStringList companies{QStringLiteral("星河科技"), QStringLiteral(""), QStringLiteral("远航物流")};
        for (int i = 0; i < 3; ++i) {
            PendingItem item;
            item.id = QString::number(i);
            item.company = companies[i];
            item.status = i == 2 ? QStringLiteral("confirmed") : QStringLiteral("pending");
            item.aiStatus = i == 1 ? QStringLiteral("failed") : QStringLiteral("done");
            item.rawText = QStringLiteral("张经理\n\n电话 13900000000  需要报价");
            // One day apart, so the three items fall into three day groups.
            item.createdAt = DateTime::now().addSeconds(-i * 86400);
            item.thumbnailUrl = thumb;
            item.thumbnailIsLocalFile = true;
            items.push_back(item);
        }
        Q_UNUSED(q)
        co_return items;
    };
    ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(760, 520));
    auto *tab = new RawMaterialsTab(&host.window, lister);
    host.column->addWidget(tab);
    QVERIFY(host.show());
    QVERIFY(runTask(tab->load()));
    QTest::qWait(100);
    QVERIFY(labelTexts(tab->body()).contains(QStringLiteral("未识别客户")));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("raw_materials_%1.png").arg(suffix)));

    // A screenshot the cloud keeps only as a thumbnail: the banner over it.
    SyncFixture fx;
    // The original is gone and its thumbnail is still served, which forces the preview to fall
    // back. The path is what originalPathOf makes of the thumbnail's path below.
    fx.backend().route("GET", QStringLiteral("/p/s.jpg"), FakeReply::json("{}", 404));
    QFile file(thumb);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The json helper serves just to carry the raw bytes; the content type is then set to PNG, so
    // the reply is taken for an image.
    FakeReply png = FakeReply::json(file.readAll());
    png.contentType = "image/png";
    fx.backend().route("GET", QStringLiteral("/p/thumbnails/s_thumb.jpg"), png);
    const QString base = fx.backend().baseUrl();
    showScreenshotPreview(&host.window, base + QStringLiteral("/p/thumbnails/s_thumb.jpg"),
                          base + originalPathOf(QStringLiteral("/p/thumbnails/s_thumb.jpg")));
    // topmost may be null when no preview opened. Guarding it turns that into a failed check on
    // the next line and not a crash.
    auto *ref = DialogRoute::topmost() ? DialogRoute::topmost()->findChild<ScreenshotImageRef *>() : nullptr;
    QVERIFY(ref);
    // The banner's condition holds only after two answers, the 404 for the original and then the
    // thumbnail, so it has to be waited for.
    QVERIFY(waitUntil([ref] { return ref->showsThumbnailOnly(); }));
    QVERIFY(ref->banner()->isVisible());
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("screenshot_thumbnail_only_%1.png").arg(suffix)));
    // fx is declared after host and so is destroyed before it. Closing the preview here means it
    // is not left open over a backend that has gone.
    DialogRoute::topmost()->finish(0);
}

} // namespace corvana::test
