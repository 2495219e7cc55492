/*
 * Tests what happens after the company form is submitted: the client is stored first, then its
 * contact rows and custom field values, and the user is told of the outcome through banners. One
 * suite calls the contact step on its own; the other runs whole saves against the fake backend or
 * the local database, and finally through the real list page and dialog. Both share one fixture,
 * which init() builds and cleanup() drops, and a test picks cloud or local mode before it saves.
 * The checks compare the requests sent, the banner texts, the reload count and the stored rows.
 */
#include "company_test.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/company/company_dialog.h"
#include "app/crm/clients/company/company_module.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/core/api_errors.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_routes.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_custom_field_routes.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace corvana::test {

namespace {

// Exists only between init() and cleanup(); helpers such as lastBody() dereference it unchecked,
// so they must not run outside a test body.
std::unique_ptr<SyncFixture> fixture;

// Counts the log lines that contain the text, not the occurrences of it. The match is a
// case-sensitive substring, and it covers whatever the ring holds at the moment of the call.
int logged(const QString &text)
{
    return int(Logger::ringLines().filter(text).size());
}

// The phone key is present even when no phone is given, with an empty value. Entries of more go in
// last, so a name or phone repeated there replaces the one passed first.
ContactRowMap row(const QString &name, const QString &phone = {}, QMap<QString, QString> more = {})
{
    ContactRowMap r{{QStringLiteral("name"), name}, {QStringLiteral("phone"), phone}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

FakeReply reply(const QByteArray &body, int status = 200, int delayMs = 0)
{
    FakeReply r = FakeReply::json(body, status);
    r.delayMs = delayMs;
    return r;
}

// Searches from the newest request backwards, so after several requests to one path the latest
// with that method wins. No match, or a body that is not a JSON object, gives an empty object. A
// check that a key is absent would pass on that too, so pair it with a check for a key that must
// be there.
QJsonObject lastBody(const QString &method, const QString &path)
{
    const auto sent = fixture->backend().requestsTo(path);
    for (auto it = sent.crbegin(); it != sent.crend(); ++it)
        if (it->method == method.toLatin1())
            return QJsonDocument::fromJson(it->body).object();
    return {};
}

// The save of one result, run to its end, with a window for its toasts.
struct SaveRun
{
    // The window must be visible before a save runs, because a save whose page is hidden shows no
    // banner.
    SaveRun() : host(AppThemeMode::light, QSize(800, 600)) { (void)host.show(); }

    bool run(CompanyFormResult result, std::optional<Client> edited = std::nullopt)
    {
        // The reload callback captures this, so the SaveRun has to outlive the save. That holds
        // because run() returns only once the task has finished.
        auto saving = CompanyDialog::save(std::move(result), std::move(edited), QPointer<QWidget>(&host.window),
                                          ApiClient::instance(), clientRepository(), [this] { ++reloads; });
        return runTaskValue(std::move(saving));
    }

    ThemedWindow host;
    // Adds up over several run() calls on the same object: after one good and one refused save it
    // is still 1.
    int reloads = 0;
};

CompanyFormResult named(const QString &name)
{
    CompanyFormResult r;
    r.name = name;
    return r;
}

} // namespace

// ---------------------------------------------------------------- contact rows

void CompanyContactsTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    useLocalDataMode(false);
}

void CompanyContactsTest::cleanup()
{
    fixture.reset();
}

// Entry i of answers is the body sent back with entry i of statuses, in the order the rows are
// posted. The creates column is the number of POSTs expected, including those that fail or merge,
// not the number of contacts created.
void CompanyContactsTest::savesRows_data()
{
    using namespace contact_routes;
    const QString cid = QStringLiteral("c1");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QList<ContactRowMap>>("rows");
    QTest::addColumn<QByteArrayList>("known");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<int>("creates");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QStringList>("notes");

    const QString p1 = QStringLiteral("13800000001");
    const QString p2 = QStringLiteral("13800000002");
    const QByteArray a1 = contactJson(QStringLiteral("k1"), QStringLiteral("A"), cid, p1);
    // The first POST gets 201, a new contact. The second gets 200, which stands for a merge into
    // an existing contact, and its body still carries p1 while the row was typed with p2. Nothing
    // was added and the phones differ, so the single note reports both facts.
    QTest::newRow("create, two rows named A, phones differ")
        << false << QList<ContactRowMap>{row(QStringLiteral("A"), p1), row(QStringLiteral("A"), p2)} << QByteArrayList()
        << QList<int>{201, 200} << QByteArrayList{a1, a1} << 2 << 0
        << QStringList{QStringLiteral("A：已存在同名联系人，信息无变化，未新增；你填的手机与已有记录不同，未保存")};

    const QByteArray known = contactJson(QStringLiteral("k0"), QStringLiteral("A"), cid, p1);
    // The name matches only once its spaces are trimmed. As the row then equals the brief passed
    // in, no POST goes out and the prepared 201 stays unused.
    QTest::newRow("edit, existing A/P, row A/P only: skipped")
        << true << QList<ContactRowMap>{row(QStringLiteral(" A "), p1)} << QByteArrayList{known} << QList<int>{201}
        << QByteArrayList{known} << 0 << 0 << QStringList();

    const QByteArray merged = contactJson(QStringLiteral("k0"), QStringLiteral("A"), cid,
                                          QJsonObject{{QStringLiteral("phone"), p1}, {QStringLiteral("position"), QStringLiteral("经理")}});
    // The position makes this row more than the known name and phone, so it is sent. The contact
    // listed beforehand has no position and the merged answer has one, hence exactly 1 field in
    // the note.
    QTest::newRow("edit, the same row with a position: merged and reported")
        << true << QList<ContactRowMap>{row(QStringLiteral("A"), p1, {{QStringLiteral("position"), QStringLiteral("经理")}})}
        << QByteArrayList{known} << QList<int>{200} << QByteArrayList{merged} << 1 << 0
        << QStringList{QStringLiteral("A：已存在同名联系人，已补充 1 个字段")};

    // A 500 on row C must not stop the loop: D is still posted, giving 3 requests and 1 failure.
    QTest::newRow("three rows, the second fails")
        << false
        << QList<ContactRowMap>{row(QStringLiteral("B")), row(QStringLiteral("C")), row(QStringLiteral("D"))}
        << QByteArrayList() << QList<int>{201, 500, 201}
        << QByteArrayList{contactJson(QStringLiteral("kb"), QStringLiteral("B"), cid), "{}",
                          contactJson(QStringLiteral("kd"), QStringLiteral("D"), cid)}
        << 3 << 1 << QStringList();
}

void CompanyContactsTest::savesRows()
{
    QFETCH(bool, editing);
    QFETCH(QList<ContactRowMap>, rows);
    QFETCH(QByteArrayList, known);
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArrayList, answers);
    QFETCH(int, creates);
    QFETCH(int, failed);
    QFETCH(QStringList, notes);
    using namespace contact_routes;
    const QString cid = QStringLiteral("c1");
    routeListContacts(fixture->backend(), cid, known);
    QList<FakeReply> replies;
    // Indexes answers by the position in statuses, so a data row needs at least as many answers as
    // statuses.
    for (int i = 0; i < statuses.size(); ++i)
        replies.append(reply(answers.at(i), statuses.at(i)));
    fixture->backend().routeSequence("POST", contactsPath(cid), replies);
    std::vector<ContactBrief> briefs;
    // Has to stay equal to name A and phone p1 in savesRows_data(); otherwise the row meant to be
    // skipped would be sent.
    if (editing)
        briefs.push_back({QStringLiteral("A"), QStringLiteral("13800000001")});
    const ContactSaveOutcome outcome = runTaskValue(CompanyDialog::saveContacts(cid, rows, briefs, editing));
    int sent = 0;
    int listed = 0;
    // Listing and creating contacts share one path, so the method tells them apart, and anything
    // other than a POST counts as a listing.
    for (const auto &r : fixture->backend().requestsTo(contactsPath(cid)))
        (r.method == "POST" ? sent : listed) += 1;
    QCOMPARE(sent, creates);
    // The existing contacts are read only for merge feedback, and only when a row is sent.
    QCOMPARE(listed, editing && creates > 0 ? 1 : 0);
    QCOMPARE(outcome.failedCount, failed);
    QStringList got;
    // Uses the same full-width colon as the expected notes, so name and text are compared as one
    // string.
    for (const ContactMergeNote &n : outcome.mergeNotes)
        got.append(n.name + QStringLiteral("：") + n.text);
    QCOMPARE(got, notes);
    // Nickname, gender and address are never sent.
    for (const auto &r : fixture->backend().requestsTo(contactsPath(cid))) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        QVERIFY(!body.contains(QStringLiteral("nickname")) && !body.contains(QStringLiteral("gender"))
                && !body.contains(QStringLiteral("address")));
    }
}

void CompanyContactsTest::differingFieldsInFixedOrder()
{
    Contact saved;
    saved.id = QStringLiteral("k1");
    saved.name = QStringLiteral("A");
    saved.email = QStringLiteral("a@x.cn");
    saved.wechat = QStringLiteral("w1");
    saved.notes = QStringLiteral("老客户");
    saved.position = QStringLiteral("经理");
    // Wechat is given before email, yet email must come first in the result, so the order does not
    // follow the input. The position equals the saved one after trimming. The empty notes and
    // phone count as not filled in, so they are no difference, although notes are saved.
    const ContactRowMap typed = row(QStringLiteral("A"), {},
                                    {{QStringLiteral("wechat"), QStringLiteral("w2")},
                                     {QStringLiteral("email"), QStringLiteral("b@x.cn")},
                                     {QStringLiteral("position"), QStringLiteral(" 经理 ")},
                                     {QStringLiteral("notes"), QString()}});
    QCOMPARE(differingContactFields(saved, typed), (QStringList{QStringLiteral("邮箱"), QStringLiteral("微信")}));
    // A value the saved contact lacks differs too.
    QCOMPARE(differingContactFields(saved, row(QStringLiteral("A"), QStringLiteral("138"))),
             QStringList{QStringLiteral("手机")});
}

void CompanyContactsTest::mergeNotesMakeOneToast()
{
    ThemedWindow host(AppThemeMode::light, QSize(800, 400));
    (void)host.show();
    // An outcome without notes must show nothing at all, not an empty banner.
    showContactMergeNotes(&host.window, {});
    QCOMPARE(shownBanners(&host.window), QStringList());
    ContactSaveOutcome outcome;
    outcome.mergeNotes = {{QStringLiteral("A"), QStringLiteral("已存在同名联系人，信息无变化，未新增")},
                          {QStringLiteral("B"), QStringLiteral("已存在同名联系人，已补充 2 个字段")}};
    showContactMergeNotes(&host.window, outcome);
    // A shown banner reads as title, a bar, then text. Both notes share one banner, joined by a
    // full-width semicolon.
    QCOMPARE(shownBanners(&host.window),
             QStringList{QStringLiteral("请注意|A：已存在同名联系人，信息无变化，未新增；B：已存在同名联系人，已补充 2 个字段")});
}

// ---------------------------------------------------------------- save

void CompanySaveTest::init()
{
    fixture = std::make_unique<SyncFixture>();
}

void CompanySaveTest::cleanup()
{
    // Deleting a route has to take it off topmost(), since the loop ends only when that returns
    // null. It also clears dialogs left open by a test that failed halfway.
    while (DialogRoute *route = DialogRoute::topmost())
        delete route;
    // The registry is a process-wide singleton, so a slot filled by one of the list tests would
    // otherwise still be there for the next test.
    ShellRegistry::instance().setSlot<AreaSlot::companyDialog>({});
    fixture.reset();
}

void CompanySaveTest::cloudCreateWithPartialFailures()
{
    useLocalDataMode(false);
    using namespace client_routes;
    namespace cf = custom_field_routes;
    const QString id = QStringLiteral("n1");
    // A create answered 201 is a created client.
    routeCreateClient(fixture->backend(), clientJson(id, QStringLiteral("新客户")), 201);
    fixture->backend().routeSequence("POST", contact_routes::contactsPath(id),
                                     {reply(contact_routes::contactJson(QStringLiteral("k1"), QStringLiteral("张三"), id), 201),
                                      reply(contact_routes::contactJson(QStringLiteral("k2"), QStringLiteral("李四"), id), 201)});
    cf::routeSetValue(fixture->backend(), id, QStringLiteral("cf-a"), 201);
    // The one failure among four extras: two contacts and cf-a succeed, cf-b does not. The banner
    // therefore says 1 item, and the save still returns true because the client itself exists.
    cf::routeSetValue(fixture->backend(), id, QStringLiteral("cf-b"), 500);
    CompanyFormResult r = named(QStringLiteral("新客户"));
    r.contacts = {row(QStringLiteral("张三")), row(QStringLiteral("李四"))};
    r.customFieldChanges = {{QStringLiteral("cf-a"), QStringLiteral("x")}, {QStringLiteral("cf-b"), QStringLiteral("y")}};
    SaveRun save;
    QVERIFY(save.run(r));
    QCOMPARE(fixture->backend().countTo(clientsPath), 1);
    QCOMPARE(fixture->backend().countTo(contact_routes::contactsPath(id)), 2);
    QCOMPARE(shownBanners(&save.host.window),
             QStringList{QStringLiteral("请注意|客户已创建，但 1 项附加内容保存失败，可在详情页补充")});
    QCOMPARE(save.reloads, 1);
    QCOMPARE(logged(QStringLiteral("创建公司成功: 新客户")), 1);
}

// In local mode the contact is stored with the client but custom field values are not, so the
// banner mentions those alone. The save still counts as successful and reloads the list.
void CompanySaveTest::localCreateNotesCustomFieldsOnly()
{
    useLocalDataMode(true);
    CompanyFormResult r = named(QStringLiteral("本地客户"));
    r.phone = QStringLiteral("021-1234567");
    r.contacts = {row(QStringLiteral("张三"))};
    r.customFieldChanges = {{QStringLiteral("cf-a"), QStringLiteral("x")}};
    SaveRun save;
    QVERIFY(save.run(r));
    QCOMPARE(shownBanners(&save.host.window),
             QStringList{QStringLiteral("请注意|客户已创建；自定义字段暂不支持本地保存，联网同步后可在云端补充")});
    QCOMPARE(save.reloads, 1);
    ClientQuery query;
    query.search = QStringLiteral("本地客户");
    // Reads the client back through the repository, which proves the phone and the contact were
    // stored and not merely reported as saved.
    const ClientPage page = runTaskValue(clientRepository()->list(query));
    QCOMPARE(page.items.size(), size_t(1));
    QCOMPARE(page.items.front().phone, std::optional<QString>(QStringLiteral("021-1234567")));
    QCOMPARE(page.items.front().contactCount, 1);
    // No request of any kind may reach the backend in local mode.
    QCOMPARE(fixture->backend().requests().size(), 0);
}

void CompanySaveTest::localDuplicateNameIsExplained()
{
    useLocalDataMode(true);
    SaveRun save;
    QVERIFY(save.run(named(QStringLiteral("远山贸易"))));
    QCOMPARE(save.reloads, 1);
    CompanyFormResult again = named(QStringLiteral("远山贸易"));
    again.contacts = {row(QStringLiteral("张三"))};
    // The refused save returns false and leaves reloads at 1 from the first one. The single banner
    // below also shows that the first save, which had nothing to report, stayed silent.
    QVERIFY(!save.run(again));
    QCOMPARE(save.reloads, 1);
    QCOMPARE(shownBanners(&save.host.window),
             QStringList{QStringLiteral("创建客户失败|客户名「远山贸易」已存在，请修改后重试")});
}

void CompanySaveTest::closedPageStillStoresTheClient()
{
    useLocalDataMode(false);
    using namespace client_routes;
    // The 300 ms delay keeps the create request unanswered while the page is deleted below.
    fixture->backend().route("POST", clientsPath, reply(clientJson(QStringLiteral("n1"), QStringLiteral("新客户")), 201, 300));
    // A failed contact would normally raise a warning, so the empty banner list at the end means
    // the warning was withheld, not that there was nothing to say.
    fixture->backend().routeSequence("POST", contact_routes::contactsPath(QStringLiteral("n1")), {reply("{}", 500)});
    ThemedWindow host(AppThemeMode::light, QSize(800, 600));
    (void)host.show();
    // The page is a child of the window rather than the window itself, so the window survives the
    // delete and can still be searched for banners.
    auto *page = new QWidget(&host.window);
    int reloads = 0;
    bool done = false;
    bool saved = false;
    CompanyFormResult r = named(QStringLiteral("新客户"));
    r.contacts = {row(QStringLiteral("张三"))};
    // Takes everything as parameters and captures nothing: parameters are copied into the
    // coroutine frame, while captures would stay in the lambda object. The pointers refer to
    // locals of the test, which waits for done before it reads them.
    auto run = [](QWidget *context, CompanyFormResult result, int *reloadCount, bool *finished,
                  bool *answer) -> QCoro::Task<> {
        auto saving = CompanyDialog::save(std::move(result), std::nullopt, QPointer<QWidget>(context),
                                          ApiClient::instance(), clientRepository(), [reloadCount] { ++*reloadCount; });
        *answer = co_await saving;
        *finished = true;
    };
    auto running = run(page, r, &reloads, &done, &saved);
    // Turns the QPointer held by the running save to null. The save must go on regardless: the
    // client and contact are posted and the list reload is still requested.
    delete page;
    QVERIFY(waitUntil([&] { return done; }));
    QVERIFY(saved);
    QCOMPARE(fixture->backend().countTo(clientsPath), 1);
    QCOMPARE(fixture->backend().countTo(contact_routes::contactsPath(QStringLiteral("n1"))), 1);
    QCOMPARE(reloads, 1);
    QCOMPARE(shownBanners(&host.window), QStringList());
}

// The two outcomes that would each raise a banner on a visible page: a created client with a
// failed contact, and a refused create.
void CompanySaveTest::hiddenPageShowsNoToast_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("saved");
    QTest::newRow("created, a contact failed") << 201 << true;
    QTest::newRow("create refused") << 400 << false;
}

// The save toasted on the list page whenever it still existed, also after the
// user had left it for another section.
void CompanySaveTest::hiddenPageShowsNoToast()
{
    QFETCH(int, status);
    QFETCH(bool, saved);
    useLocalDataMode(false);
    using namespace client_routes;
    auto hold = std::make_shared<ReplyHold>();
    const QByteArray body = status == 201 ? clientJson(QStringLiteral("n1"), QStringLiteral("新客户"))
                                          : QByteArray(R"({"detail":"客户数量已达上限"})");
    // Holding the reply, instead of delaying it, lets the test hide the page at a known point:
    // after the request arrived and before its answer.
    fixture->backend().route("POST", clientsPath, reply(body, status).heldBy(hold));
    fixture->backend().routeSequence("POST", contact_routes::contactsPath(QStringLiteral("n1")), {reply("{}", 500)});
    ThemedWindow host(AppThemeMode::light, QSize(800, 600));
    (void)host.show();
    auto *page = new QWidget(&host.window);
    // A child added to a window that is already visible stays hidden until shown. Without this
    // call the page would be hidden from the start and the test would not cover leaving it.
    page->show();
    CompanyFormResult r = named(QStringLiteral("新客户"));
    r.contacts = {row(QStringLiteral("张三"))};
    int reloads = 0;
    auto saving = CompanyDialog::save(std::move(r), std::nullopt, QPointer<QWidget>(page), ApiClient::instance(),
                                      clientRepository(), [&reloads] { ++reloads; });
    // Makes sure the create is really in flight before the page is hidden.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    page->hide(); // another section is shown now
    hold->release();
    QCOMPARE(runTaskValue(std::move(saving)), saved);
    QCOMPARE(reloads, saved ? 1 : 0);
    // After a refused create there is no client to attach contacts to, so none may be posted.
    QCOMPARE(fixture->backend().countTo(contact_routes::contactsPath(QStringLiteral("n1"))), saved ? 1 : 0);
    QCOMPARE(shownBanners(&host.window), QStringList());
}

void CompanySaveTest::updateSendsClearedFields()
{
    useLocalDataMode(false);
    using namespace client_routes;
    routeUpdateClient(fixture->backend(), QStringLiteral("c1"), clientJson(QStringLiteral("c1"), QStringLiteral("远山贸易")));
    Client edited;
    edited.id = QStringLiteral("c1");
    edited.name = QStringLiteral("远山贸易");
    // The stored client has a phone and the form result has none, which is what makes this an
    // emptied field rather than one that never had a value.
    edited.phone = QStringLiteral("021-68888888");
    edited.notes = QStringLiteral("老客户");
    CompanyFormResult r = named(QStringLiteral("远山贸易"));
    r.notes = QStringLiteral("老客户");
    SaveRun save;
    QVERIFY(save.run(r, edited));
    const QJsonObject body = lastBody(QStringLiteral("PUT"), clientPath(QStringLiteral("c1")));
    QVERIFY(!body.contains(QStringLiteral("phone")));
    // An emptied field is named in clear_fields and its own key is left out of the body. This
    // check also proves that a PUT body was found, which the absence check above cannot do alone.
    QCOMPARE(body.value(QStringLiteral("clear_fields")).toArray(), QJsonArray{QStringLiteral("phone")});
    QCOMPARE(body.value(QStringLiteral("notes")).toString(), QStringLiteral("老客户"));
    QCOMPARE(save.reloads, 1);
    QCOMPARE(shownBanners(&save.host.window), QStringList());
}

void CompanySaveTest::cloudUpdateWithFailedValue()
{
    useLocalDataMode(false);
    using namespace client_routes;
    namespace cf = custom_field_routes;
    routeUpdateClient(fixture->backend(), QStringLiteral("c1"), clientJson(QStringLiteral("c1"), QStringLiteral("远山贸易")));
    cf::routeSetValue(fixture->backend(), QStringLiteral("c1"), QStringLiteral("cf-a"), 500);
    Client edited;
    edited.id = QStringLiteral("c1");
    edited.name = QStringLiteral("远山贸易");
    CompanyFormResult r = named(QStringLiteral("远山贸易"));
    // A change without a value is still a change and is sent to the backend; here that request
    // fails with 500 after the client update has succeeded.
    r.customFieldChanges = {{QStringLiteral("cf-a"), std::nullopt}};
    SaveRun save;
    // True despite the failed value, because the client was already updated by then; the failure
    // shows up as a log line and a warning instead.
    QVERIFY(save.run(r, edited));
    QCOMPARE(logged(QStringLiteral("保存自定义字段失败（公司已更新）：1 项")), 1);
    QCOMPARE(shownBanners(&save.host.window),
             QStringList{QStringLiteral("请注意|客户已更新，但自定义字段保存失败，可重新编辑补充")});
    QCOMPARE(save.reloads, 1);
}

void CompanySaveTest::refusedCloudCreateShowsBackendText()
{
    useLocalDataMode(false);
    client_routes::routeCreateClient(fixture->backend(), R"({"detail":"客户名称已存在"})", 409);
    CompanyFormResult r = named(QStringLiteral("远山贸易"));
    r.contacts = {row(QStringLiteral("张三"))};
    SaveRun save;
    QVERIFY(!save.run(r));
    QCOMPARE(save.reloads, 0);
    // The detail text of the 409 answer is shown to the user as it came, behind the general title.
    QCOMPARE(shownBanners(&save.host.window), QStringList{QStringLiteral("创建客户失败|客户名称已存在")});
    QCOMPARE(logged(QStringLiteral("创建公司异常")), 1);
    // The refused create is the only request, so the typed contact was not sent.
    QCOMPARE(fixture->backend().requests().size(), 1);
}

void CompanySaveTest::listAddsThroughTheDialog()
{
    useLocalDataMode(true);
    registerCompanyDialogInto(ShellRegistry::instance());
    ThemedWindow host(AppThemeMode::light, QSize(1280, 800));
    auto *page = new ClientListPage({}, &host.window);
    host.column->addWidget(page);
    (void)host.show();
    // The spy is connected before start(), so a load that finishes early is not missed.
    QSignalSpy settled(page, &ClientListPage::loadFinished);
    auto starting = page->start();
    QVERIFY(waitUntil([&] { return !settled.isEmpty() && !page->isLoading(); }));
    QVERIFY(page->addButton()->isActive());
    QVERIFY(page->emptyAddButton()->isActive());
    // The list is empty in a new fixture, so the dialog is opened from the button of the empty
    // state.
    page->emptyAddButton()->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *dialog = DialogRoute::topmost()->findChild<CompanyDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("添加客户"));
    dialog->input(QStringLiteral("name"))->setText(QStringLiteral("新客户"));
    settled.clear();
    dialog->submitButton()->activate();
    // The new row can appear only after the save has finished and the list has loaded again, so
    // this one wait covers both.
    QVERIFY(waitUntil([&] { return page->rows().size() == 1; }));
    QCOMPARE(page->rows().front().name, QStringLiteral("新客户"));
    QVERIFY(!DialogRoute::topmost());
}

// Regression: a full disk closed the dialog with the general failure text and
// the typed client was gone; the dialog now stays open as typed and says why.
// And the pressed "添加" handed the keyboard to "问题反馈" while disabled, so
// Return opened feedback instead of trying again.
void CompanySaveTest::fullDiskKeepsTheDialogOpen()
{
    useLocalDataMode(true);
    registerCompanyDialogInto(ShellRegistry::instance());
    int feedbackOpened = 0;
    ShellRegistry::instance().setFeedbackOpener([&](QWidget *, const FeedbackRequest &) { ++feedbackOpened; });
    // The opener refers to the local counter, so it must be gone before the counter is. Declared
    // later, the guard runs first, also when a failed check returns early.
    const auto noOpener = qScopeGuard([] { ShellRegistry::instance().setFeedbackOpener({}); });
    ThemedWindow host(AppThemeMode::light, QSize(1280, 800));
    auto *page = new ClientListPage({}, &host.window);
    host.column->addWidget(page);
    (void)host.show();
    QSignalSpy settled(page, &ClientListPage::loadFinished);
    auto starting = page->start();
    QVERIFY(waitUntil([&] { return !settled.isEmpty() && !page->isLoading(); }));
    page->emptyAddButton()->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    // Kept so that a later check can tell the same open dialog from a new one that looks alike.
    DialogRoute *route = DialogRoute::topmost();
    auto *dialog = route->findChild<CompanyDialog *>();
    QVERIFY(dialog);
    // The character takes 3 bytes in UTF-8, so the notes come to 60,000 bytes.
    const QString notes(20000, QChar(0x8bb0)); // more than the pages left
    dialog->input(QStringLiteral("name"))->setText(QStringLiteral("新客户"));
    dialog->input(QStringLiteral("notes"))->setText(notes);
    // Set only now, so that loading the list and opening the dialog are not affected by the cap.
    QVERIFY(runTask(fixture->db()->capGrowth(0)));

    QVERIFY(dialog->feedbackButton()->isActive());
    // A real mouse event instead of activate(), so the press passes through Qt's own event and
    // focus handling, which the focus check below depends on.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    const QString full = QStringLiteral("创建客户失败|") + kDiskFullMessage;
    QVERIFY2(waitUntil([&] { return shownBanners(&host.window).contains(full); }),
             qPrintable(shownBanners(&host.window).join(QLatin1Char(';'))));
    // The button is disabled while the save runs, and a disabled widget cannot hold the focus, so
    // the focus is checked only after it is enabled again.
    QVERIFY(waitUntil([&] { return dialog->submitButton()->isEnabled(); }));
    QCOMPARE(DialogRoute::topmost(), route);
    QCOMPARE(dialog->input(QStringLiteral("name"))->text(), QStringLiteral("新客户"));
    QCOMPARE(dialog->input(QStringLiteral("notes"))->text(), notes);
    // The failed save must leave no partly stored client behind.
    QCOMPARE(runTaskValue(fixture->db()->count(LocalClientsTable::def)), qint64(0));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->submitButton()));

    // Space is back: Return tries the same input again, it saves and the dialog closes.
    QVERIFY(runTask(fixture->db()->capGrowth(1'000'000)));
    // The key goes to whichever widget has the focus, not to the submit button by name. Had the
    // focus moved to the feedback button, the counter checked at the end would show it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return page->rows().size() == 1; }));
    QVERIFY(!DialogRoute::topmost());
    QCOMPARE(page->rows().front().name, QStringLiteral("新客户"));
    QCOMPARE(feedbackOpened, 0);
}

} // namespace corvana::test
