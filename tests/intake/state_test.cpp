/*
 * Tests how `PendingListState` finds, merges, requests and stores AI summaries for clusters of
 * pending items, and how it archives a cluster through the server or into the local database. The
 * dialogs and toasts are replaced by functions that record into a shared `Shown`, which the tests
 * read once a task has finished. Summaries are matched to clusters by the pending ids they cover,
 * so most test data is built from short id lists. Tests that need a backend or a database create
 * their own `SyncFixture` before the state.
 */
#include "intake_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/core/preferences_store.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/intake/intake_module.h"
#include "app/intake/pending_api.h"
#include "app/intake/pending_list_state.h"
#include "app/shell_api/shell_registry.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_intake_routes.h"

#include <QTest>

namespace corvana::test {

namespace {

using P = LocalPendingItemsTable;

// What the state showed and posted.
struct Shown
{
    // Held by shared pointer, because the prompt functions and the registered notice handler keep
    // using it after the helper that built them has returned.
    QStringList info;
    QStringList success;
    QStringList errors;
    // Title and message are joined with "|", so one string comparison checks both.
    QStringList bars;
    std::vector<PendingNotice> notices;
    // One entry for each time the archive dialog opened; an empty optional means it opened without
    // a matching client.
    std::vector<std::optional<Client>> dialogClients;
};

std::shared_ptr<Shown> watchNotices()
{
    auto shown = std::make_shared<Shown>();
    // The slot belongs to the process-wide registry and not to the state under test, so the
    // handler stays there until `cleanup` replaces it with an empty one.
    ShellRegistry::instance().setSlot<AreaSlot::pendingNotice>(
        [shown](const PendingNotice &n) { shown->notices.push_back(n); });
    return shown;
}

// The dialog answers with `edit` applied to the summary it was given.
PendingListPrompts promptsFor(std::shared_ptr<Shown> shown,
                              std::function<void(ClusterSummary &)> edit = [](ClusterSummary &) {})
{
    PendingListPrompts p;
    // Agrees at once, so `requestSummary` goes on to the request without a user.
    p.confirmSummary = [](bool) -> QCoro::Task<bool> { co_return true; };
    p.archiveDialog = [shown, edit](std::optional<Client> client,
                                    ClusterSummary summary) -> QCoro::Task<std::optional<ClusterSummary>> {
        // Records the client before `edit` runs. `summary` is a by-value parameter, so the edit
        // changes the coroutine's own copy, and returning it stands for a user who confirmed the
        // dialog.
        shown->dialogClients.push_back(client);
        edit(summary);
        co_return summary;
    };
    p.infoToast = [shown](const QString &t) { shown->info << t; };
    p.successToast = [shown](const QString &t) { shown->success << t; };
    p.errorToast = [shown](const QString &t) { shown->errors << t; };
    p.warningBar = [shown](const QString &title, const QString &message) { shown->bars << title + u'|' + message; };
    return p;
}

ClusterSummary summaryOver(const QStringList &ids, const QString &company = QStringLiteral("星河科技"))
{
    ClusterSummary s;
    s.pendingIds = ids;
    // The summary covers exactly the ids it was made for. Tests pass a distinct `company` as a
    // label, to tell afterwards which of several summaries was kept.
    s.summarizedIds = ids;
    s.company = company;
    s.summary = QStringLiteral("要报价");
    return s;
}

PendingCluster clusterOf(const QString &key, const QStringList &ids, const std::optional<QString> &company = {})
{
    PendingCluster c;
    c.key = key;
    c.pendingIds = ids;
    c.company = company;
    // The count follows the ids, so the two cannot disagree in test data. The server summary is
    // left unset; the merge test fills it in.
    c.pendingCount = ids.size();
    return c;
}

void addPending(SyncFixture &fx, const QString &id, const QString &company)
{
    // Inserts an open item whose AI step is done, as the local archive expects to find it. The
    // screenshot id is derived from the item's id, for example "s-p1" for p1.
    LocalPendingItemsCompanion row;
    row.set(P::id, id)
        .set(P::screenshotId, QStringLiteral("s-") + id)
        .set(P::company, std::optional<QString>(company))
        .set(P::customerName, std::optional<QString>(QStringLiteral("张三")))
        .set(P::needsJson, QStringLiteral("[]"))
        .set(P::status, QStringLiteral("pending"))
        .set(P::aiStatus, QStringLiteral("done"))
        .set(P::createdAt, DateTime::now());
    fx.insert(row);
}

QStringList ids(const char *list)
{
    // "a,b" gives the two ids a and b. An empty text would give one empty id and not an empty
    // list, so a cluster without ids cannot be built this way.
    return QString::fromUtf8(list).split(u',');
}

void localSpace(bool on)
{
    // The tier is set together with the flag, so a team tier left by another test cannot decide
    // where an archive goes.
    UserTierState::set(UserTier::free);
    FeatureFlags::setLocalMode(on);
}

} // namespace

void PendingListStateTest::init()
{
    localSpace(false);
}

void PendingListStateTest::cleanup()
{
    FeatureFlags::setLocalMode(false);
    // Drops the handler set by `watchNotices`, and with it the reference to that test's `Shown`.
    ShellRegistry::instance().setSlot<AreaSlot::pendingNotice>({});
}

void PendingListStateTest::summaryLookup_data()
{
    QTest::addColumn<QStringList>("cache"); // "key:id,id"
    QTest::addColumn<QStringList>("cluster");
    QTest::addColumn<QString>("expected"); // the summary's company (its key); empty for none
    // A cached summary fits when its ids include all of the cluster's: {a,b,c} covers {a,b},
    // whatever key it is stored under.
    QTest::newRow("a larger set covers") << QStringList{QStringLiteral("big:a,b,c")} << ids("a,b")
                                         << QStringLiteral("big");
    // The reverse does not hold: a summary over a and b says nothing about c, so the cluster
    // counts as not summarized.
    QTest::newRow("a smaller set does not") << QStringList{QStringLiteral("small:a,b")}
                                            << ids("a,b,c") << QString();
    // Both entries cover the cluster, since the order of the ids does not matter. The cache keeps
    // insertion order and the search stops at the first fit.
    QTest::newRow("the first inserted wins")
        << QStringList{QStringLiteral("first:a,b"), QStringLiteral("second:b,a")} << ids("a,b")
        << QStringLiteral("first");
    QTest::newRow("an unrelated one is skipped")
        << QStringList{QStringLiteral("other:x"), QStringLiteral("mine:a")} << ids("a")
        << QStringLiteral("mine");
}

void PendingListStateTest::summaryLookup()
{
    QFETCH(QStringList, cache);
    QFETCH(QStringList, cluster);
    QFETCH(QString, expected);
    SummaryCache summaries;
    for (const QString &entry : cache) {
        // Splits "big:a,b,c" into the key "big" and the ids a, b and c. The key is also stored as
        // the company, which is how the check below knows which entry was found.
        const QString key = entry.section(u':', 0, 0);
        summaries.insert(key, summaryOver(entry.section(u':', 1).split(u','), key));
    }
    const auto found = clusterSummaryFor(summaries, cluster);
    QCOMPARE(found ? found->company.value_or(QString()) : QString(), expected);
}

void PendingListStateTest::summaryReadsAndWrites()
{
    const ClusterSummary backend = ClusterSummary::fromJson(
        *json::parse(intake_routes::summaryAnswer({QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("A"))));
    QCOMPARE(backend.summarizedIds, backend.pendingIds);
    QCOMPARE(backend.needs, QStringList{QStringLiteral("报价")});
    // Narrows the covered ids to p1 while `pending_ids` keeps both, so the two lists differ and
    // the round trip can show that each is read from its own key.
    Json j = backend.withSummarizedIds({QStringLiteral("p1")}).toJson();
    // The number and order of the keys are fixed. A field without a value is written as null and
    // not left out, as `amount` shows.
    QCOMPARE(int(j.size()), 26);
    QCOMPARE(j.begin().key(), std::string("pending_ids"));
    QCOMPARE(std::prev(j.end()).key(), std::string("project_id"));
    QVERIFY(j["amount"].is_null());
    const ClusterSummary back = ClusterSummary::fromJson(j);
    QCOMPARE(back.summarizedIds, QStringList{QStringLiteral("p1")});
    QCOMPARE(back.company, backend.company);
    j["amount"] = 100;
    // Reading is strict about types: a number where text is expected throws and is not converted.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)ClusterSummary::fromJson(j));
    // Puts a valid value back first, so that the next exception can come only from `needs`.
    j["amount"] = nullptr;
    j["needs"] = Json::object();
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)ClusterSummary::fromJson(j));
}

void PendingListStateTest::mergeOfServerSummaries()
{
    SyncFixture fx;
    auto shown = watchNotices();
    PendingListState state(promptsFor(shown));
    auto &cache = state.summaryCache();
    // These two cover the same ids in a different order. The merge treats them as duplicates and
    // keeps the one inserted later.
    cache.insert(QStringLiteral("dupEarly"), summaryOver(ids("x,y"), QStringLiteral("early")));
    cache.insert(QStringLiteral("dupLate"), summaryOver(ids("y,x"), QStringLiteral("late")));
    // Stored under another key than k1 but covering the same ids, as happens when a cluster's key
    // changes. After the merge the user's text must be found under k1.
    cache.insert(QStringLiteral("edited"), summaryOver(ids("b,a"), QStringLiteral("用户改过")));
    // Covers d and an id that is no longer in the cluster. It still covers k3 in full, so it stays
    // and the server's summary does not replace it.
    cache.insert(QStringLiteral("k3"), summaryOver(ids("d,gone"), QStringLiteral("cached")));
    const QString backendJson = QString::fromUtf8(intake_routes::summaryAnswer(ids("a,b"), QStringLiteral("backend")));

    std::vector<PendingCluster> clusters{clusterOf(QStringLiteral("k1"), ids("a,b")),
                                         clusterOf(QStringLiteral("k3"), ids("d")),
                                         clusterOf(QStringLiteral("k4"), ids("e")),
                                         clusterOf(QStringLiteral("k5"), ids("f"))};
    // Every cluster gets the same server summary, labelled "backend", so the company found in the
    // cache afterwards tells which side won.
    for (auto &c : clusters)
        c.aiSummaryJson = backendJson;
    // This is k5. Text that cannot be parsed costs that cluster its summary and one log entry, and
    // the merge of the other clusters still goes through.
    clusters[3].aiSummaryJson = QStringLiteral("{not json");
    state.mergeServerSummaries(clusters);

    QVERIFY(!cache.contains(QStringLiteral("dupEarly")));
    QVERIFY(cache.contains(QStringLiteral("dupLate")));
    QCOMPARE(cache.find(QStringLiteral("k1"))->company, std::optional<QString>(QStringLiteral("用户改过")));
    QCOMPARE(cache.find(QStringLiteral("k3"))->company, std::optional<QString>(QStringLiteral("cached")));
    QCOMPARE(cache.find(QStringLiteral("k4"))->company, std::optional<QString>(QStringLiteral("backend")));
    QVERIFY(!cache.contains(QStringLiteral("k5")));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("解析聚类摘要失败（可忽略）")), 1);
}

void PendingListStateTest::firstRunSendsAllIds()
{
    SyncFixture fx;
    auto shown = watchNotices();
    const QStringList ids{QStringLiteral("p1"), QStringLiteral("p2")};
    // The first request fails and the second succeeds. The count of two further down also shows
    // that a 500 is not repeated by itself, since `requestSummary` is called twice.
    fx.backend().routeSequence("POST", QStringLiteral("/api/v1/pending/summarize"),
                               {FakeReply::json("{}", 500),
                                FakeReply::json(intake_routes::summaryAnswer({QStringLiteral("p1")}, QStringLiteral("星河")))});
    PendingListState state(promptsFor(shown));
    const PendingCluster cluster = clusterOf(QStringLiteral("星河@2024-05-01"), ids, QStringLiteral("星河科技"));

    QVERIFY(runTask(state.requestSummary(cluster)));
    // The client raised the 500: its mapped message, after "Exception: ", is shown.
    QCOMPARE(shown->errors, QStringList{QStringLiteral("服务器错误，请稍后重试")});
    // The key has to leave the running set after a failure too, or the same cluster could not be
    // requested again below.
    QVERIFY(state.summarizingKeys().isEmpty());
    QVERIFY(!state.summaryFor(cluster));

    QVERIFY(runTask(state.requestSummary(cluster)));
    const auto sent = fx.backend().requestsTo(QStringLiteral("/api/v1/pending/summarize"));
    QCOMPARE(sent.size(), 2);
    const Json body = *json::parse(sent.last().body);
    QVERIFY(body["pending_ids"] == json::fromStringList(ids));
    // The failed run left nothing in the cache, so there is no earlier summary to build on and the
    // request carries all ids.
    QVERIFY(!body.contains("existing_summary"));
    QCOMPARE(sent.last().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // The backend answered over p1 only; the copy covers what was sent.
    QCOMPARE(state.summaryFor(cluster)->summarizedIds, ids);
    QCOMPARE(shown->success, QStringList{QStringLiteral("AI 汇总完成")});
    // One notice after two runs: the failed one showed an error toast but posted no notice.
    QCOMPARE(shown->notices.size(), size_t(1));
    QCOMPARE(shown->notices.front().type, QStringLiteral("aiSummaryComplete"));
    QCOMPARE(shown->notices.front().priority, 1);
    QCOMPARE(shown->notices.front().subtitle, std::optional<QString>(QStringLiteral("星河科技")));
    QCOMPARE(json::stringAt(shown->notices.front().data, "cluster_key"), std::optional<QString>(cluster.key));
    // The summary is also saved to the preferences, under a key that depends on the current space.
    QVERIFY(PreferencesStore::instance().containsKey(summaryCacheKeyFor(LocalDatabase::currentTenantKey())));
}

void PendingListStateTest::coveredClusterSendsNothing()
{
    SyncFixture fx;
    auto shown = watchNotices();
    PendingListState state(promptsFor(shown));
    // The cached summary covers a, b and c, so a cluster of a and b has nothing new. The run ends
    // with an info toast and the request count stays at 0.
    state.summaryCache().insert(QStringLiteral("k"), summaryOver(ids("a,b,c")));
    QVERIFY(runTask(state.runSummary(clusterOf(QStringLiteral("k"), ids("a,b")))));
    QCOMPARE(shown->info, QStringList{QStringLiteral("摘要已是最新，无新增截图")});
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/pending/summarize")), 0);
}

void PendingListStateTest::failureTexts_data()
{
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<QString>("shown");
    const QString fallback = QStringLiteral("AI 汇总失败，请稍后重试");
    // The prefix marks a message meant for the user. It is cut off and the rest trimmed, so
    // "Exception: 网络异常 " becomes "网络异常". When nothing remains, or there was no prefix, the general
    // text is shown, which keeps "boom" off the screen.
    QTest::newRow("mapped message") << std::optional<QString>(QStringLiteral("Exception: 网络异常 "))
                                    << QStringLiteral("网络异常");
    QTest::newRow("prefix alone") << std::optional<QString>(QStringLiteral("Exception: ")) << fallback;
    QTest::newRow("other text") << std::optional<QString>(QStringLiteral("boom")) << fallback;
    QTest::newRow("no error") << std::optional<QString>() << fallback;
}

void PendingListStateTest::failureTexts()
{
    QFETCH(std::optional<QString>, error);
    QFETCH(QString, shown);
    auto seen = std::make_shared<Shown>();
    PendingListState state(promptsFor(seen));
    state.showSummaryFailure(error);
    QCOMPARE(seen->errors, QStringList{shown});
}

void PendingListStateTest::cacheIsPerSpaceAndClearedAtLogout()
{
    SyncFixture fx;
    auto shown = watchNotices();
    PreferencesStore &prefs = PreferencesStore::instance();
    // An entry of an older build, shared by every space: dropped unread.
    prefs.setString(QStringLiteral("corvana_summary_cache_v1"),
                    json::dump(Json{{"shared", summaryOver(ids("z")).toJson()}}));
    const QString keyA = summaryCacheKeyFor(LocalDatabase::currentTenantKey());
    // One readable entry and one that is not an object. The bad one is skipped and logged once,
    // and the good one is still restored.
    prefs.setString(keyA, json::dump(Json{{"good", summaryOver(ids("a")).toJson()}, {"bad", "not an object"}}));
    {
        PendingListState a(promptsFor(shown));
        a.restoreSummaryCache();
        QCOMPARE(a.summaryCache().size(), 1);
        QVERIFY(a.summaryCache().contains(QStringLiteral("good")));
        QCOMPARE(SyncFixture::logCount(QStringLiteral("解析摘要缓存失败（可忽略）")), 1);
        QVERIFY(!prefs.containsKey(QStringLiteral("corvana_summary_cache_v1")));
        // Saves under the first space's key, so that a stored cache exists there when the second
        // space starts and when the logout runs.
        a.persistSummaryCache();
    }
    resetRepositoriesForTenant(QStringLiteral("t2"));
    {
        PendingListState b(promptsFor(shown));
        b.restoreSummaryCache();
        // The first space's summaries are still in the preferences, but the second space reads its
        // own key and finds nothing.
        QVERIFY(b.summaryCache().isEmpty());
        b.summaryCache().insert(QStringLiteral("other"), summaryOver(ids("b")));
        b.persistSummaryCache();
    }
    // Registering the module adds its logout steps to the registry; without that `runLogoutSteps`
    // would not reach the intake keys.
    registerIntakeInto(ShellRegistry::instance());
    QVERIFY(runTask(ShellRegistry::instance().runLogoutSteps()));
    // Both spaces have saved a cache by now and the second one is current. Checking by prefix
    // shows that the logout also removes the keys of the space that is not open.
    for (const QString &key : prefs.keys())
        QVERIFY2(!key.startsWith(QStringLiteral("corvana_summary_cache_v1"))
                     && !key.startsWith(QStringLiteral("corvana_confirmed_ids_v1"))
                     && !key.startsWith(QStringLiteral("corvana_archive_times_v1")),
                 qPrintable(key));
    // Returns to the first space, so that later tests do not start in the second one.
    resetRepositoriesForTenant(QStringLiteral("t1"));
}

void PendingListStateTest::cloudBatchBody()
{
    PendingArchiveInput in;
    in.pendingIds = {QStringLiteral("p1")};
    // Fields without a value are left out of this body, unlike in a summary's `toJson`, which
    // writes them as null. `needs` is the exception and goes out as an empty list.
    const Json minimal = PendingApi::batchBody(in);
    QCOMPARE(QString::fromUtf8(json::dumpBytes(minimal)), QStringLiteral(R"({"pending_ids":["p1"],"needs":[]})"));
    const QString t = QStringLiteral("v");
    // Fills the 25 optional text fields through their addresses. With `pending_ids` and `needs`
    // the body then has 27 keys, and the comparison below fixes their names and their order.
    for (auto *field : {&in.customerName, &in.company, &in.clusterCompany, &in.clusterClientId, &in.phone, &in.email,
                        &in.address, &in.companyAddress, &in.nickname, &in.gender, &in.department, &in.position,
                        &in.wechat, &in.amount, &in.nextAction, &in.summary, &in.notes, &in.industry, &in.city,
                        &in.website, &in.size, &in.mainBusiness, &in.salesStage, &in.customerLevel, &in.projectId})
        *field = t;
    QStringList keys;
    const Json full = PendingApi::batchBody(in);
    for (const auto &item : full.items())
        keys << QString::fromStdString(item.key());
    QCOMPARE(keys.join(u' '),
             QStringLiteral("pending_ids customer_name company cluster_company cluster_client_id phone email address "
                            "company_address nickname gender department position wechat needs amount next_action "
                            "summary notes industry city website size main_business sales_stage customer_level "
                            "project_id"));
}

void PendingListStateTest::cloudArchiveOnceAndAccepts201()
{
    SyncFixture fx;
    auto shown = watchNotices();
    auto hold = std::make_shared<ReplyHold>();
    // Holding the reply keeps the first archive in flight while the second is started. The 201
    // shows that success is not tied to a 200.
    intake_routes::routeBatch(fx.backend(), FakeReply::json(R"({"company_id":"c1"})", 201).heldBy(hold));
    PendingListState state(promptsFor(shown));
    const PendingCluster cluster = clusterOf(QStringLiteral("k"), ids("p1,p2"), QStringLiteral("星河科技"));
    const ClusterSummary summary = summaryOver(ids("p1,p2"));
    // "确认归档" twice: the second finds the key in flight and does nothing.
    auto first = state.runArchive(cluster, summary, QStringLiteral("pre-checked"));
    auto second = state.runArchive(cluster, summary, QStringLiteral("pre-checked"));
    // The key is already taken when `runArchive` hands back its task, before any reply. That is
    // what lets the second call see it.
    QVERIFY(state.archivingKeys().contains(QStringLiteral("k")));
    QVERIFY(waitUntil([hold] { return hold->waiting() == 1; }));
    hold->release();
    // The key is released at the end of the run, so an empty set means the archive has finished
    // and its results can be read.
    QVERIFY(waitUntil([&state] { return state.archivingKeys().isEmpty(); }));
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/pending/batch")), 1);
    const Json body = *json::parse(fx.backend().requestsTo(QStringLiteral("/api/v1/pending/batch")).front().body);
    // The client id passed in as "pre-checked" is not sent to the server; the body names the
    // cluster's company instead.
    QVERIFY(!body.contains("cluster_client_id"));
    QVERIFY(body["cluster_company"] == Json("星河科技"));
    // The id returned by the server is stored under a key made from the cluster's pending ids and
    // not under the cluster's own key "k".
    QCOMPARE(state.archivedCompanyIds().value(clusterIdsKey(ids("p1,p2"))), QStringLiteral("c1"));
    QVERIFY(state.confirmedIds().contains(QStringLiteral("p2")));
    QVERIFY(state.isDone(cluster));
    // One toast for two calls: the second ended without telling the user anything.
    QCOMPARE(shown->success.size(), 1);
    QVERIFY(shown->success.front().startsWith(QStringLiteral("已归档  ·  ")));
    QCOMPARE(shown->notices.back().type, QStringLiteral("archiveSuccess"));
    QCOMPARE(shown->notices.back().priority, 2);
}

void PendingListStateTest::localArchiveUsesThePreCheckedClient()
{
    SyncFixture fx;
    localSpace(true);
    auto shown = watchNotices();
    // The client has the same name as the cluster's company, which is how it is found before the
    // dialog opens.
    LocalClientsCompanion client;
    client.set(LocalClientsTable::id, QStringLiteral("c1"))
        .set(LocalClientsTable::name, QStringLiteral("星河科技"))
        .set(LocalClientsTable::createdAt, DateTime::local(2024, 1, 1));
    fx.insert(client);
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"));
    // The user renames the company in the dialog: the archive still goes to the
    // client the dialog was opened with.
    PendingListState state(promptsFor(shown, [](ClusterSummary &s) { s.company = QStringLiteral("星河"); }));
    const PendingCluster cluster = clusterOf(QStringLiteral("k"), ids("p1"), QStringLiteral("星河科技"));
    QVERIFY(runTask(state.openArchive(cluster, summaryOver(ids("p1")))));
    QCOMPARE(shown->dialogClients.size(), size_t(1));
    QVERIFY(shown->dialogClients.front());
    QCOMPARE(shown->dialogClients.front()->id, QStringLiteral("c1"));
    QCOMPARE(state.archivedCompanyIds().value(QStringLiteral("p1")), QStringLiteral("c1"));
    // Still one client. Looking the client up again by the edited name 星河 would not have matched
    // 星河科技 and could have added a second one.
    QCOMPARE(fx.rows(LocalClientsTable::def).size(), size_t(1));
}

void PendingListStateTest::localArchiveOutcomes()
{
    SyncFixture fx;
    localSpace(true);
    auto shown = watchNotices();
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"));
    addPending(fx, QStringLiteral("p2"), QStringLiteral("银河科技"));
    (void)runTaskValue(fx.db()->count(LocalClientsTable::def));
    // Opens the same database file through a second connection, to add triggers that make chosen
    // writes fail inside SQLite.
    RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
    // ABORT makes the insert of a contact fail with an error, while writes to the other tables go
    // through. The archive therefore succeeds in part.
    QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER no_contact BEFORE INSERT ON local_contacts "
                                    "BEGIN SELECT RAISE(ABORT, 'contact refused'); END")));
    PendingListState state(promptsFor(shown));

    QVERIFY(runTask(state.runArchive(clusterOf(QStringLiteral("k1"), ids("p1"), QStringLiteral("星河科技")),
                                     summaryOver(ids("p1")), std::nullopt)));
    // A partial archive shows the warning bar in place of the success toast, but it still counts
    // as archived and posts the success notice.
    QCOMPARE(shown->bars, QStringList{QStringLiteral("已归档，但部分信息未保存|联系人信息未能保存，可在客户详情页补充")});
    QVERIFY(shown->success.isEmpty());
    QCOMPARE(shown->notices.back().type, QStringLiteral("archiveSuccess"));

    // IGNORE skips the update without an error, so the statement seems to work but changes no row.
    // The trigger is added after the first archive, because that one has to update p1.
    QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER keep_pending BEFORE UPDATE ON local_pending_items "
                                    "BEGIN SELECT RAISE(IGNORE); END")));
    QVERIFY(runTask(state.runArchive(clusterOf(QStringLiteral("k2"), ids("p2")), summaryOver(ids("p2"), QStringLiteral("银河科技")),
                                     std::nullopt)));
    QCOMPARE(shown->errors, QStringList{QStringLiteral("归档失败，请重试")});
    const PendingNotice &failed = shown->notices.back();
    QCOMPARE(failed.type, QStringLiteral("archiveError"));
    QCOMPARE(failed.priority, 0);
    // This cluster was built without a company, so the subtitle comes from the summary.
    QCOMPARE(failed.subtitle, std::optional<QString>(QStringLiteral("银河科技")));
    QCOMPARE(json::stringAt(failed.data, "error"), std::optional<QString>(QStringLiteral("归档请求返回空结果")));
    // A failed archive must leave the item unconfirmed, or it would count as done although nothing
    // was saved.
    QVERIFY(!state.confirmedIds().contains(QStringLiteral("p2")));
}

} // namespace corvana::test
