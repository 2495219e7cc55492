/*
 * Drives the session files panel, the memory panel and the memory page in real windows against a
 * fake backend, and checks both what is shown and which requests went out. Most tests set up the
 * routes or the local store first, then create and show the widget, wait for its first load and
 * only then act. Reply delays and per-request answers force late or overtaking replies. The data
 * mode, the local stores and the save file chooser live outside the widgets, so tests set them
 * before use. Work that returns a future is waited for before its results are checked.
 */
#include "tests/agent/assets/asset_panels_test.h"

#include "app/agent/assets/session_files_panel.h"
#include "app/agent/memory/agent_memory_panel.h"
#include "app/agent/memory/local_memory_store.h"
#include "app/agent/memory/memory_settings.h"
#include "app/agent/memory/memory_views.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"
#include "tests/agent/assets/asset_test_support.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_asset_routes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace corvana::test {

using namespace asset_routes;

namespace {


// Ids run from the prefix plus 0 to count - 1, so a count of 3 gives f0, f1 and f2. The route and
// the caller share the returned set: a test can add rows, remove rows or change the delay later,
// and the next request sees it.
std::shared_ptr<PagedArtifacts> filesSet(FakeBackend &backend, int count, const QString &partner,
                                         const QString &prefix = QStringLiteral("f"))
{
    auto set = std::make_shared<PagedArtifacts>();
    for (int i = 0; i < count; ++i)
        set->add(artifactOf(prefix + QString::number(i), QStringLiteral("report_sheet"), QStringLiteral("rendered")), partner);
    routePagedArtifacts(backend, set);
    return set;
}

// A null root gives null, because the panel's footer is null once there is nothing more to load.
// The label must match exactly.
CorvanaButton *filesButton(QWidget *root, const QString &label)
{
    if (!root)
        return nullptr;
    for (CorvanaButton *b : root->findChildren<CorvanaButton *>())
        if (b->label() == label)
            return b;
    return nullptr;
}



// isVisible() needs the widget and all its parents to be shown, so an instance that was built but
// sits on a hidden page is passed over.
template<typename T>
T *shownChild(const QWidget *root)
{
    for (T *w : root->findChildren<T *>())
        if (w->isVisible())
            return w;
    return nullptr;
}

// isVisibleTo() asks whether a label would show if its window did, so hidden rows are left out
// whatever state the window itself is in.
QStringList panelTexts(const QWidget *root)
{
    QStringList out;
    for (const StyledLabel *label : root->findChildren<StyledLabel *>())
        if (label->isVisibleTo(root->window()))
            out << label->plainText();
    return out;
}

// A set folds repeated ids into one, so comparing its size with items().size() tells whether a
// file is listed twice. Items without an id all count as one empty string.
QSet<QString> filesIds(const SessionFilesPanel *panel)
{
    QSet<QString> out;
    for (const Json &item : panel->items())
        out.insert(json::stringAt(item, "id").value_or(QString()));
    return out;
}

// Id "m1" gives the key "km1" and the value "记忆 m1". The extra text goes in raw before the closing
// brace, so it has to begin with a comma; it may repeat a field, as ,"value":null does, to
// override the one written before it.
QByteArray memoryJson(const QString &id, const QString &category, const QString &extra = {})
{
    return (QStringLiteral(R"({"id":")") + id + QStringLiteral(R"(","category":")") + category
            + QStringLiteral(R"(","key":"k)") + id + QStringLiteral(R"(","value":"记忆 )") + id
            + QStringLiteral(R"(","confidence":0.875,"created_at":"2025-03-07T09:00:00Z")") + extra + QLatin1Char('}'))
        .toUtf8();
}

// Ids are the first letter of the category plus the index, so three preferences are p0, p1 and p2
// and decisions start at d0. Tests rely on this when they delete "p5" or "p1". A count of 0 gives
// an empty array.
QByteArray memoryList(int count, const QString &category)
{
    QList<QByteArray> items;
    for (int i = 0; i < count; ++i)
        items << memoryJson(category.left(1) + QString::number(i), category);
    return '[' + items.join(',') + ']';
}

// The memory panel in `host`, shown and done with its first load.
AgentMemoryPanel *openMemoryPanel(ThemedWindow &host)
{
    // The window is the parent and owns the panel. QVERIFY returns without a value and so can't be
    // used in this function; failure is reported as null instead, and each caller checks for that
    // before it touches the panel.
    auto *panel = new AgentMemoryPanel(&host.window);
    host.column->addWidget(panel);
    if (!host.show() || !waitUntil([panel] { return !panel->isLoading(); }))
        return nullptr;
    return panel;
}

// The time has no zone here, while the cloud entries from memoryJson() end in Z. The value starts
// with 本机 rather than 记忆, which keeps local and cloud rows apart on screen.
LocalMemory localOf(const QString &id, const QString &category, double confidence = 0.8)
{
    LocalMemory m;
    m.id = id;
    m.category = category;
    m.key = QStringLiteral("key ") + id;
    m.value = QStringLiteral("本机 ") + id;
    m.confidence = confidence;
    m.createdAt = QStringLiteral("2025-03-07T09:00:00.000");
    return m;
}

} // namespace

// ---------------------------------------------------------------- session files

void AssetPanelsTest::filesPageByButton()
{
    // 120 files in pages of 50 give 50, then 100, then 120 rows. The button is looked up again on
    // each round, since the footer may have been rebuilt by the page that just arrived.
    SyncFixture fx;
    filesSet(fx.backend(), 120, QStringLiteral("p1"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 700));
    QList<qint64> totals;
    auto *panel = new SessionFilesPanel(QStringLiteral("p1"), 0, [&totals](qint64 n) { totals << n; }, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    QCOMPARE(int(panel->items().size()), 50);
    for (int expected : {100, 120}) {
        CorvanaButton *more = filesButton(panel->footer(), QStringLiteral("加载更多"));
        QVERIFY(more);
        more->activate();
        // Both conditions are needed: the next press must not come while the panel still counts
        // the last page as loading.
        QVERIFY(waitUntil([&] { return int(panel->items().size()) == expected && !panel->isLoadingMore(); }));
    }
    // With 120 of 120 files listed there is no next page, so the footer is gone altogether rather
    // than disabled.
    QVERIFY(!panel->footer());
    QCOMPARE(requestedOffsets(fx.backend(), artifactsPath), (QList<int>{0, 50, 100}));
    // Three answers arrived but the total was reported once, because the later pages carried the
    // same 120.
    QCOMPARE(totals, QList<qint64>{120});
    QCOMPARE(QUrlQuery(fx.backend().requestsTo(artifactsPath).front().url).queryItemValue(QStringLiteral("limit")),
             QStringLiteral("50"));
}

void AssetPanelsTest::filesShiftedListResyncs_data()
{
    // Two new files in front push the old f48 and f49 to offset 50, so the next page repeats ids
    // that are already listed, and the total becomes 120 + 2 = 122. Dropping the last file gives
    // 119 and repeats nothing.
    QTest::addColumn<bool>("inserted"); // two new files in front, or one removed at the end
    QTest::addColumn<qint64>("total");
    QTest::newRow("two new files repeat ids") << true << qint64(122);
    QTest::newRow("total changed") << false << qint64(119);
}

// When the next page doesn't fit the rows already held, the panel starts over and reads as many
// pages as it would have had. Both ways of noticing this are covered: repeated ids and a changed
// total.
void AssetPanelsTest::filesShiftedListResyncs()
{
    QFETCH(bool, inserted);
    QFETCH(qint64, total);
    SyncFixture fx;
    auto set = filesSet(fx.backend(), 120, QStringLiteral("p1"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 700));
    QList<qint64> totals;
    auto *panel = new SessionFilesPanel(QStringLiteral("p1"), 0, [&totals](qint64 n) { totals << n; }, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    if (inserted) {
        // Each insert goes to the very front, so new2 ends up first and new1 second.
        set->insertFront(artifactOf(QStringLiteral("new1"), QStringLiteral("free_pdf"), QStringLiteral("rendered")), QStringLiteral("p1"));
        set->insertFront(artifactOf(QStringLiteral("new2"), QStringLiteral("free_pdf"), QStringLiteral("rendered")), QStringLiteral("p1"));
    } else {
        // The removed file is f119, far behind the page at offset 50, so the answer's total is the
        // only sign that the list changed.
        set->rows.removeLast();
    }
    // The future covers the restart too: when it is ready, the list has been read again and not
    // just the page that was asked for.
    auto more = panel->loadMore();
    QVERIFY(waitUntil([&] { return more.isReady(); }));
    // The first 0 is the opening load and the first 50 the page that didn't fit. The second pair
    // is the list read anew from the start.
    QCOMPARE(requestedOffsets(fx.backend(), artifactsPath), (QList<int>{0, 50, 0, 50}));
    QCOMPARE(int(panel->items().size()), 100);
    // 100 rows with 100 different ids prove that the rows were replaced; appending the shifted
    // page would have left f48 and f49 in twice.
    QCOMPARE(int(filesIds(panel).size()), 100);
    QCOMPARE(panel->total(), total);
    QCOMPARE(totals.last(), total);
    // new2 sits at offset 0, so it can be listed only if the first page was read again.
    if (inserted)
        QVERIFY(filesIds(panel).contains(QStringLiteral("new2")));
}

// Changing the partner while a next page is on its way must drop that page, or files of p1 would
// be appended to the list of p2.
void AssetPanelsTest::filesPartnerSwitchDropsNextPage()
{
    SyncFixture fx;
    auto set = filesSet(fx.backend(), 60, QStringLiteral("p1"));
    for (int i = 0; i < 3; ++i)
        set->add(artifactOf(QStringLiteral("b%1").arg(i), QStringLiteral("report_docx"), QStringLiteral("rendered")), QStringLiteral("p2"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 700));
    auto *panel = new SessionFilesPanel(QStringLiteral("p1"), 0, {}, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    // The delay is set just for the next page and cleared again before the partner changes, so the
    // answer for p2 overtakes the one for p1.
    set->delayMs = 150;
    auto more = panel->loadMore();
    // The flag is up as soon as loadMore() returns, without a turn of the event loop.
    QVERIFY(panel->isLoadingMore());
    set->delayMs = 0;
    panel->setInputs(QStringLiteral("p2"), 0);
    // The dropped page still has to complete its future. Waiting for it as well makes sure that
    // the late answer has been dealt with before the rows are compared.
    QVERIFY(waitUntil([&] { return more.isReady() && !panel->isLoading(); }));
    QTest::qWait(20);
    QCOMPARE(filesIds(panel), (QSet<QString>{QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("b2")}));
    QCOMPARE(panel->lastPartnerId(), std::optional<QString>(QStringLiteral("p2")));
    QVERIFY(!panel->isLoadingMore());
}

// Fault pinned: a fresh load took no generation and stamped the inputs current
// at its answer, so partner A's late files showed as B's and stayed.
void AssetPanelsTest::filesLateAnswerOfTheEarlierPartner()
{
    SyncFixture fx;
    // The prefix keeps the partners apart: pA owns a0 and a1, pB owns b0 alone. A single wrong id
    // or a total of 2 would show that the wrong answer won.
    auto set = filesSet(fx.backend(), 2, QStringLiteral("pA"), QStringLiteral("a"));
    set->add(artifactOf(QStringLiteral("b0"), QStringLiteral("report_docx"), QStringLiteral("rendered")), QStringLiteral("pB"));
    set->delayMs = 200;
    ThemedWindow host(AppThemeMode::dark, QSize(420, 700));
    QList<qint64> totals;
    auto *panel = new SessionFilesPanel(QStringLiteral("pA"), 0, [&totals](qint64 n) { totals << n; }, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    // Cleared only after the window is shown, so the request for pA carries the 200 ms and the one
    // for pB is answered first.
    set->delayMs = 0;
    panel->setInputs(QStringLiteral("pB"), 0);
    // A count of 2 proves that pA was really asked before the switch; without it the test could
    // pass with no late answer at all.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(artifactsPath) == 2 && !panel->isLoading(); }));
    QTest::qWait(300); // A's answer has come and gone
    QCOMPARE(filesIds(panel), QSet<QString>{QStringLiteral("b0")});
    QCOMPARE(panel->lastPartnerId(), std::optional<QString>(QStringLiteral("pB")));
    // Just the one file of pB was reported. The total of 2 for pA must not reach the callback even
    // for a moment, since the owner of the panel would show it.
    QCOMPARE(totals, QList<qint64>{1});
}

// A null partner id means no filter: the request leaves partner_id out instead of sending it
// empty, and the files of p1 are listed all the same.
void AssetPanelsTest::filesWithoutPartner()
{
    SyncFixture fx;
    filesSet(fx.backend(), 3, QStringLiteral("p1"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 700));
    auto *panel = new SessionFilesPanel(QString(), 0, {}, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    QVERIFY(!QUrlQuery(fx.backend().requestsTo(artifactsPath).front().url).hasQueryItem(QStringLiteral("partner_id")));
    QCOMPARE(int(panel->items().size()), 3);
    // A rebuild with the same inputs does not reload; a new counter does.
    panel->setInputs(QString(), 0);
    QCOMPARE(fx.backend().countTo(artifactsPath), 1);
    panel->setInputs(QString(), 1);
    // The counter is the owner's way to ask for a fresh load when the partner stays the same;
    // going from 0 to 1 sends the second request.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(artifactsPath) == 2 && !panel->isLoading(); }));
}

void AssetPanelsTest::filesActions_data()
{
    // html says whether the file carries the has_html flag, while preview says whether the eye
    // button is expected. They are separate columns because a free PDF gets the button without the
    // flag.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("enabled");
    // Failure blocks the download of the weekly report only. The sheet in the next row has failed
    // as well and still offers its Excel file, so the status alone doesn't decide.
    QTest::newRow("failed weekly") << "weekly_report" << "failed" << false << false
                                   << QStringLiteral("下载 PDF（该文件渲染失败，无法下载）") << false;
    QTest::newRow("failed sheet") << "report_sheet" << "failed" << false << false << QStringLiteral("下载 Excel") << true;
    QTest::newRow("word") << "report_docx" << "rendered" << false << false << QStringLiteral("下载 Word") << true;
    QTest::newRow("free pdf without html") << "free_pdf" << "rendered" << false << true << QStringLiteral("下载 PDF") << true;
    QTest::newRow("weekly with html") << "weekly_report" << "rendered" << true << true << QStringLiteral("下载 PDF") << true;
}

// Each row of the table lists a single file, x1, so the buttons found belong to that kind and
// status.
void AssetPanelsTest::filesActions()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QFETCH(bool, html);
    QFETCH(bool, preview);
    QFETCH(QString, tooltip);
    QFETCH(bool, enabled);
    SyncFixture fx;
    auto set = std::make_shared<PagedArtifacts>();
    set->add(artifactOf(QStringLiteral("x1"), kind, status, html ? QStringList{QStringLiteral("has_html")} : QStringList{}));
    routePagedArtifacts(fx.backend(), set);
    // The preview is answered with 404 on purpose. The test needs to see that the page was asked
    // for once and that the file is released again even though the preview failed.
    routeArtifactDownload(fx.backend(), QStringLiteral("x1"), QStringLiteral("html"), QByteArrayLiteral("<p>x</p>"), 404);
    ThemedWindow host(AppThemeMode::dark, QSize(420, 500));
    auto *panel = new SessionFilesPanel(QString(), 0, {}, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    QWidget *row = panel->body()->findChild<QWidget *>(QStringLiteral("sessionFile:x1"));
    QVERIFY(row);
    auto *download = row->findChild<IconButton *>(QStringLiteral("sessionFileDownload"));
    QCOMPARE(download->toolTip(), tooltip);
    QCOMPARE(download->isEnabled(), enabled);
    auto *eye = row->findChild<IconButton *>(QStringLiteral("sessionFilePreview"));
    // A file without a preview has no eye button in its row at all, so the lookup gives null
    // rather than a hidden or disabled button.
    QCOMPARE(eye != nullptr, preview);
    if (eye) {
        eye->activate();
        QVERIFY(waitUntil([&] { return fx.backend().countTo(artifactsPath + QStringLiteral("/x1/html")) == 1; }));
        // An id left in busyIds() would go on blocking the file's actions, so it has to be taken
        // out after a failure too.
        QVERIFY(waitUntil([panel] { return panel->busyIds().isEmpty(); }));
    }
}

// Deleting first lowers the count without waiting for the list, then loads the list again, and the
// server's number has the last word.
void AssetPanelsTest::filesDeleteCountsDownThenReloads()
{
    SyncFixture fx;
    filesSet(fx.backend(), 3, QStringLiteral("p1"));
    // The route accepts the delete but leaves the shared set alone. That makes the local guess, 2,
    // and the reloaded total, 3, differ, so both reports can be told apart.
    routeArtifactWrite(fx.backend(), "DELETE", QStringLiteral("f1"), {});
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    QList<qint64> totals;
    auto *panel = new SessionFilesPanel(QStringLiteral("p1"), 0, [&totals](qint64 n) { totals << n; }, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    panel->body()->findChild<QWidget *>(QStringLiteral("sessionFile:f1"))
        ->findChild<IconButton *>(QStringLiteral("sessionFileDelete"))->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    QCOMPARE(DialogRoute::topmost()->findChild<DialogFrame *>()->titleLabel()->text(), QStringLiteral("确认删除"));
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    // The third report comes from the reload, so waiting for it covers the confirmation, the
    // delete and the new list together.
    QVERIFY(waitUntil([&] { return totals.size() == 3; }));
    // One less at once, then what the server says (the fake keeps the file).
    QCOMPARE(totals, (QList<qint64>{3, 2, 3}));
    QCOMPARE(fx.backend().countTo(artifactsPath), 2);
}

// A file saves once while its save runs: the second press is refused, the
// file lands where the panel said.
void AssetPanelsTest::filesSaveHoldsTheFile()
{
    SyncFixture fx;
    filesSet(fx.backend(), 1, QStringLiteral("p1"));
    // The 150 ms keep the first save running while the second click arrives; with an instant
    // answer the file might already be free again.
    routeArtifactDownload(fx.backend(), QStringLiteral("f0"), QStringLiteral("excel"), QByteArrayLiteral("XLSX"), 200, 150);
    QTemporaryDir dir;
    QStringList asked;
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    auto *panel = new SessionFilesPanel(QStringLiteral("p1"), 0, {}, &host.window);
    // Stands in for the system's save dialog: it notes each name offered and answers with a path
    // in the temporary folder, so the number of names equals the number of times the user would
    // have been asked.
    panel->setSavePanel([&asked, &dir](QWidget *, const QString &name) {
        asked << name;
        ArtifactSavePanelAnswer answer;
        answer.path = dir.filePath(name);
        return answer;
    });
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    auto *download = panel->body()->findChild<QWidget *>(QStringLiteral("sessionFile:f0"))
                         ->findChild<IconButton *>(QStringLiteral("sessionFileDownload"));
    QVERIFY(download && download->isVisible());
    QTest::mouseClick(download, Qt::LeftButton, {}, download->rect().center());
    QTest::mouseClick(download, Qt::LeftButton, {}, download->rect().center());
    // The second click is refused before the save panel opens, not after it, so the user isn't
    // asked for a path that would then go unused.
    QCOMPARE(asked.size(), 1);
    // While the save runs the file's id is held here, and this is what turns the second press
    // away.
    QCOMPARE(panel->busyIds(), QSet<QString>{QStringLiteral("f0")});
    QVERIFY(waitUntil([panel] { return panel->busyIds().isEmpty(); }));
    // One request for two clicks. The kind report_sheet is fetched from the excel path.
    QCOMPARE(fx.backend().countTo(artifactsPath + QStringLiteral("/f0/excel")), 1);
    QFile saved(dir.filePath(asked.first()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArrayLiteral("XLSX"));
}

// A failed reload clears the rows it was meant to refresh and shows the error with a retry button,
// so old files can't be mistaken for the current list.
void AssetPanelsTest::filesFailedLoadReplacesRows()
{
    SyncFixture fx;
    filesSet(fx.backend(), 3, QStringLiteral("p1"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    auto *panel = new SessionFilesPanel(QStringLiteral("p1"), 0, {}, &host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    // The route changes only after the first load is done, so there are real rows on screen for
    // the failure to replace.
    routeArtifacts(fx.backend(), QByteArrayLiteral("{}"), 500);
    panel->setInputs(QStringLiteral("p1"), 1);
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    QVERIFY(panel->hasError());
    QVERIFY(!panel->body()->findChild<QWidget *>(QStringLiteral("sessionFile:f0")));
    QVERIFY(panel->body()->findChild<QWidget *>(QStringLiteral("sessionFilesError")));
    QVERIFY(filesButton(panel->body(), QStringLiteral("重试")));
    // The inputs of the failed load were not taken: the same rebuild tries again.
    QCOMPARE(panel->lastCounter(), 0);
}

// ---------------------------------------------------------------- memory panel

void AssetPanelsTest::memoryPanelSkipsUnreadable()
{
    SyncFixture fx;
    useLocalDataMode(false);
    // Three entries: m1 is complete, "bad" has a number as its key, and m2 has its value
    // overridden with null. Only the wrong type makes an entry unreadable; a null value is
    // allowed.
    routeMemoryList(fx.backend(), QStringLiteral("preferences"),
                    '[' + memoryJson(QStringLiteral("m1"), QStringLiteral("preference")) + ','
                        + QByteArrayLiteral(R"({"id":"bad","category":"preference","key":42})") + ','
                        + memoryJson(QStringLiteral("m2"), QStringLiteral("preference"), QStringLiteral(R"(,"value":null)")) + ']');
    routeProfile(fx.backend(), "GET", QByteArrayLiteral("{}"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    AgentMemoryPanel *panel = openMemoryPanel(host);
    QVERIFY(panel);
    // One bad entry costs that entry alone. The load still counts as a success and the two good
    // ones are listed in their order.
    QVERIFY(!panel->error());
    QCOMPARE(int(panel->memories().size()), 2);
    const auto rows = panel->body()->findChildren<MemoryPanelRow *>();
    QCOMPARE(rows.size(), 2);
    // A confidence of 0.875 is 87.5 percent and shows as 87, so the part after the point is cut
    // off and not rounded up.
    QCOMPARE(rows[0]->detail(), QStringLiteral("偏好 · 87%"));
    QCOMPARE(rows[1]->text(), QStringLiteral("km2")); // no value: the key
}

void AssetPanelsTest::memoryPanelNote_data()
{
    // The note depends on the count reaching the tab's limit, 100 for tab 0 and 200 for tab 2. One
    // below the limit means that the list is complete and no note is due; a full page may have
    // been cut.
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("note");
    QTest::newRow("100 preferences") << 0 << 100 << QStringLiteral("仅显示置信度最高 100 条");
    QTest::newRow("99 preferences") << 0 << 99 << QString();
    QTest::newRow("199 of all") << 2 << 199 << QString();
    QTest::newRow("200 of all") << 2 << 200 << QStringLiteral("仅显示置信度最高 200 条");
}

// The panel opens on tab 0 whichever tab the row tests, so the preferences have to be routed in
// each case, next to the list of all memories.
void AssetPanelsTest::memoryPanelNote()
{
    QFETCH(int, tab);
    QFETCH(int, count);
    QFETCH(QString, note);
    SyncFixture fx;
    useLocalDataMode(false);
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(count, QStringLiteral("preference")));
    routeMemoryList(fx.backend(), QStringLiteral("all"), memoryList(count, QStringLiteral("decision")));
    routeProfile(fx.backend(), "GET", QByteArrayLiteral("{}"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    AgentMemoryPanel *panel = openMemoryPanel(host);
    QVERIFY(panel);
    panel->selectTab(tab);
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    QCOMPARE(int(panel->memories().size()), count);
    auto *shown = panel->body()->findChild<StyledLabel *>(QStringLiteral("memoryTruncated"));
    // A missing label counts as an empty text, so the rows without a note pass only if the label
    // is absent or blank.
    QCOMPARE(shown ? shown->plainText() : QString(), note);
    const QString tail = tab == 0 ? QStringLiteral("/preferences") : QStringLiteral("/all");
    // The last request is checked, since the opening load may have gone to the same path. The
    // limit sent must be the one the note is judged by, or the note would appear at the wrong
    // count.
    QCOMPARE(QUrlQuery(fx.backend().requestsTo(memoryPath + tail).back().url).queryItemValue(QStringLiteral("limit")),
             QString::number(AgentMemoryPanel::tabLimit(tab)));
}

// In local mode the panel reads its rows and the profile from this device. The limits of the cloud
// tabs don't apply, so there is no truncation note.
void AssetPanelsTest::memoryPanelLocal()
{
    SyncFixture fx;
    useLocalDataMode(true);
    std::vector<LocalMemory> stored;
    // Even numbers are preferences and odd ones decisions, which makes 60 of each. The panel opens
    // on the preferences and so lists 60 of the 120.
    for (int i = 0; i < 120; ++i)
        stored.push_back(localOf(QStringLiteral("l%1").arg(i), i % 2 ? QStringLiteral("decision") : QStringLiteral("preference")));
    LocalMemoryStore::writeAll(stored);
    UserProfile profile;
    profile.displayName = QStringLiteral("王小明");
    // The memories and the profile are stored before the panel exists, because it reads them
    // during its first load.
    UserProfile::saveLocal(profile);
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    auto *panel = new AgentMemoryPanel(&host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    // The summary is waited for separately from the rows: the end of the list's load doesn't say
    // that the profile is shown.
    QVERIFY(waitUntil([panel] { return !panel->isLoading() && panel->summaryShown(); }));
    QCOMPARE(int(panel->memories().size()), 60);
    QVERIFY(!panel->truncatedAt());
    QVERIFY(!panel->body()->findChild<StyledLabel *>(QStringLiteral("memoryTruncated")));
    QCOMPARE(panel->summaryRow()->findChild<StyledLabel *>(QStringLiteral("memorySummaryText"))->plainText(),
             QStringLiteral("我的画像：王小明"));
    // Not a single request may go out in this mode, for the profile no more than for the list.
    QVERIFY(fx.backend().requests().isEmpty());
    // The mode isn't tied to any object of this test and would stay on after it. The cloud tests
    // of the panel and the page also set it themselves at their start.
    useLocalDataMode(false);
}

void AssetPanelsTest::memoryPanelFastTabSwitch()
{
    SyncFixture fx;
    useLocalDataMode(false);
    FakeReply slow = FakeReply::json(memoryList(3, QStringLiteral("preference")));
    slow.delayMs = 150;
    // The answers are told apart by their size: 1 entry for the opening load, 3 for the slow one
    // and 2 for the last. Decisions have 5, so the final count alone tells which answer won.
    fx.backend().routeSequence("GET", memoryPath + QStringLiteral("/preferences"),
                               {FakeReply::json(memoryList(1, QStringLiteral("preference"))), slow,
                                FakeReply::json(memoryList(2, QStringLiteral("preference")))});
    routeMemoryList(fx.backend(), QStringLiteral("decisions"), memoryList(5, QStringLiteral("decision")));
    routeProfile(fx.backend(), "GET", QByteArrayLiteral("{}"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    AgentMemoryPanel *panel = openMemoryPanel(host);
    QVERIFY(panel);
    // The four switches follow each other without waiting, so the requests overlap. Whatever order
    // the answers come in, only the one for the last switch may fill the list.
    panel->selectTab(1);
    panel->selectTab(0); // the slow answer, then dropped by the next
    panel->selectTab(1);
    panel->selectTab(0);
    QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
    // Longer than the 150 ms of the slow answer, so its 3 entries have arrived and would be
    // visible by now if they weren't dropped.
    QTest::qWait(200);
    QCOMPARE(panel->tab(), 0);
    QCOMPARE(int(panel->memories().size()), 2);
    QVERIFY(panel->chips()[0]->isChosen());
}

void AssetPanelsTest::memoryPanelDeleteRefills()
{
    SyncFixture fx;
    useLocalDataMode(false);
    // 100 entries fill the tab to its limit, so the server may hold more that were cut off.
    // Deleting one leaves a gap which only a new request can fill.
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(100, QStringLiteral("preference")));
    routeMemoryDelete(fx.backend(), QStringLiteral("p5"));
    routeProfile(fx.backend(), "GET", QByteArrayLiteral("{}"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    AgentMemoryPanel *panel = openMemoryPanel(host);
    QVERIFY(panel);
    auto deleting = panel->deleteMemory(QStringLiteral("p5"));
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return fx.backend().countTo(memoryPath + QStringLiteral("/p5")) == 1; }));
    // The row goes away before the refill answers, hence 99 for a short time. Afterwards the list
    // is back at 100, as the fake goes on listing p5.
    QVERIFY(waitUntil([&] { return int(panel->memories().size()) == 99; }));
    // The refill runs quietly behind the 99 rows; showing the loading state would make the list
    // flicker after each delete.
    QVERIFY(!panel->isLoading()); // no loading state for the refill
    QVERIFY(waitUntil([&] { return deleting.isReady(); }));
    QCOMPARE(fx.backend().countTo(memoryPath + QStringLiteral("/preferences")), 2);
    QCOMPARE(int(panel->memories().size()), 100); // the server still lists it
}

void AssetPanelsTest::memoryPanelDeleteDuringLoad()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(3, QStringLiteral("preference")));
    routeMemoryDelete(fx.backend(), QStringLiteral("p1"));
    routeProfile(fx.backend(), "GET", QByteArrayLiteral("{}"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    AgentMemoryPanel *panel = openMemoryPanel(host);
    QVERIFY(panel);
    // The slow reply is routed after the opening load, so only the reload below is held back by
    // 300 ms and is still running when the delete is confirmed.
    FakeReply slow = FakeReply::json(memoryList(3, QStringLiteral("preference")));
    slow.delayMs = 300;
    fx.backend().route("GET", memoryPath + QStringLiteral("/preferences"), slow);
    auto deleting = panel->deleteMemory(QStringLiteral("p1"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    // Started while the confirmation is open. This answer was asked for before the delete and may
    // still list p1, so it can't serve as the state after it and one more request has to follow.
    auto reloading = panel->load();
    QVERIFY(panel->isLoading());
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return deleting.isReady() && !panel->isLoading(); }));
    QCOMPARE(fx.backend().countTo(memoryPath + QStringLiteral("/preferences")), 3); // open, reload, after the delete
}

// A profile that couldn't be fetched hides the row, while one that was fetched but has no name
// invites the user to fill it in. A failed request must not look like an empty profile. Name and
// industry are joined with a middle dot.
void AssetPanelsTest::memoryPanelSummary_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text"); // empty: the row stays hidden
    QTest::newRow("not fetched") << 500 << QByteArrayLiteral("{}") << QString();
    QTest::newRow("nothing set") << 200 << QByteArrayLiteral(R"({"display_name":null})") << QStringLiteral("设置画像，让 AI 更懂你");
    QTest::newRow("name and industry") << 200 << QByteArrayLiteral(R"({"display_name":"王小明","industry":"制造业"})")
                                       << QStringLiteral("我的画像：王小明 · 制造业");
}

void AssetPanelsTest::memoryPanelSummary()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    SyncFixture fx;
    useLocalDataMode(false);
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), "[]");
    routeProfile(fx.backend(), "GET", body, status);
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    auto *panel = new AgentMemoryPanel(&host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return fx.backend().countTo(profilePath) == 1 && !panel->isLoading(); }));
    // The request has been seen but its answer may still be on the way. With status 500 the row
    // simply stays hidden, so there is no change to wait for and a short pause has to do.
    QTest::qWait(20);
    QCOMPARE(panel->summaryRow()->isVisible(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(panel->summaryRow()->findChild<StyledLabel *>(QStringLiteral("memorySummaryText"))->plainText(), text);
    // The list of memories is empty in all three rows, and its text appears whatever became of the
    // profile.
    QVERIFY(panelTexts(panel->body()).contains(QStringLiteral("暂无记忆")));
}

// The panel is destroyed between sending the delete and its failure. The pending work has to
// finish without touching the panel, and no message may turn up in a window the user has moved on
// from.
void AssetPanelsTest::memoryPanelClosedDuringDelete()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(2, QStringLiteral("preference")));
    FakeReply slow;
    slow.status = 500;
    slow.delayMs = 150;
    fx.backend().route("DELETE", memoryPath + QStringLiteral("/p0"), slow);
    routeProfile(fx.backend(), "GET", QByteArrayLiteral("{}"));
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    // A QPointer turns null when the panel is deleted, so nothing here is left holding a dangling
    // pointer.
    QPointer<AgentMemoryPanel> panel = new AgentMemoryPanel(&host.window);
    host.column->addWidget(panel);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !panel->isLoading(); }));
    auto deleting = panel->deleteMemory(QStringLiteral("p0"));
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    // The panel may go only once the request is out; the 150 ms of delay leave time to destroy it
    // before the answer.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(memoryPath + QStringLiteral("/p0")) == 1; }));
    delete panel.data();
    // The future completes although its panel is gone, so a caller that waits for it isn't left
    // hanging.
    QVERIFY(waitUntil([&] { return deleting.isReady(); }));
    QVERIFY(shownBanners(&host.window).isEmpty());
    QVERIFY(raisedToasts(&host.window).isEmpty());
}

// ---------------------------------------------------------------- memory page

void AssetPanelsTest::memoryExportPaths_data()
{
    // The ending is compared with case: "a.JSON" doesn't count as having it and becomes
    // "a.JSON.json", while "a.json" isn't extended a second time.
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("path");
    QTest::newRow("no extension") << "a" << "a.json";
    QTest::newRow("upper case") << "a.JSON" << "a.JSON.json";
    QTest::newRow("kept") << "a.json" << "a.json";
}

void AssetPanelsTest::memoryExportPaths()
{
    QFETCH(QString, picked);
    QFETCH(QString, path);
    QCOMPARE(memoryExportPath(picked), path);
    // Month, day, hour and minute are padded to two digits, so 7 March at 9:05 gives 20250307-0905
    // and the names sort by time.
    QCOMPARE(memoryExportFileName(QDateTime(QDate(2025, 3, 7), QTime(9, 5))), QStringLiteral("corvana-memories-20250307-0905.json"));
}

// The three groups are written in a fixed order with two spaces of indent, and an empty group
// stays in as an empty array. Only the start of the text is compared, up to the id, which leads
// the entry.
void AssetPanelsTest::memoryExportJson()
{
    MemoryExport exported;
    exported.entities.push_back(CloudMemory::fromJson(Json::parse(memoryJson(QStringLiteral("e1"), QStringLiteral("entity")).toStdString())));
    const QString text = memoryExportText(exported);
    QVERIFY2(text.startsWith(QStringLiteral("{\n  \"preferences\": [],\n  \"decisions\": [],\n  \"entities\": [\n    {\n      \"id\": \"e1\"")),
             qPrintable(text));
}

void AssetPanelsTest::memorySubtitles_data()
{
    // The subtitle joins key, source and day with middle dots and leaves out whatever is missing.
    // A key equal to the value is dropped since it would say the same thing twice, and an empty
    // time gives no day at all.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("key, source and day") << memoryJson(QStringLiteral("a"), QStringLiteral("preference"), QStringLiteral(R"(,"metadata_json":{"source":"agent_tool"})"))
                                         << QStringLiteral("ka · 对话记录 · 3/7");
    QTest::newRow("key equal to value") << QByteArrayLiteral(R"({"id":"b","category":"decision","key":"同","value":"同","metadata_json":{"source":"manual"},"created_at":""})")
                                        << QStringLiteral("手动");
    // A time that can't be read is shown as its first ten characters, and those are characters and
    // not bytes: 2025年3月7日上 is exactly ten. There is no source, and the empty key is left out.
    QTest::newRow("unparsable date") << QByteArrayLiteral(R"({"id":"c","category":"entity","key":"","value":"v","created_at":"2025年3月7日上午九点"})")
                                     << QStringLiteral("2025年3月7日上");
}

void AssetPanelsTest::memorySubtitles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, subtitle);
    QCOMPARE(memorySubtitle(CloudMemory::fromJson(Json::parse(json.toStdString()))), subtitle);
}

// In local mode the counts and the total come from the memories on this device.
void AssetPanelsTest::memoryPageLocalMode()
{
    SyncFixture fx;
    useLocalDataMode(true);
    // l3 has a category that none of the three lists covers, so it is left out of the counts and
    // of the total: 1 + 0 + 1 = 2, though three are stored.
    LocalMemoryStore::writeAll({localOf(QStringLiteral("l1"), QStringLiteral("preference")),
                                localOf(QStringLiteral("l2"), QStringLiteral("entity")),
                                localOf(QStringLiteral("l3"), QStringLiteral("other"))});
    ThemedWindow host(AppThemeMode::dark, QSize(900, 700));
    auto *page = new MemorySettings(&host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([page] { return !page->isLoading(); }));
    QCOMPARE(page->counts(), (std::vector<int>{1, 0, 1}));
    QCOMPARE(page->content()->findChild<StyledLabel *>(QStringLiteral("memoryTotal"))->plainText(), QStringLiteral("共 2 条"));
    QVERIFY(page->content()->findChild<QWidget *>(QStringLiteral("memoryCategoryEmpty")));
    QVERIFY(page->content()->findChild<LocalMemoriesCard *>());
    auto exporting = page->exportAll();
    // Refused at once: the future is ready without turning the event loop, and a banner gives the
    // reason instead of a dialog with an empty export.
    QVERIFY(exporting.isReady());
    QVERIFY(shownBanners(&host.window).join(u'\n').contains(QStringLiteral("离线模式暂不支持导出云端记忆")));
    QVERIFY(fx.backend().requests().isEmpty());
    useLocalDataMode(false);
}

void AssetPanelsTest::memoryPageCloudWithLocalLeftovers()
{
    SyncFixture fx;
    useLocalDataMode(false);
    std::vector<LocalMemory> stored;
    // 55 is more than the 50 rows the card shows, so the title must take its number from the store
    // and not from the rows.
    for (int i = 0; i < 55; ++i)
        stored.push_back(localOf(QStringLiteral("l%1").arg(i), QStringLiteral("preference")));
    LocalMemoryStore::writeAll(stored);
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(2, QStringLiteral("preference")));
    routeMemoryList(fx.backend(), QStringLiteral("decisions"), memoryList(1, QStringLiteral("decision")));
    // Entities have no route of their own here and are picked out of the full list. The preference
    // x in it must not be counted again, so the counts are 2, 1 and 1.
    routeMemoryList(fx.backend(), QStringLiteral("all"),
                    '[' + memoryJson(QStringLiteral("x"), QStringLiteral("preference")) + ','
                        + memoryJson(QStringLiteral("e1"), QStringLiteral("entity")) + ']');
    ThemedWindow host(AppThemeMode::dark, QSize(900, 700));
    auto *page = new MemorySettings(&host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([page] { return !page->isLoading(); }));
    QCOMPARE(page->counts(), (std::vector<int>{2, 1, 1}));
    QCOMPARE(page->content()->findChild<StyledLabel *>(QStringLiteral("memoryLocalExtra"))->plainText(),
             QStringLiteral("另有本机记忆 55 条（不上云，见下方卡片）"));
    auto *card = page->content()->findChild<LocalMemoriesCard *>();
    QVERIFY(card);
    QCOMPARE(card->rowCount(), 50);
    QCOMPARE(card->findChild<StyledLabel *>(QStringLiteral("localMemoriesTitle"))->plainText(), QStringLiteral("本机记忆 (55)"));
    QCOMPARE(page->content()->findChild<StyledLabel *>(QStringLiteral("memoryListTitle"))->plainText(), QStringLiteral("偏好列表 (2)"));
    // Category and timeline switches load nothing.
    const int requests = int(fx.backend().requests().size());
    page->setCategory(2);
    page->setTimeline(true);
    QCOMPARE(int(fx.backend().requests().size()), requests);
    QVERIFY(waitUntil([page] { return shownChild<MemoryTimeline>(page->content()) != nullptr; }));
}

void AssetPanelsTest::memoryPageTimeline()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Times are written in UTC as the server does, while the groups are named by day. One value of
    // now serves all entries, so today and today2 carry the same text.
    const auto at = [&now](int daysAgo) { return now.addDays(-daysAgo).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); };
    std::vector<CloudMemory> list;
    const auto add = [&list](const QString &id, const QString &created) {
        CloudMemory m;
        m.id = id;
        m.category = QStringLiteral("preference");
        m.value = id;
        m.createdAt = created;
        list.push_back(m);
    };
    // Added out of order on purpose, so the order of the groups must come from the timeline's own
    // sorting.
    add(QStringLiteral("old"), at(10));
    add(QStringLiteral("today"), at(0));
    add(QStringLiteral("bad"), QStringLiteral("不是日期"));
    add(QStringLiteral("yesterday"), at(1));
    add(QStringLiteral("today2"), at(0));
    MemoryTimeline timeline(list, {});
    // Each group becomes one text such as 昨天:yesterday, which checks the label and the members
    // together.
    QStringList labels;
    for (const auto &[label, ids] : timeline.groups())
        labels << label + QLatin1Char(':') + ids.join(u',');
    // "不是日期" sorts above the ISO texts (largest first) and stands alone.
    QCOMPARE(labels.first(), QStringLiteral("未知时间:bad"));
    // Both entries have the same time, so either order within the group is right.
    QVERIFY(labels.contains(QStringLiteral("今天:today,today2")) || labels.contains(QStringLiteral("今天:today2,today")));
    QVERIFY(labels.contains(QStringLiteral("昨天:yesterday")));
    // Unknown, today, yesterday and the day ten days back make four. A fifth would mean that
    // today's two entries were split.
    QCOMPARE(labels.size(), 4);
}

// The deletes run one after another on the same page, and the number of requests for the
// preferences shows which of them reloaded the cloud lists.
void AssetPanelsTest::memoryPageDeletes()
{
    SyncFixture fx;
    useLocalDataMode(false);
    LocalMemoryStore::writeAll({localOf(QStringLiteral("l1"), QStringLiteral("preference"))});
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(2, QStringLiteral("preference")));
    routeMemoryList(fx.backend(), QStringLiteral("decisions"), "[]");
    routeMemoryList(fx.backend(), QStringLiteral("all"), "[]");
    routeMemoryDelete(fx.backend(), QStringLiteral("p0"));
    ThemedWindow host(AppThemeMode::dark, QSize(900, 700));
    auto *page = new MemorySettings(&host.window);
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([page] { return !page->isLoading(); }));
    const QString prefs = memoryPath + QStringLiteral("/preferences");
    // A local delete reloads the local memories only.
    auto local = page->deleteLocalMemory(page->localMemories().front());
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return local.isReady(); }));
    QVERIFY(page->localMemories().empty());
    // The card for local memories goes away with its last entry instead of staying on with an
    // empty list.
    QVERIFY(!page->content()->findChild<LocalMemoriesCard *>());
    QCOMPARE(fx.backend().countTo(prefs), 1);
    // A second delete of it finds nothing.
    LocalMemory gone = localOf(QStringLiteral("l1"), QStringLiteral("preference"));
    // The confirmation is asked even though l1 is already gone. The store notices only when it
    // comes to deleting, and the user is told so rather than shown a success.
    auto again = page->deleteLocalMemory(gone);
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return again.isReady(); }));
    QVERIFY(raisedToasts(&host.window).contains(QStringLiteral("该条记忆已不存在")));
    // A cloud delete reloads the whole page.
    auto cloud = page->deleteCloudMemory(QStringLiteral("p0"));
    QVERIFY(pressDialogControl(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return cloud.isReady(); }));
    // One request from opening the page and one from the reload after the delete; the two local
    // deletes added none.
    QCOMPARE(fx.backend().countTo(prefs), 2);
    QVERIFY(raisedToasts(&host.window).contains(QStringLiteral("已删除")));
}

void AssetPanelsTest::memoryExportDialogSaves()
{
    QTemporaryDir dir;
    QString picked;
    // The text is captured by reference, so setting picked later changes what the chooser answers.
    // It starts out empty, which stands for a cancelled dialog. A request with another name filter
    // would be answered as cancelled too.
    setSaveFileChooser([&picked](QWidget *, const FilePickerRequest &request, const QString &) {
        return request.nameFilter == u"JSON (*.json)" ? picked : QString();
    });
    ThemedWindow host(AppThemeMode::dark, QSize(900, 700));
    QVERIFY(host.show());
    auto presenting = MemoryExportDialog::present(&host.window, QStringLiteral("{\n  \"preferences\": []\n}"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *dialog = DialogRoute::topmost()->findChild<MemoryExportDialog *>();
    QVERIFY(dialog);
    // A cancelled save panel: nothing written, no toast.
    auto cancelled = dialog->saveToFile();
    QVERIFY(cancelled.isReady());
    QVERIFY(raisedToasts(&host.window).isEmpty());
    QVERIFY(!dialog->isSaving());
    // The export replaces an earlier file whole.
    const QString target = dir.filePath(QStringLiteral("export.json"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is made far longer than the export. If the new text were written over it
        // without cutting the rest, a tail of x would remain and the comparison would fail.
        old.write(QByteArray(4096, 'x'));
    }
    // Picked without an ending, so saving also has to add .json to land on the target file.
    picked = dir.filePath(QStringLiteral("export"));
    auto saving = dialog->saveToFile();
    QVERIFY(waitUntil([&] { return saving.isReady(); }));
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), dialog->text());
    QVERIFY(raisedToasts(&host.window).contains(QStringLiteral("已保存")));
    QVERIFY(pressDialogControl(QStringLiteral("memoryExportClose")));
    // The future of present() belongs to the whole life of the dialog and is ready only after it
    // was closed.
    QVERIFY(waitUntil([&] { return presenting.isReady(); }));
    // The chooser outlives this function but refers to a local variable of it, so it has to be
    // removed before returning.
    setSaveFileChooser({});
}

void AssetPanelsTest::memoryExportDialogFailures()
{
    QTemporaryDir dir;
    // "taken" gets the ending .json and so names this folder. Opening it for writing fails on each
    // platform, with no need to change permissions.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.json"))); // a folder where the file would go
    const QString picked = dir.filePath(QStringLiteral("taken"));
    setSaveFileChooser([picked](QWidget *, const FilePickerRequest &, const QString &) { return picked; });
    ThemedWindow host(AppThemeMode::dark, QSize(900, 700));
    QVERIFY(host.show());
    // The last argument replaces the copying to the clipboard. Returning false makes it fail,
    // which a real clipboard can't be told to do.
    auto presenting = MemoryExportDialog::present(&host.window, QStringLiteral("{}"), [](const QString &) { return false; });
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *dialog = DialogRoute::topmost()->findChild<MemoryExportDialog *>();
    dialog->copyToClipboard();
    QVERIFY(raisedToasts(&host.window).contains(QStringLiteral("复制失败，请手动选中复制")));
    auto saving = dialog->saveToFile();
    QVERIFY(waitUntil([&] { return saving.isReady(); }));
    QVERIFY(raisedToasts(&host.window).contains(QStringLiteral("保存失败，请重试")));
    // A failed save must leave alone what was at the path before.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.json"))).isDir());
    QVERIFY(pressDialogControl(QStringLiteral("memoryExportClose")));
    QVERIFY(waitUntil([&] { return presenting.isReady(); }));
    setSaveFileChooser({});
}

void AssetPanelsTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Takes one picture for each view in each theme, after checking the states that the picture is
// meant to show. Every block has its own window, which is gone before the next one opens.
void AssetPanelsTest::pictures()
{
    QFETCH(bool, dark);
    const AppThemeMode mode = dark ? AppThemeMode::dark : AppThemeMode::light;
    // The theme is part of the file name, so the dark and the light run don't write over each
    // other.
    const QString suffix = paletteSuffix(dark) + QStringLiteral(".png");
    SyncFixture fx;
    useLocalDataMode(false);
    {
        auto set = std::make_shared<PagedArtifacts>();
        set->add(artifactOf(QStringLiteral("s1"), QStringLiteral("report_sheet"), QStringLiteral("rendered")));
        set->add(artifactOf(QStringLiteral("s2"), QStringLiteral("free_pdf"), QStringLiteral("rendered")));
        set->add(artifactOf(QStringLiteral("s3"), QStringLiteral("weekly_report"), QStringLiteral("failed")));
        // With the three files above this makes 63, more than one page of 50, so the picture
        // includes the footer for loading more.
        for (int i = 0; i < 60; ++i)
            set->add(artifactOf(QStringLiteral("n%1").arg(i), QStringLiteral("report_docx"), QStringLiteral("rendered")));
        routePagedArtifacts(fx.backend(), set);
        ThemedWindow host(mode, QSize(380, 640));
        auto *panel = new SessionFilesPanel(QString(), 0, {}, &host.window);
        host.column->addWidget(panel);
        QVERIFY(host.show());
        QVERIFY(waitUntil([panel] { return !panel->isLoading(); }));
        QVERIFY(panel->footer());
        auto *download = panel->body()->findChild<QWidget *>(QStringLiteral("sessionFile:s3"))
                             ->findChild<IconButton *>(QStringLiteral("sessionFileDownload"));
        QVERIFY(!download->isEnabled());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-session-files-") + suffix));
    }
    {
        routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(3, QStringLiteral("preference")));
        routeProfile(fx.backend(), "GET", QByteArrayLiteral(R"({"display_name":"王小明","industry":"制造业"})"));
        ThemedWindow host(mode, QSize(380, 520));
        auto *panel = new AgentMemoryPanel(&host.window);
        host.column->addWidget(panel);
        QVERIFY(host.show());
        QVERIFY(waitUntil([panel] { return !panel->isLoading() && panel->summaryShown(); }));
        // Only the chosen chip has the accent colour. The colours are read from the palette in
        // use, so the check holds in both themes.
        QCOMPARE(panel->chips()[0]->textColor(), AppPalette::of(panel).accent);
        QCOMPARE(panel->chips()[1]->textColor(), AppPalette::of(panel).textTertiary);
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-memory-panel-") + suffix));
    }
    {
        LocalMemoryStore::writeAll({localOf(QStringLiteral("l1"), QStringLiteral("decision")),
                                    localOf(QStringLiteral("l2"), QStringLiteral("entity"))});
        // Routing the same path again replaces the 3 preferences of the panel's block with 4 for
        // the page.
        routeMemoryList(fx.backend(), QStringLiteral("preferences"), memoryList(4, QStringLiteral("preference")));
        routeMemoryList(fx.backend(), QStringLiteral("decisions"), memoryList(2, QStringLiteral("decision")));
        routeMemoryList(fx.backend(), QStringLiteral("all"), memoryList(1, QStringLiteral("entity")));
        routeMemoryExport(fx.backend(), QByteArrayLiteral(R"({"preferences":[{"id":"p1","category":"preference","key":"语气","value":"正式","confidence":0.9}],"decisions":[],"entities":[]})"));
        ThemedWindow host(mode, QSize(900, 900));
        auto *page = new MemorySettings(&host.window);
        host.column->addWidget(page);
        QVERIFY(host.show());
        QVERIFY(waitUntil([page] { return !page->isLoading(); }));
        page->setTimeline(true);
        // The timeline and the card are waited for until they are really visible; a picture taken
        // earlier could miss them.
        QVERIFY(waitUntil([page] { return shownChild<MemoryTimeline>(page->content()) != nullptr; }));
        QVERIFY(waitUntil([page] { return shownChild<LocalMemoriesCard>(page->content()) != nullptr; }));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-memory-page-") + suffix));
        auto exporting = page->exportAll();
        // In cloud mode the export is fetched first and the dialog follows when the answer is in,
        // so it isn't there when exportAll() returns.
        QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<MemoryExportDialog *>(); }));
        auto *dialog = DialogRoute::topmost()->findChild<MemoryExportDialog *>();
        // The route sends the entry without spaces after the colons, so finding one here shows
        // that the text was laid out anew. The Chinese characters stay readable instead of being
        // escaped.
        QVERIFY(dialog->text().contains(QStringLiteral("\"value\": \"正式\"")));
        QVERIFY(dialog->isVisible());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("agent-assets-memory-export-") + suffix));
        QVERIFY(pressDialogControl(QStringLiteral("memoryExportClose")));
        // exportAll() stays pending while its dialog is open, so the dialog has to be closed
        // before this wait.
        QVERIFY(waitUntil([&] { return exporting.isReady(); }));
    }
}

} // namespace corvana::test

#include "moc_asset_panels_test.cpp"
