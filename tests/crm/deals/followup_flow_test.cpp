/*
 * Drives the follow-up editor from opening to the end of its save, and checks what reaches the
 * database, the attachment store, the banners and the page's callbacks. init() builds a fixture
 * and a temporary directory that the free helpers read through file-level pointers, and cleanup()
 * drops them again. PageHost plays the page: it gives the flow a context whose callbacks count or
 * record, and a RecordingRemote in place of cloud attachments. A test talks to the faked backend
 * unless it calls localMode() before touching a repository. Several tests delete the page or
 * switch the tenant right after save(), so the order of those lines is what they test.
 */
#include "deal_panel_test.h"

#include "app/core/feature_flags.h"
#include "app/crm/contacts/followups/followup_attach_local.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/panel/followup_editor_flow.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/sync_change_applier.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_deal_routes.h"
#include "tests/support/fake_followup_pages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace corvana::test {

namespace {

using F = LocalFollowupsTable;

// Null outside a test: init() fills both pointers and cleanup() releases them, so the helpers
// below may run only in between.
std::unique_ptr<SyncFixture> fixture;
std::unique_ptr<QTemporaryDir> files;

// Returns the full paths in the order of the names, which the upload order checks rely on. For
// "a.pdf" it writes "content of a.pdf" into the temporary directory.
QStringList makeFiles(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        const QString path = files->filePath(name);
        QFile f(path);
        // f closes when it leaves the loop body, so the content is on disk before a test hands the
        // path to an editor.
        if (f.open(QIODevice::WriteOnly))
            f.write("content of " + name.toUtf8());
        out.append(path);
    }
    return out;
}

// Call it before the first repository use of a test. The singletons are dropped before the flag
// changes, so that a repository built earlier is not carried over into local mode. cleanup()
// resets the flag.
void localMode()
{
    resetRepositorySingletons();
    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
}

// The company is fixed to k1, the client that init() stores. The deal is just a value for the
// editor's context; nothing is written to the database, so its name or stage may differ from the
// stored row.
Project deal(const QString &id, const QString &stage, const QString &name)
{
    Project p;
    p.id = id;
    p.companyId = QStringLiteral("k1");
    p.name = name;
    p.salesStage = stage;
    return p;
}

// Uploads and removals as the backend would take them; the failing names answer none.
class RecordingRemote : public RemoteFollowupAttachments
{
public:
    // The call is noted before the failure check, so a failing file still counts in uploads. An
    // entry reads "c1:a.pdf": the follow-up's id and the file name after the last slash. The
    // answered id comes from the list's size, so the second call gets "up2" even if the first one
    // failed.
    QCoro::Task<std::optional<FollowupAttachment>> upload(QString followupId, QString filePath) override
    {
        uploads.append(followupId + QLatin1Char(':') + filePath.section(QLatin1Char('/'), -1));
        if (failing.contains(filePath.section(QLatin1Char('/'), -1)))
            co_return std::nullopt;
        FollowupAttachment a;
        a.id = QStringLiteral("up") + QString::number(uploads.size());
        a.originalFilename = filePath.section(QLatin1Char('/'), -1);
        co_return a;
    }
    QCoro::Task<bool> remove(QString followupId, QString attachmentId) override
    {
        removals.append(followupId + QLatin1Char(':') + attachmentId);
        co_return true;
    }
    QStringList uploads;
    QStringList removals;
    // File names without their directory, to be set before the save that should meet them.
    QStringList failing;
};

// A shown client page the editor opens over.
struct PageHost
{
    // The page is a child of the host window, so the window deletes it unless a test does so
    // first. QPointer turns null in that case, which makes an early delete harmless to the host.
    PageHost()
        : host(AppThemeMode::light, QSize(800, 800))
        , page(new QWidget(&host.window))
    {
        host.column->addWidget(page);
        (void)host.show();
    }
    // The callbacks capture this, so the PageHost must outlive a flow that may still call them.
    // The remote is shared with the flow, which lets a test read the uploads after the page is
    // gone.
    FollowupEditorContext context(std::vector<Project> deals)
    {
        FollowupEditorContext c;
        c.page = page;
        c.companyId = QStringLiteral("k1");
        c.deals = std::move(deals);
        c.afterSave = [this] { ++afterSaves; };
        c.refreshView = [this] { ++refreshes; };
        // Recorded as "p1|年度采购"; a missing name leaves nothing after the bar.
        c.onWon = [this](QString id, std::optional<QString> name) { won.append(id + QLatin1Char('|') + name.value_or(QString())); };
        c.remote = remote;
        // Answers with picks as they stand at the moment of picking, whatever kind is asked for,
        // so picks must be filled before pickAttachments() runs.
        c.picker = [this](QWidget *, FollowupAttachmentKind, const QStringList &) { return picks; };
        return c;
    }
    // The dialog may appear only after the event loop has run. If it does not come in time the
    // result is null, which callers check before using it.
    FollowupEditorDialog *waitForDialog(const std::shared_ptr<FollowupEditorFlow> &flow)
    {
        (void)waitUntil([&] { return flow->dialog() != nullptr; });
        return flow->dialog();
    }
    // An add editor for p1 with the picked files and a text long enough to save.
    FollowupEditorDialog *startAdd(std::vector<Project> deals = {})
    {
        // No record to edit makes this an add, and p1 is the deal it starts on. The flow is kept
        // in the member, so a test that waits for the flow to die must reset h.flow first.
        flow = openFollowupEditor(context(std::move(deals)), std::nullopt, QStringLiteral("p1"));
        FollowupEditorDialog *dialog = waitForDialog(flow);
        if (dialog) {
            dialog->pickAttachments(FollowupAttachmentKind::document);
            dialog->setText(QStringLiteral("电话沟通了报价和交付时间"));
        }
        return dialog;
    }
    std::shared_ptr<FollowupEditorFlow> flow;
    // Declared before page, because members are built in this order and the page needs host.window
    // as its parent.
    ThemedWindow host;
    QPointer<QWidget> page;
    std::shared_ptr<RecordingRemote> remote = std::make_shared<RecordingRemote>();
    QStringList picks;
    QStringList won;
    int afterSaves = 0;
    int refreshes = 0;
};

// A follow-up already stored for deal p1.
std::optional<Followup> storedFollowup(const std::optional<QString> &stage = std::nullopt)
{
    // Goes through followupRepository(), so localMode() must have run for the row to land in the
    // fixture's database. Without a stage the request leaves that field unset.
    FollowupCreateRequest request;
    request.companyId = QStringLiteral("k1");
    request.projectId = QStringLiteral("p1");
    request.salesStage = stage;
    request.summary = QStringLiteral("第一次沟通");
    return runTaskValue(followupRepository()->create(request));
}

std::vector<LocalFollowup> storedFollowups()
{
    std::vector<LocalFollowup> out;
    for (const auto &raw : fixture->rows(F::def))
        out.emplace_back(raw);
    return out;
}

// Opens a store of its own on the fixture's database, so it reports what was stored and not what
// an editor still holds in memory.
QStringList storedNames(const QString &followupId)
{
    FollowupAttachLocal store(fixture->db());
    QStringList out;
    for (const auto &a : runTaskValue(store.attachmentsOf(followupId)))
        out.append(a.originalFilename);
    return out;
}

// Answers the create request with a record for k1 and p1 under the given id. A delay keeps the
// reply back long enough for the test to act while the save is pending; 0 answers without one.
// Attachments do not pass through this route, they go to RecordingRemote.
void routeCreated(const QString &id, int delayMs, const QString &stage = QStringLiteral("negotiating"))
{
    Json body = FollowupPageServer::followup(id, QStringLiteral("k1"), QStringLiteral("p1"), 0);
    body["sales_stage"] = json::toStd(stage);
    FakeReply reply = FakeReply::json(json::dumpBytes(body));
    reply.delayMs = delayMs;
    fixture->backend().route("POST", QStringLiteral("/api/v1/followups"), reply);
}

} // namespace

void FollowupFlowTest::init()
{
    motion::setAnimationsEnabled(false);
    // The attachment cache outlives a single store object, so it is emptied here; entries of the
    // previous test's database would otherwise show up in this one.
    FollowupAttachLocal::dropCache();
    fixture = std::make_unique<SyncFixture>();
    files = std::make_unique<QTemporaryDir>();
    // The client already names p1 as its default deal, and the next line adds that deal at the
    // negotiating stage.
    addClient(*fixture, QStringLiteral("k1"), QStringLiteral("p1"));
    addProject(*fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("默认商机"), QStringLiteral("negotiating"));
}

void FollowupFlowTest::cleanup()
{
    // Ends the open dialogs from the top down while the fixture still exists, since a dialog or
    // its flow may reach for the database as it closes. The loop relies on finish() taking the
    // route off the top.
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(DialogRoute::gone);
    files.reset();
    fixture.reset();
    FeatureFlags::resetAll();
    // Repositories made during the test must not serve the next one, which has a new database.
    resetRepositorySingletons();
}

// A save that has started must finish without its page: the text, the removed file and the added
// file all have to arrive, but no banner or callback may follow.
void FollowupFlowTest::closedPageLocalSaveFinishes()
{
    localMode();
    const auto existing = storedFollowup();
    QVERIFY(existing);
    FollowupAttachLocal store(fixture->db());
    const QStringList old = makeFiles({QStringLiteral("旧报价.pdf"), QStringLiteral("旧合同.docx")});
    for (const QString &path : old)
        QVERIFY(runTaskValue(store.saveFile(existing->id, path)));
    // The store gives out the attachment ids, so they are read back here to find the one to
    // remove.
    const auto stored = runTaskValue(store.attachmentsOf(existing->id));

    PageHost h;
    h.picks = makeFiles({QStringLiteral("新方案.pdf")});
    // The flow reads the attachments from the store, not from the record it was given.
    Followup shown = *existing;
    shown.attachments.clear();
    auto flow = openFollowupEditor(h.context({deal(QStringLiteral("p1"), QStringLiteral("negotiating"), QStringLiteral("默认商机"))}),
                                   shown, std::nullopt);
    FollowupEditorDialog *dialog = h.waitForDialog(flow);
    QVERIFY(dialog);
    // Two stored files out of a limit of five, although the record passed in lists none.
    QCOMPARE(dialog->attachmentCountText(), QStringLiteral("2/5"));
    const auto oldQuote = std::find_if(stored.begin(), stored.end(),
                                       [](const FollowupAttachment &a) { return a.originalFilename == u"旧报价.pdf"; });
    QVERIFY(oldQuote != stored.end());
    dialog->removeKeptAttachment(oldQuote->id);
    dialog->pickAttachments(FollowupAttachmentKind::document);
    dialog->setText(QStringLiteral("第二次沟通，补充了方案"));
    // The test gives up its own reference and keeps a weak one, so alive expires when the flow
    // lets go of itself. That marks the end of the save, as there is no page left to report it.
    std::weak_ptr<FollowupEditorFlow> alive = flow;
    flow.reset();
    dialog->save();
    delete h.page; // the page closes before the save has written anything
    QVERIFY(waitUntil([&] { return alive.expired(); }));
    QStringList names = storedNames(existing->id);
    // Sorted because the check is about which files remain, not their order. Of two old files one
    // was removed and one new one added, which leaves two.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("新方案.pdf"), QStringLiteral("旧合同.docx")}));
    const auto rows = storedFollowups();
    // Still one row: the edit changed the stored record and did not add a second.
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows.front().get(F::summary), std::optional<QString>(QStringLiteral("第二次沟通，补充了方案")));
    QVERIFY(shownBanners(&h.host.window).isEmpty());
    // Neither counter goes below 0, so a sum of 0 means that both callbacks stayed silent.
    QCOMPARE(h.afterSaves + h.refreshes, 0);
}

// The reply takes 150 ms, so the page is gone before the backend has named the record. The uploads
// need that id and therefore come afterwards. The host still holds the flow here, so the test
// waits for the uploads and not for the flow to expire.
void FollowupFlowTest::closedPageCloudSaveFinishes()
{
    routeCreated(QStringLiteral("c1"), 150);
    PageHost h;
    h.picks = makeFiles({QStringLiteral("a.pdf"), QStringLiteral("b.png")});
    FollowupEditorDialog *dialog = h.startAdd({deal(QStringLiteral("p1"), QStringLiteral("negotiating"), QStringLiteral("默认商机"))});
    QVERIFY(dialog && !dialog->isEdit());
    dialog->save();
    delete h.page;
    QVERIFY(waitUntil([&] { return h.remote->uploads.size() == 2; }));
    QCOMPARE(h.remote->uploads, (QStringList{QStringLiteral("c1:a.pdf"), QStringLiteral("c1:b.png")}));
    const auto body = *json::parse(fixture->backend().requestsTo(QStringLiteral("/api/v1/followups")).last().body);
    // The test picks no stage; the value sent is the stage the deal already has.
    QCOMPARE(body["sales_stage"].get<std::string>(), std::string("negotiating"));
    QCOMPARE(body["project_id"].get<std::string>(), std::string("p1"));
    // Gives a late banner time to appear, since the check below would pass too early right after
    // the last upload.
    QTest::qWait(20);
    QVERIFY(shownBanners(&h.host.window).isEmpty());
}

void FollowupFlowTest::spaceSwitchMidSaveWritesNoAttachment_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("local store") << true;
    QTest::newRow("backend") << false;
}

// A tenant switch during the save must not carry files into the new space. The note itself was
// already on its way and is still written once, in both modes.
void FollowupFlowTest::spaceSwitchMidSaveWritesNoAttachment()
{
    QFETCH(bool, local);
    if (local)
        localMode();
    // Used by the backend row; in local mode the note goes to the database.
    routeCreated(QStringLiteral("c1"), 150);
    PageHost h;
    h.picks = makeFiles({QStringLiteral("a.pdf")});
    FollowupEditorDialog *dialog = h.startAdd({deal(QStringLiteral("p1"), QStringLiteral("negotiating"), QStringLiteral("默认商机"))});
    QVERIFY(dialog);
    std::weak_ptr<FollowupEditorFlow> alive = h.flow;
    h.flow.reset();
    dialog->save();
    TenantScope::noteTenantSwitch(); // while the note is being written
    QVERIFY(waitUntil([&] { return alive.expired(); }));
    QVERIFY(h.remote->uploads.isEmpty());
    if (local) {
        const auto rows = storedFollowups();
        QCOMPARE(rows.size(), size_t(1));
        QVERIFY(storedNames(rows.front().get(F::id)).isEmpty());
        // Stricter than an empty list: the attachment index file must not have been created at
        // all.
        QVERIFY(!QFileInfo::exists(FollowupAttachLocal(fixture->db()).indexPath()));
    } else {
        QCOMPARE(fixture->backend().countTo(QStringLiteral("/api/v1/followups")), 1);
    }
}

// Here the switch comes before save(), so the note is not written either, unlike a switch in the
// middle of a save. The user is told with the general failure banner.
void FollowupFlowTest::spaceSwitchBeforeSaveWritesNothing()
{
    localMode();
    PageHost h;
    h.picks = makeFiles({QStringLiteral("a.pdf")});
    FollowupEditorDialog *dialog = h.startAdd();
    QVERIFY(dialog);
    TenantScope::noteTenantSwitch();
    dialog->save();
    QVERIFY(waitUntil([&] { return shownBanners(&h.host.window).contains(QStringLiteral("操作失败|保存失败，请重试")); }));
    QVERIFY(storedFollowups().empty());
    QCOMPARE(h.afterSaves, 0);
}

// calls is the expected number of onWon callbacks. One is due when an added follow-up moves a deal
// to won; a deal that is already won, or an edit of an old follow-up, gives none.
void FollowupFlowTest::wonHandOff_data()
{
    QTest::addColumn<QString>("dealStage");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("calls");
    QTest::newRow("won on a negotiating deal") << "negotiating" << false << 1;
    QTest::newRow("won on a won deal") << "won" << false << 0;
    QTest::newRow("an edit") << "negotiating" << true << 0;
}

void FollowupFlowTest::wonHandOff()
{
    QFETCH(QString, dealStage);
    QFETCH(bool, edit);
    QFETCH(int, calls);
    localMode();
    PageHost h;
    std::optional<Followup> editing;
    if (edit) {
        // The edited record already carries the won stage, so saving it again is no new win.
        editing = storedFollowup(QStringLiteral("won"));
        QVERIFY(editing);
    }
    auto flow = openFollowupEditor(h.context({deal(QStringLiteral("p1"), dealStage, QStringLiteral("年度采购"))}), editing,
                                   QStringLiteral("p1"));
    FollowupEditorDialog *dialog = h.waitForDialog(flow);
    QVERIFY(dialog);
    dialog->selectStage(QStringLiteral("won"));
    dialog->setText(QStringLiteral("客户确认签约，合同下周盖章。"));
    dialog->save();
    // Banners are compared as "title|message", so a banner without a message ends in the bar.
    const QString done = edit ? QStringLiteral("跟进记录更新成功|") : QStringLiteral("跟进记录添加成功|");
    QVERIFY(waitUntil([&] { return shownBanners(&h.host.window).contains(done); }));
    QCOMPARE(int(h.won.size()), calls);
    // first() needs a non-empty list, hence the guard. The name comes from the deal in the
    // context, 年度采购, not from the stored row, which is called 默认商机.
    if (calls)
        QCOMPARE(h.won.first(), QStringLiteral("p1|年度采购"));
    QCOMPARE(h.afterSaves, 1);
    QCOMPARE(h.refreshes, 1);
}

// One failing file must not stop the others or the save: with b.pdf refused, c.pdf is still tried,
// which makes three uploads, and the success banner still comes.
void FollowupFlowTest::failedUploadNoticesAndGoesOn()
{
    routeCreated(QStringLiteral("c1"), 0);
    PageHost h;
    h.remote->failing = {QStringLiteral("b.pdf")};
    h.picks = makeFiles({QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")});
    FollowupEditorDialog *dialog = h.startAdd();
    QVERIFY(dialog);
    dialog->save();
    QVERIFY(waitUntil([&] { return shownBanners(&h.host.window).contains(QStringLiteral("跟进记录添加成功|")); }));
    QCOMPARE(h.remote->uploads.size(), 3);
    // The first count finds the notice for b.pdf exactly once; the filter below then shows that no
    // other file was reported as failed.
    QCOMPARE(shownBanners(&h.host.window).count(QStringLiteral("请注意|附件 b.pdf 上传失败")), 1);
    QCOMPARE(shownBanners(&h.host.window).filter(QStringLiteral("上传失败")).size(), 1);
}

// Leaving an edit through addForStage() opens an editor for a new follow-up and drops the unsaved
// text, so the stored summary has to stay as it was.
void FollowupFlowTest::addForStageOpensAnAddEditor()
{
    localMode();
    const auto existing = storedFollowup();
    QVERIFY(existing);
    PageHost h;
    auto flow = openFollowupEditor(h.context({deal(QStringLiteral("p1"), QStringLiteral("negotiating"), QStringLiteral("默认商机"))}),
                                   *existing, std::nullopt);
    FollowupEditorDialog *edit = h.waitForDialog(flow);
    QVERIFY(edit && edit->isEdit());
    edit->setText(QStringLiteral("没保存的改动"));
    edit->addForStage();
    FollowupEditorDialog *add = nullptr;
    // Looks at the topmost route until the editor there is no longer an edit; during the change
    // the old editor may still be on top, or no route at all.
    QVERIFY(waitUntil([&] {
        DialogRoute *route = DialogRoute::topmost();
        add = route ? route->findChild<FollowupEditorDialog *>() : nullptr;
        return add && !add->isEdit();
    }));
    // The new editor starts on the stage of the deal in the context.
    QCOMPARE(add->selectedStage(), QStringLiteral("negotiating"));
    QCOMPARE(storedFollowups().front().get(F::summary), std::optional<QString>(QStringLiteral("第一次沟通")));
}

// With a refused create there is no follow-up id, so no file may be uploaded and afterSave must
// not run. The editor stays open with its text and picked file, ready for another try.
void FollowupFlowTest::failedCreateSaysSo()
{
    fixture->backend().route("POST", QStringLiteral("/api/v1/followups"), FakeReply::json(R"({"detail":"no"})", 500));
    PageHost h;
    h.picks = makeFiles({QStringLiteral("a.pdf")});
    FollowupEditorDialog *dialog = h.startAdd();
    QVERIFY(dialog);
    const QString typed = dialog->text();
    dialog->save();
    QVERIFY(waitUntil([&] { return shownBanners(&h.host.window).contains(QStringLiteral("操作失败|保存失败，请重试")); }));
    QVERIFY(h.remote->uploads.isEmpty());
    QCOMPARE(h.afterSaves, 0);
    // Regression: the editor closed before the write, and the failed note was gone.
    QVERIFY(DialogRoute::topmost() && DialogRoute::topmost()->findChild<FollowupEditorDialog *>() == dialog);
    QCOMPARE(dialog->text(), typed);
    QCOMPARE(dialog->newFiles().size(), qsizetype(1));
}

// Regression: an add editor opened on the device's default deal before the first sync merged it into the
// backend's kept the device's id and stage; its save put that stale stage onto the backend's deal.
void FollowupFlowTest::editorFollowsTheDealASyncReplaced()
{
    localMode();
    addClient(*fixture, QStringLiteral("k2"));
    // The deal's id is made up on the spot, so the test refers to it as *device from here on. The
    // next row is the backend's deal of the same name, already at negotiating.
    const auto device = runTaskValue(ensureDefaultProjectStrict(fixture->db(), QStringLiteral("k2")));
    QVERIFY(device);
    addProject(*fixture, QStringLiteral("srv2"), QStringLiteral("k2"), QStringLiteral("默认商机"), QStringLiteral("negotiating"));
    PageHost h;
    FollowupEditorContext context = h.context({deal(*device, QStringLiteral("initial"), QStringLiteral("默认商机"))});
    // context() fills in k1, so the company is replaced before the flow takes the context.
    context.companyId = QStringLiteral("k2");
    auto flow = openFollowupEditor(std::move(context), std::nullopt, *device);
    FollowupEditorDialog *dialog = h.waitForDialog(flow);
    QVERIFY(dialog);
    QCOMPARE(dialog->selectedStage(), QStringLiteral("initial"));

    // The pull names the backend's default deal; the run reports the id it replaced.
    Json client = Json::object();
    client["id"] = "k2";
    client["name"] = "乙";
    client["created_at"] = "2024-05-01T00:00:00Z";
    client["default_project_id"] = "srv2";
    // Applying the change updates the database, but the open editor learns of the replaced id from
    // the run's report. That is why a result with the old id, the new id and the client is
    // reported by hand.
    SyncChangeApplier applier(fixture->db());
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"), client)));
    SyncResult run;
    run.replaced.entries.push_back({QStringLiteral("project"), *device, QStringLiteral("srv2"), QStringLiteral("k2")});
    SyncRunNotifier::instance().reportRun(run);
    QVERIFY(waitUntil([&] { return dialog->selectedStage() == QStringLiteral("negotiating"); }));
    // The dropdown's visible label has to change along with the value behind it.
    QCOMPARE(dialog->stageDropdown()->shownText(), QStringLiteral("谈判中"));

    dialog->setText(QStringLiteral("电话沟通了报价和交付时间"));
    CorvanaButton *save = dialog->saveButton();
    // A real click, so the button itself has to be usable after the deal was exchanged; calling
    // save() would not show that.
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    QVERIFY(waitUntil([&] { return h.afterSaves == 1; }));
    const auto rows = storedFollowups();
    QCOMPARE(rows.size(), size_t(1));
    // The note belongs to the backend's deal and not to the replaced device id, and that deal
    // keeps its own stage instead of falling back to initial.
    QCOMPARE(rows.front().get(F::projectId), std::optional<QString>(QStringLiteral("srv2")));
    LocalProjectRepo deals(fixture->db());
    QCOMPARE(runTaskValue(deals.getById(QStringLiteral("srv2")))->salesStage, QStringLiteral("negotiating"));
}

} // namespace corvana::test
