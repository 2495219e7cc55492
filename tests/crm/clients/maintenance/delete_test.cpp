/*
 * Drives client deletion end to end through the list page and, for a few cases, straight through
 * the repositories, against either a fake cloud backend or a local database. Page tests choose the
 * data mode first, seed clients, build the host window, then open a dialog, answer it and check
 * the banner, the selection and what the backend or the tables hold. Dialogs and results arrive
 * asynchronously, so steps are joined by waits rather than by direct return values. One fixture,
 * shared by the test functions through a file-level pointer, owns the backend and the local data
 * and is rebuilt around each run.
 */
#include "maintenance_test.h"

#include "app/crm/clients/list/client_delete.h"
#include "app/crm/clients/record/client_api.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/tinted_note.h"
#include "maintenance_host.h"
#include "tests/data/local_db/local_db_fixtures.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_maintenance_routes.h"
#include "tests/support/test_env.h"

#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace corvana::test {

namespace {

using T = LocalClientsTable;

// Pads to two digits, so 1 gives "c01" and 55 gives "c55". Up to 99 the text order of the ids is
// therefore also their number order.
QString cid(int i)
{
    return QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Numbers the clients from 1 and puts the id in the name, so client 2 is "客户c02", the name that
// the confirmation text is later compared with.
void addCloudClients(FakeClientMaintenance &fake, int count)
{
    for (int i = 1; i <= count; ++i)
        fake.addClient(cid(i), QStringLiteral("客户") + cid(i));
}

// Writes straight into the local table, setting only id, name and a fixed creation time, so a test
// does not depend on the current clock.
void addLocalClient(SyncFixture &fx, const QString &id, const QString &name)
{
    LocalClientsCompanion row;
    row.set(T::id, id).set(T::name, name).set(T::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

// Starts the row delete through the shell registry slot instead of calling the list's delete code
// by name. It does not wait for the outcome: the confirmation opens later and the caller has to
// wait for it.
void deleteFromRow(ClientListPage &page, const Client &client)
{
    const auto remove = ShellRegistry::instance().slot<AreaSlot::clientDelete>();
    QVERIFY(remove);
    remove(page, client);
}

// Joins the banners with newlines so that a test can search them all at once; with no banner
// showing the result is empty, which the cancel and batch tests rely on.
QString bannersOf(MaintenanceListHost &h)
{
    return shownBanners(&h.host.window).join(QLatin1Char('\n'));
}

// Flattens each outbox entry to type:id:operation, for example "client:k1:delete", so one string
// comparison covers all three columns.
QStringList outboxKeys(SyncFixture &fx)
{
    QStringList keys;
    for (const auto &e : fx.outbox())
        keys.append(e.get(LocalSyncOutboxTable::entityType) + QLatin1Char(':') + e.get(LocalSyncOutboxTable::entityId)
                    + QLatin1Char(':') + e.get(LocalSyncOutboxTable::op));
    return keys;
}

std::unique_ptr<SyncFixture> fixture;

} // namespace

// QTest calls this before each test function and again for each data row, so no row sees clients,
// requests or outbox entries left by another.
void ClientDeleteTest::init()
{
    fixture = std::make_unique<SyncFixture>();
}

// Dialogs left open by a failed check are closed before the fixture goes, while the backend and
// database they may still use exist.
void ClientDeleteTest::cleanup()
{
    closeAllDialogs();
    fixture.reset();
}

void ClientDeleteTest::rowDeleteConfirmsThenReloads()
{
    useLocalDataMode(false);
    FakeClientMaintenance fake(fixture->backend());
    addCloudClients(fake, 3);
    MaintenanceListHost h;
    QCOMPARE(h.page->rows().size(), std::size_t(3));
    QVERIFY(h.page->table()->isVisible());
    // Two rows are selected but only c02 is deleted, to show that a row delete takes just its own
    // id out of the selection and leaves c03 selected.
    h.page->setRowSelected(cid(2), true);
    h.page->setRowSelected(cid(3), true);
    deleteFromRow(*h.page, h.page->rows().at(1));
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QCOMPARE(dialogText(), QStringLiteral("确认删除\n确定要删除客户「客户c02」吗？旗下联系人、跟进记录等将一并移入回收站，保留 30 天。"));
    QVERIFY(h.settle([] { QVERIFY(pressInDialog(QStringLiteral("confirmButton"))); }));
    // The selection change serves as the signal that the delete has gone through; the bin, the
    // rows and the banner are read only after it.
    QVERIFY(waitUntil([&] { return !h.page->selection().contains(cid(2)); }));
    QCOMPARE(fake.binIds(), QStringList{cid(2)});
    QCOMPARE(h.page->rows().size(), std::size_t(2));
    QCOMPARE(h.page->selection(), QSet<QString>{cid(3)});
    QVERIFY(bannersOf(h).contains(QStringLiteral("客户已删除")));
}

// Crosses both ways of starting a delete with both ways of backing out. The second column is a
// button's object name, except for "escape", which stands for the key press.
void ClientDeleteTest::cancellingDeletesNothing_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("how");
    QTest::newRow("row, cancel") << false << QStringLiteral("cancelButton");
    QTest::newRow("row, Escape") << false << QStringLiteral("escape");
    QTest::newRow("batch, cancel") << true << QStringLiteral("cancelButton");
    QTest::newRow("batch, Escape") << true << QStringLiteral("escape");
}

void ClientDeleteTest::cancellingDeletesNothing()
{
    QFETCH(bool, batch);
    QFETCH(QString, how);
    useLocalDataMode(false);
    FakeClientMaintenance fake(fixture->backend());
    addCloudClients(fake, 2);
    MaintenanceListHost h;
    // Selected in both variants: the batch needs it as its input, while for the row delete it
    // shows that cancelling leaves an unrelated selection state alone.
    h.page->setRowSelected(cid(1), true);
    if (batch)
        h.page->batchDeleteButton()->activate();
    else
        deleteFromRow(*h.page, h.page->rows().front());
    QVERIFY(waitForDialogWith(QStringLiteral("cancelButton")));
    if (how == u"escape")
        QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
    else
        QVERIFY(pressInDialog(how));
    QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));
    // The absence of a request cannot be waited for, so this gives one sent late, after the dialog
    // has closed, time to show up before the count is compared with zero.
    QTest::qWait(50);
    QCOMPARE(fixture->backend().requestsTo(QStringLiteral("/api/v1/clients/") + cid(1)).size(), 0);
    QCOMPARE(fake.clientIds().size(), 2);
    QCOMPARE(h.page->selection(), QSet<QString>{cid(1)});
    QCOMPARE(bannersOf(h), QString());
}

// Each row gives the ids to delete, those the backend refuses, both expected texts and the
// selection size afterwards. A partial failure still clears the selection; only when every delete
// is refused does it stay, here at 2.
void ClientDeleteTest::batchOutcomes_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("confirmText");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<int>("selectionAfter");
    QTest::newRow("one selected") << QStringList{cid(1)} << QStringList{}
                                  << QStringLiteral("将删除选中的 1 家客户及其全部联系人和跟进记录。")
                                  << QStringLiteral("客户已删除") << 0;
    // With 60 clients and 50 on the page, c01 is visible while c55 and c56 are not, hence 3
    // clients of which 2 are elsewhere.
    QTest::newRow("two on another page")
        << QStringList{cid(1), cid(55), cid(56)} << QStringList{}
        << QStringLiteral("将删除选中的 3 家客户（其中 2 家不在当前页）及其全部联系人和跟进记录。")
        << QStringLiteral("已删除 3 家客户") << 0;
    // Five selected less two refused gives the "3 / 5" of the banner.
    QTest::newRow("second and fourth refused")
        << QStringList{cid(1), cid(2), cid(3), cid(4), cid(5)} << QStringList{cid(2), cid(4)}
        << QStringLiteral("将删除选中的 5 家客户及其全部联系人和跟进记录。")
        << QStringLiteral("已删除 3 / 5 家，其余删除失败，请刷新后重试") << 0;
    QTest::newRow("every delete refused")
        << QStringList{cid(1), cid(2)} << QStringList{cid(1), cid(2)}
        << QStringLiteral("将删除选中的 2 家客户及其全部联系人和跟进记录。") << QStringLiteral("操作失败") << 2;
}

void ClientDeleteTest::batchOutcomes()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, refused);
    QFETCH(QString, confirmText);
    QFETCH(QString, toast);
    QFETCH(int, selectionAfter);
    useLocalDataMode(false);
    FakeClientMaintenance fake(fixture->backend());
    addCloudClients(fake, 60);
    // Refusals have to be registered before the batch starts, as each id is requested only once.
    for (const QString &id : refused)
        fake.refuseDelete(id, 500);
    MaintenanceListHost h;
    QCOMPARE(h.page->rows().size(), std::size_t(50));
    // Selection goes by id, not by loaded row, so c55 can be selected while page one is showing.
    for (const QString &id : selected)
        h.page->setRowSelected(id, true);
    QVERIFY(h.page->batchDeleteButton()->isActive());
    h.page->batchDeleteButton()->activate();
    QVERIFY(waitForDialogWith(QStringLiteral("confirmBatchNote")));
    QCOMPARE(qobject_cast<StyledLabel *>(DialogRoute::topmost()->findChild<QLabel *>(QStringLiteral("confirmBatchText")))->plainText(),
             confirmText);
    QCOMPARE(DialogRoute::topmost()->findChild<TintedNote *>()->text(),
             QStringLiteral("删除后可在客户回收站恢复，30 天后自动清除。"));
    QCOMPARE(DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("confirmButton"))->label(),
             QStringLiteral("删除 %1 家客户").arg(selected.size()));
    // The progress is read while it shows: each value it took.
    QList<int> seen;
    // A zero interval makes the timer fire on every turn of the event loop, so short-lived counts
    // can be caught. It is started before the button press, and a value is stored only when it
    // differs from the last one.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&seen] {
        if (BatchDeleteProgress *p = BatchDeleteProgress::current(); p && (seen.isEmpty() || seen.back() != p->processed()))
            seen.append(p->processed());
    });
    watch.start(0);
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return !bannersOf(h).isEmpty(); }));
    watch.stop();
    // By the time the banner shows, the progress dialog must already be gone, so the two never
    // overlap for the user.
    QVERIFY(!BatchDeleteProgress::current());
    QVERIFY(!DialogRoute::topmost());
    // The count covers processed ids, not successful ones: with 2 of 5 refused it still ends at 5.
    // In the message, value() returns 0 for index -1, so an empty list is reported rather than
    // read out of range.
    QVERIFY2(!seen.isEmpty() && seen.back() == selected.size(), qPrintable(QString::number(seen.value(seen.size() - 1))));
    QVERIFY2(bannersOf(h).contains(toast), qPrintable(bannersOf(h)));
    QCOMPARE(h.page->selection().size(), selectionAfter);
    // The bin should hold the selected ids less the refused ones, such as c01, c03 and c05. Both
    // lists are sorted because the order of the bin is not part of the check.
    QStringList deleted = selected;
    for (const QString &id : refused)
        deleted.removeAll(id);
    std::sort(deleted.begin(), deleted.end());
    QStringList inBin = fake.binIds();
    std::sort(inBin.begin(), inBin.end());
    QCOMPARE(inBin, deleted);
    // One request per id, refused ones included, none retried.
    for (const QString &id : selected)
        QCOMPARE(fixture->backend().requestsTo(QStringLiteral("/api/v1/clients/") + id).size(), 1);
    // The page total follows the successes alone: 57 after three deletes, still 60 when all were
    // refused.
    QCOMPARE(h.page->total(), qint64(60 - deleted.size()));
}

// Local data has no recycle bin, so both dialogs must say the delete is final. The row dialog is
// cancelled first to keep k1 for the batch dialog, whose confirmation then really removes it.
void ClientDeleteTest::localTextsSayItCannotBeUndone()
{
    useLocalDataMode(true);
    addLocalClient(*fixture, QStringLiteral("k1"), QStringLiteral("甲"));
    MaintenanceListHost h;
    QCOMPARE(h.page->rows().size(), std::size_t(1));
    deleteFromRow(*h.page, h.page->rows().front());
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QVERIFY(dialogText().endsWith(QStringLiteral("确定要删除客户「甲」吗？旗下联系人、跟进记录等将一并删除，且不可恢复。")));
    QVERIFY(pressInDialog(QStringLiteral("cancelButton")));
    QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));
    h.page->setRowSelected(QStringLiteral("k1"), true);
    h.page->batchDeleteButton()->activate();
    QVERIFY(waitForDialogWith(QStringLiteral("confirmBatchNote")));
    QCOMPARE(DialogRoute::topmost()->findChild<TintedNote *>()->text(), QStringLiteral("删除后不可恢复。"));
    QVERIFY(h.settle([] { QVERIFY(pressInDialog(QStringLiteral("confirmButton"))); }));
    QVERIFY(waitUntil([&] { return bannersOf(h).contains(QStringLiteral("客户已删除")); }));
    QVERIFY(h.page->rows().empty());
    QVERIFY(fixture->rows(T::def).empty());
}

// Calls the repository without any page. An id that does not exist answers false in its own
// position and counts as progress, yet neither stops the others nor leaves an outbox entry.
void ClientDeleteTest::localBatchFailsOnlyTheMissingId()
{
    addLocalClient(*fixture, QStringLiteral("k1"), QStringLiteral("甲"));
    addLocalClient(*fixture, QStringLiteral("k2"), QStringLiteral("乙"));
    QStringList vectors;
    // Replaces the vector removal with a recorder that adds one string per call, so the number of
    // entries shows how often it ran.
    ShellRegistry::instance().setSlot<AreaSlot::recordVectorRemoval>([&vectors](std::shared_ptr<LocalDatabase>, QStringList ids, QStringList) -> QCoro::Task<> {
        vectors.append(ids.join(QLatin1Char(',')));
        co_return;
    });
    LocalClientRepo repo(fixture->db());
    QList<int> progress;
    const std::vector<bool> answers =
        runTaskValue(repo.removeMany({QStringLiteral("k1"), QStringLiteral("gone"), QStringLiteral("k2")},
                                     [&progress](int n) { progress.append(n); }));
    // Cleared before the first check, because a failing check returns at once and would leave the
    // registry holding a lambda that refers to a destroyed local list.
    ShellRegistry::instance().setSlot<AreaSlot::recordVectorRemoval>({});
    QCOMPARE(answers, (std::vector<bool>{true, false, true}));
    // Progress calls may still be pending when the task has returned its answers, so their number
    // is waited for before the order is compared.
    QVERIFY(waitUntil([&] { return progress.size() == 3; }));
    QCOMPARE(progress, (QList<int>{1, 2, 3}));
    QVERIFY(fixture->rows(T::def).empty());
    const QStringList keys = outboxKeys(*fixture);
    QVERIFY(keys.contains(QStringLiteral("client:k1:delete")));
    QVERIFY(keys.contains(QStringLiteral("client:k2:delete")));
    QVERIFY(!keys.join(QLatin1Char(' ')).contains(QStringLiteral("gone")));
    // The clean-up after the commit ran once for the batch.
    QCOMPARE(vectors, QStringList{QStringLiteral("client_k1,client_k2")});
}

// A delete and its outbox entry must succeed or fail together; otherwise a client would vanish
// locally without the deletion ever being queued for sync.
void ClientDeleteTest::localOutboxFailureKeepsEveryRow()
{
    addLocalClient(*fixture, QStringLiteral("k1"), QStringLiteral("甲"));
    addLocalClient(*fixture, QStringLiteral("k2"), QStringLiteral("乙"));
    {
        // The trigger is stored in the database file, so the repository's own connection meets it
        // too, and each insert into the outbox aborts. The inner block ends the raw connection's
        // life before the repository starts.
        RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
        QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER full_outbox BEFORE INSERT ON local_sync_outbox "
                                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    LocalClientRepo repo(fixture->db());
    const std::vector<bool> answers = runTaskValue(repo.removeMany({QStringLiteral("k1"), QStringLiteral("k2")}));
    QCOMPARE(answers, (std::vector<bool>{false, false}));
    QCOMPARE(fixture->rows(T::def).size(), std::size_t(2));
    QVERIFY(fixture->outbox().empty());
}

// With 51 clients, page two holds a single row. Deleting it leaves that page empty, and the list
// must go back to page one with its 50 rows.
void ClientDeleteTest::emptiedLastPageFallsBackToPageOne()
{
    useLocalDataMode(false);
    FakeClientMaintenance fake(fixture->backend());
    addCloudClients(fake, 51);
    MaintenanceListHost h;
    QVERIFY(h.settle([&] {
        auto going = h.page->load(2);
        Q_UNUSED(going);
    }));
    QCOMPARE(h.page->rows().size(), std::size_t(1));
    deleteFromRow(*h.page, h.page->rows().front());
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    // All three conditions are needed: the page number alone could already be 1 while the rows are
    // still loading.
    QVERIFY(waitUntil([&] { return h.page->page() == 1 && !h.page->isLoading() && h.page->rows().size() == 50; }));
    QCOMPARE(h.page->total(), qint64(50));
}

// The progress callback reports a tenant switch after the first id. That one keeps its success,
// while the remaining ids answer false without a request, so no delete meant for one tenant is
// sent under another.
void ClientDeleteTest::tenantSwitchFailsTheRestUnsent()
{
    useLocalDataMode(false);
    FakeClientMaintenance fake(fixture->backend());
    addCloudClients(fake, 3);
    ApiClientRepo repo;
    const std::vector<bool> answers = runTaskValue(repo.removeMany({cid(1), cid(2), cid(3)}, [](int processed) {
        if (processed == 1)
            TenantScope::noteTenantSwitch();
    }));
    QCOMPARE(answers, (std::vector<bool>{true, false, false}));
    QCOMPARE(fake.binIds(), QStringList{cid(1)});
    QCOMPARE(fixture->backend().requestsTo(QStringLiteral("/api/v1/clients/") + cid(2)).size(), 0);
}

void ClientDeleteTest::confirmationShowsItsWholeText()
{
    // A message that just fills its last line made the scroll bar show,
    // the narrower text took one line more and that line was cut off.
    useLocalDataMode(false);
    MaintenanceListHost h;
    // Growing the name one character at a time moves the line break through the message, so some
    // length hits the case where the last line is exactly full.
    for (int length = 1; length <= 24; ++length) {
        Client client;
        client.id = cid(1);
        client.name = QString(length, QChar(u'澜'));
        auto asking = DeleteHelper::confirmDelete(h.page, client);
        QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
        auto *scroll = DialogRoute::topmost()->findChild<DialogFrame *>()->findChild<QScrollArea *>();
        // Lets the layout settle first; a scroll bar maximum of 0 then means the whole text fits
        // with nothing to scroll to.
        QTest::qWait(10);
        QVERIFY2(scroll->verticalScrollBar()->maximum() == 0, qPrintable(QString::number(length)));
        QVERIFY(pressInDialog(QStringLiteral("cancelButton")));
        // Each pass runs its question to the end, where cancelling yields false, and waits for the
        // dialog to close, so the next pass cannot find the old one.
        QVERIFY(!runTaskValue(std::move(asking)));
        QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));
    }
}

// Walks through the three dialogs in each palette, checking the theme colours of the batch dialog
// and saving pictures. Host and fake backend are rebuilt per pass, and both confirmations are
// cancelled, so the three clients remain.
void ClientDeleteTest::dialogsInBothPalettes()
{
    for (const bool dark : {true, false}) {
        useLocalDataMode(false);
        FakeClientMaintenance fake(fixture->backend());
        addCloudClients(fake, 3);
        MaintenanceListHost h(dark);
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        deleteFromRow(*h.page, h.page->rows().front());
        QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_delete_confirm_%1.png").arg(paletteSuffix(dark))));
        QVERIFY(pressInDialog(QStringLiteral("cancelButton")));
        QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));

        h.page->setRowSelected(cid(1), true);
        h.page->setRowSelected(cid(2), true);
        h.page->batchDeleteButton()->activate();
        QVERIFY(waitForDialogWith(QStringLiteral("confirmBatchNote")));
        auto *confirm = DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("confirmButton"));
        QVERIFY(confirm->isVisible() && confirm->isActive());
        // The button's fill is the palette's danger colour at 12 percent opacity, so the expected
        // value changes with the theme.
        QCOMPARE(confirm->targetFill(), withAlpha(palette.danger, 0.12));
        auto *note = DialogRoute::topmost()->findChild<TintedNote *>();
        QVERIFY(note->isVisible());
        QCOMPARE(note->tint(), palette.info);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_batch_delete_confirm_%1.png").arg(paletteSuffix(dark))));
        QVERIFY(pressInDialog(QStringLiteral("cancelButton")));
        QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));

        // The progress dialog is driven by hand with no batch behind it, which holds it still at 2
        // of 5 long enough for the checks and the picture.
        BatchDeleteProgress progress(h.page, 5);
        progress.setProcessed(2);
        QVERIFY(waitForDialogWith(QStringLiteral("batchDeleteProgressText")));
        QCOMPARE(progress.text(), QStringLiteral("正在删除 2 / 5 家..."));
        // Nothing but the batch closes it.
        QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
        QVERIFY(progress.isOpen());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_batch_delete_progress_%1.png").arg(paletteSuffix(dark))));
        // Closing is itself a task, so it is run to its end before checking that no dialog is left
        // for the next palette.
        QVERIFY(runTask(progress.close()));
        QVERIFY(!DialogRoute::topmost());
    }
}

} // namespace corvana::test
