/*
 * Drives the connector settings page through its actions and checks what the user and the backend
 * would see. A test fills the fake cloud or the local store, builds a page in a host window, waits
 * until loading ends, starts an action as a task, answers its dialog and then runs the task to its
 * end. Results are read from toasts, recorded requests, stored configs and preferences. A
 * signed-in session puts the page in cloud mode; without one it works on McpConnectorStore. The
 * OAuth tests also follow the pending sign-in, which lives in three preference keys shared by the
 * page, the deep link and the result page.
 */
#include "tests/agent/mcp/mcp_tests.h"
#include "tests/agent/mcp/mcp_page_fixture.h"

#include "app/agent/mcp/mcp_config_json.h"
#include "app/agent/mcp/mcp_oauth.h"
#include "app/agent/mcp/ui/mcp_oauth_result_page.h"
#include "app/core/date_time.h"
#include "app/core/token_store.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/form_text_field.h"
#include "tests/support/clock_at.h"

#include <QScopeGuard>
#include <QUrlQuery>

namespace corvana::test {

namespace {

// Four rows chosen to differ where the page branches: c1 is healthy with a key, c2 is OAuth and
// unhealthy, c3 is disabled and lacks its key, p1 is a preset. c3 has no health_status and p1 no
// tool_count, which exercises the texts for absent values.
const char *const kActionRows = R"([
  {"id":"c1","name":"Docs","url":"https://docs.example/mcp","transport":"http","auth_type":"api_key","has_api_key":true,"enabled":true,"health_status":"healthy","tool_count":3},
  {"id":"c2","name":"Drive","url":"https://drive.example/mcp","transport":"http","auth_type":"oauth","enabled":true,"health_status":"unhealthy","tool_count":0},
  {"id":"c3","name":"Search","url":"https://search.example/mcp","transport":"http","auth_type":"api_key","has_api_key":false,"enabled":false,"tool_count":0},
  {"id":"p1","name":"Preset","url":"https://preset.example/mcp","transport":"http","auth_type":"none","is_preset":true,"enabled":true,"health_status":"healthy"}
])";

// Returns the first row with this id, or a null Json when there is none. The callers don't check
// for null, so a mistyped id shows up only as a failure later in the test.
Json actionRow(const QString &id, const Json &rows)
{
    for (const Json &row : rows)
        if (json::stringAt(row, "id") == std::optional<QString>(id))
            return row;
    return Json();
}

// Types into the open text dialog and presses its button.
bool answerTextDialog(const QString &text, const QString &button)
{
    // The dialog opens some time after the action starts, so its text field is polled for. The
    // helper reports failure through its result, which lets the caller's QVERIFY stop the test at
    // the right place.
    if (!waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<FormTextField *>(); }))
        return false;
    DialogRoute::topmost()->findChild<FormTextField *>()->setText(text);
    CorvanaButton *pressed = dialogButton(button);
    if (!pressed)
        return false;
    // This only presses the button. The action's own task still has to be run by the caller before
    // its effects can be checked.
    pressed->activate();
    return true;
}

// Gives one entry per matching request, in the order the backend returns them. A body that does
// not parse becomes a null Json and is not skipped, so the size of the list is also the number of
// requests.
QList<Json> bodiesTo(const FakeBackend &backend, const QByteArray &method, const QString &path)
{
    QList<Json> bodies;
    for (const RecordedRequest &request : backend.requestsTo(path))
        if (request.method == method)
            bodies.append(json::parse(request.body).value_or(Json()));
    return bodies;
}

// Treats the end of the list as the newest toast. With no toast it returns an empty string, so a
// comparison fails in the normal way and nothing reads past an empty list.
QString lastToast(const QWidget *window)
{
    const QStringList texts = toastTexts(window);
    return texts.isEmpty() ? QString() : texts.last();
}

// Allows each channel to be off by up to 23, so that blended or slightly shifted pixels still
// count: 200 against 223 matches, 200 against 224 does not. Alpha is ignored.
bool sameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// Renders the widget and looks for one pixel near the colour, stopping at the first hit. It shows
// that the colour is painted somewhere, not how much of it there is.
bool holdsInk(QWidget *widget, const QColor &colour)
{
    const QImage shot = widget->grab().toImage();
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (sameColour(shot.pixelColor(x, y), colour))
                return true;
    return false;
}

// A keychain that refuses every write and delete of an item whose key begins
// with `refused` (every item when empty) and keeps the others: the stored
// list still loads, each write of it that touches a refused item fails whole.
class RefusingTokenStore final : public TokenStore
{
public:
    explicit RefusingTokenStore(QString refused = {})
        : m_refused(std::move(refused))
    {
    }
    // Reading never refuses; an unknown key is an empty optional. That is why a list can still
    // load while writes fail.
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        const auto it = m_items.constFind(key);
        co_return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        // The check comes before the insert, so a refused write leaves the earlier value in place.
        // Thrown inside a coroutine, the exception reaches the caller when it awaits the task.
        if (key.startsWith(m_refused))
            throw std::runtime_error("keychain write refused");
        m_items.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override
    {
        if (key.startsWith(m_refused))
            throw std::runtime_error("keychain delete refused");
        m_items.remove(key);
        co_return;
    }

private:
    QString m_refused;
    QHash<QString, QString> m_items;
};

} // namespace

void McpActionsTest::init()
{
    // Qt Test calls this before each test function and before each data row, so no row inherits
    // the backend or session of the one before.
    m_fixture = std::make_unique<McpPageFixture>();
}

void McpActionsTest::cleanup()
{
    // A check that fails while a dialog is open leaves the route behind and its task suspended.
    // Finishing the routes from the top down ends those tasks; the loop relies on finish() taking
    // the route off the top.
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(DialogRoute::gone);
    // The released tasks may still use the fixture's backend, so they get time to finish before
    // the fixture is destroyed.
    settle();
    m_fixture.reset();
}

// Badges and button names are written as one string joined by a bar, so a row fixes their order as
// well as their presence. An empty warning means that the warning label must not exist or must be
// blank.
void McpActionsTest::details_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("badges");
    QTest::addColumn<QString>("tools");
    QTest::addColumn<bool>("keyNotice");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("buttons");
    QTest::newRow("healthy key row") << "owner" << "c1" << "已启用|已连接|API KEY"
                                     << "已注入 3 个工具——工具随 MCP 会话自动发现，在对话中即可直接调用。" << false << ""
                                     << "mcpDetailsEdit|mcpDetailsKey|mcpDetailsDelete";
    // An OAuth connector can only be deleted here: neither the edit nor the key button appears. It
    // is enabled and its health is known to be bad, which selects the warning about the address
    // and the key.
    QTest::newRow("oauth, no tools") << "owner" << "c2" << "已启用|未连接|OAUTH" << "工具数量将在首次健康检查后更新。" << false
                                     << "连接不健康：请检查 URL 是否为 MCP 端点（通常以 /mcp 结尾）及密钥是否有效"
                                     << "mcpDetailsDelete";
    // The absent health status reads as not connected, and the missing key adds both a fourth
    // badge and the notice. The warning differs from the one for c2, which is reported unhealthy.
    QTest::newRow("missing key") << "owner" << "c3" << "已禁用|未连接|API KEY|未配置 Key"
                                 << "工具数量将在首次健康检查后更新。" << true
                                 << "未发现任何工具：URL 可能不是 MCP 端点，请编辑修正或删除后从市场重装"
                                 << "mcpDetailsEdit|mcpDetailsKey|mcpDetailsDelete";
    QTest::newRow("preset") << "owner" << "p1" << "已启用|已连接|预置" << "工具数量将在首次健康检查后更新。" << false << ""
                            << "mcpDetailsClose";
    // The same connector as in the first row with the same badges, but a member gets only the
    // close button. The role alone makes the difference.
    QTest::newRow("member") << "member" << "c1" << "已启用|已连接|API KEY"
                            << "已注入 3 个工具——工具随 MCP 会话自动发现，在对话中即可直接调用。" << false << ""
                            << "mcpDetailsClose";
}

void McpActionsTest::details()
{
    QFETCH(QString, role);
    QFETCH(QString, id);
    QFETCH(QString, badges);
    QFETCH(QString, tools);
    QFETCH(bool, keyNotice);
    QFETCH(QString, warning);
    QFETCH(QString, buttons);
    m_fixture->signIn(QStringLiteral("team"), role);
    // The fake connector set must exist before the page is created, since the page's first load
    // asks the backend for these rows.
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    // The task does not end until the dialog is closed, so it is kept in a variable while the
    // dialog is examined and run to its end at the bottom.
    auto showing = page->showConnectorDetails(actionRow(id, set.rows()));
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    DialogRoute *route = DialogRoute::topmost();
    QStringList shown;
    for (const McpStatusBadge *badge : route->findChildren<McpStatusBadge *>())
        shown << badge->text();
    QCOMPARE(shown.join(QLatin1Char('|')), badges);
    QCOMPARE(route->findChild<QLabel *>(QStringLiteral("mcpDetailsTools"))->text(), tools);
    QCOMPARE(route->findChild<QWidget *>(QStringLiteral("mcpDetailsKeyNotice")) != nullptr, keyNotice);
    const QLabel *warned = route->findChild<QLabel *>(QStringLiteral("mcpDetailsWarningText"));
    QCOMPARE(warned ? warned->text() : QString(), warning);
    QStringList names;
    // Only names with the mcpDetails prefix are collected, which keeps any other button inside the
    // dialog out of the comparison.
    for (const CorvanaButton *button : route->findChildren<CorvanaButton *>())
        if (button->objectName().startsWith(QStringLiteral("mcpDetails")))
            names << button->objectName();
    QCOMPARE(names.join(QLatin1Char('|')), buttons);
    // The first pair of brackets fetches the close callback and the second calls it.
    topFrame()->onClose()();
    QVERIFY(runTask(std::move(showing)));
}

// Walks one action through a successful write, a refused one, a page that vanishes during the
// call, and local mode. The stages build on each other, as toasts and recorded requests pile up in
// the same host and backend.
void McpActionsTest::toggle()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    QVERIFY(runTask(page->toggleConnector(actionRow(QStringLiteral("c1"), set.rows()), false)));
    const QList<Json> bodies = bodiesTo(*m_fixture->backend, "PATCH", kConnectorsPath + QStringLiteral("/c1"));
    QCOMPARE(bodies.size(), 1);
    // The request must carry the flag and nothing else, so that toggling cannot overwrite other
    // settings of the connector.
    MCP_COMPARE_JSON(bodies.first(), json::parse(QByteArray(R"({"enabled":false})")).value());
    QCOMPARE(lastToast(&host.window), QStringLiteral("已禁用"));
    // Checked on the page's own rows, which shows that the new state arrived there and not only at
    // the backend.
    QCOMPARE(json::boolAt(actionRow(QStringLiteral("c1"), Json(page->rows())), "enabled"), std::optional<bool>(false));

    // A refused write: the mapped text after "操作失败：", no success.
    set.setPatchStatus(403);
    QVERIFY(runTask(page->toggleConnector(actionRow(QStringLiteral("c1"), set.rows()), true)));
    QVERIFY(lastToast(&host.window).startsWith(QStringLiteral("操作失败：")));
    // Searches all toasts, not just the last one, because a wrong success message could have come
    // before the failure text.
    QVERIFY(!toastTexts(&host.window).contains(QStringLiteral("已启用")));

    // The page closes while the call runs: no toast, no reload.
    set.setPatchStatus(200);
    // The hold keeps the reply back until release() is called. This makes it certain that the page
    // is deleted after the request went out and before its answer arrives.
    auto hold = std::make_shared<ReplyHold>();
    m_fixture->backend->route("PATCH", kConnectorsPath + QStringLiteral("/c3"),
                              FakeReply::json(R"({"id":"c3","enabled":true})").heldBy(hold));
    // Both counts are taken before the call starts, so the later comparison covers everything this
    // call could have added.
    const int lists = m_fixture->listCount();
    const int toasts = int(toastTexts(&host.window).size());
    auto toggling = page->toggleConnector(actionRow(QStringLiteral("c3"), set.rows()), true);
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    delete page;
    hold->release();
    // The task has outlived its page. It must still end normally and touch neither the deleted
    // page nor the window's toasts.
    QVERIFY(runTask(std::move(toggling)));
    // Something that must not happen cannot be waited for, so a short pause gives a late toast or
    // reload the chance to appear before the counts are compared.
    QTest::qWait(30);
    QCOMPARE(m_fixture->listCount(), lists);
    QCOMPARE(int(toastTexts(&host.window).size()), toasts);

    // Local mode: the stored flag changes.
    runTask(ApiClient::instance().clearSession());
    // With the session cleared, the next page works locally. The connector has to be stored before
    // that page is created in order to be in its first load.
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(localConnector(QStringLiteral("l1"), QStringLiteral("本地")))));
    McpSettings *local = host.add(new McpSettings(true));
    local->show();
    QVERIFY(waitUntil([&] { return !local->isLoading() && local->isLocalMode(); }));
    QVERIFY(runTask(local->toggleConnector(local->rows().first(), false)));
    // Loaded from the store and not read from the page, so the check proves that the flag was
    // saved.
    QVERIFY(!runTaskValue(McpConnectorStore::instance().load()).first().enabled);
    QCOMPARE(lastToast(&host.window), QStringLiteral("已禁用"));
}

void McpActionsTest::deleteConnector()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    // A preset: the warning, and no dialog at all.
    QVERIFY(runTask(page->deleteConnector(actionRow(QStringLiteral("p1"), set.rows()))));
    QCOMPARE(lastToast(&host.window), QStringLiteral("预置 Connector 不可删除"));
    QVERIFY(!DialogRoute::topmost());

    // Deletion waits for a confirmation, so the task is started but not yet run to its end. The
    // order is fixed: wait for the button, press it, then run the task.
    auto removing = page->deleteConnector(actionRow(QStringLiteral("c1"), set.rows()));
    QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("mcpDeleteConfirm")) != nullptr; }));
    QVERIFY(visibleLabelText(DialogRoute::topmost()).contains(QStringLiteral("确定删除「Docs」吗？")));
    dialogButton(QStringLiteral("mcpDeleteConfirm"))->activate();
    QVERIFY(runTask(std::move(removing)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("已删除"));
    // Four rows less the deleted c1; the refused attempt on the preset removed none.
    QCOMPARE(page->rows().size(), 3);

    // Local: the entry and its keychain item go.
    runTask(ApiClient::instance().clearSession());
    McpConnectorConfig keyed = localConnector(QStringLiteral("l1"), QStringLiteral("本地"));
    keyed.authType = QStringLiteral("api_key");
    keyed.authConfig["api_key"] = "sk-local";
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(keyed)));
    // Proves first that the secret is in the keychain. Without this, the check at the end that it
    // is gone could pass although it was never written.
    QVERIFY(m_fixture->env->keychain->items.contains(mcpSecretsItemKey(QStringLiteral("l1"))));
    McpSettings *local = host.add(new McpSettings(true));
    local->show();
    QVERIFY(waitUntil([&] { return !local->isLoading() && local->isLocalMode(); }));
    auto localRemoving = local->deleteConnector(local->rows().first());
    QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("mcpDeleteConfirm")) != nullptr; }));
    dialogButton(QStringLiteral("mcpDeleteConfirm"))->activate();
    QVERIFY(runTask(std::move(localRemoving)));
    QVERIFY(runTaskValue(McpConnectorStore::instance().load()).isEmpty());
    QVERIFY(!m_fixture->env->keychain->items.contains(mcpSecretsItemKey(QStringLiteral("l1"))));
    QVERIFY(local->rows().isEmpty());
}

// Saving a key sets off more than a write: a reload, then a health check that runs on after the
// action's task has ended, then a second reload prompted by its signal. The test counts each of
// these.
void McpActionsTest::cloudKeyThenHealthCheck()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    int healthChecked = 0;
    // The page is the connection's context object, so the lambda is disconnected when the page
    // goes. The comparison adds 1 for healthChecked and 0 for other changes.
    QObject::connect(&mcpOAuthChanges(), &McpOAuthChanges::changed, page,
                     [&](McpOAuthChange change) { healthChecked += change == McpOAuthChange::healthChecked; });
    const int before = m_fixture->listCount();
    auto keying = page->configureApiKey(actionRow(QStringLiteral("c3"), set.rows()));
    // The spaces around the key are deliberate; the body checked below holds the trimmed "sk-new".
    QVERIFY(answerTextDialog(QStringLiteral(" sk-new "), QStringLiteral("mcpConnectorKeySave")));
    QVERIFY(runTask(std::move(keying)));
    const QList<Json> bodies = bodiesTo(*m_fixture->backend, "PATCH", kConnectorsPath + QStringLiteral("/c3"));
    QCOMPARE(bodies.size(), 1);
    // The connector is disabled, and the request repeats that state along with the key, so saving
    // a key does not switch it on.
    MCP_COMPARE_JSON(bodies.first(), json::parse(QByteArray(R"({"enabled":false,"auth_config":{"api_key":"sk-new"}})")).value());
    QCOMPARE(lastToast(&host.window), QStringLiteral("API Key 已更新"));
    QVERIFY(waitUntil([&] { return healthChecked == 1; }));
    // One normal reload after the write, one silent one on healthChecked.
    QVERIFY(waitUntil([&] { return m_fixture->listCount() == before + 2; }));
    // The wait above would also succeed just before an unwanted third reload; the pause and the
    // second comparison rule that out.
    QTest::qWait(30);
    QCOMPARE(m_fixture->listCount(), before + 2);
    // The row started with a tool count of 0, so 3 can only be there if the page loaded again
    // after the health check.
    QCOMPARE(json::intAt(actionRow(QStringLiteral("c3"), Json(page->rows())), "tool_count"), std::optional<qint64>(3));
}

void McpActionsTest::localKey_data()
{
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // Saving "k1" puts it in api_key and in the variable that was empty. OTHER_TOKEN already has
    // the value "x" and keeps it.
    QTest::newRow("empty variable filled, other kept")
        << R"({"command":"npx","env":{"BRAVE_API_KEY":"","OTHER_TOKEN":"x"}})" << "k1"
        << R"({"command":"npx","env":{"BRAVE_API_KEY":"k1","OTHER_TOKEN":"x"},"api_key":"k1"})";
    // Variables are matched by value: A_KEY holds "old", the same as the previous api_key, so both
    // change to "new" together.
    QTest::newRow("previous key replaced everywhere")
        << R"({"command":"npx","api_key":"old","env":{"A_KEY":"old"}})" << "new"
        << R"({"command":"npx","api_key":"new","env":{"A_KEY":"new"}})";
    // The blank entry trims to nothing and so clears the key. A_KEY held the previous key and is
    // emptied with it, while OTHER and B_TOKEN hold other values and stay.
    QTest::newRow("empty key clears only the previous key")
        << R"({"command":"npx","api_key":"old","env":{"A_KEY":"old","OTHER":"o","B_TOKEN":"mine"}})" << " "
        << R"({"command":"npx","api_key":"","env":{"A_KEY":"","OTHER":"o","B_TOKEN":"mine"}})";
}

// Runs without a session, so the key goes into the local config. The whole authConfig is compared,
// which also shows that the command entry survives the change.
void McpActionsTest::localKey()
{
    QFETCH(QString, auth);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    McpConnectorConfig config = localConnector(QStringLiteral("l1"), QStringLiteral("Brave"), QStringLiteral("npx"));
    config.authType = QStringLiteral("api_key");
    config.authConfig = json::parse(auth).value();
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(config)));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    auto keying = page->configureApiKey(page->rows().first());
    QVERIFY(answerTextDialog(key, QStringLiteral("mcpConnectorKeySave")));
    QVERIFY(runTask(std::move(keying)));
    MCP_COMPARE_JSON(runTaskValue(McpConnectorStore::instance().load()).first().authConfig, json::parse(expected).value());
    QCOMPARE(lastToast(&host.window), QStringLiteral("API Key 已更新"));
}

void McpActionsTest::refusedLocalWrites_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("toast");
    // A toggle reports a general reason after its usual failure prefix, while delete and key each
    // have a fixed text of their own.
    QTest::newRow("toggle") << "toggle" << "操作失败：请稍后重试";
    QTest::newRow("delete") << "delete" << "删除失败";
    QTest::newRow("key") << "key" << "保存失败，请重试";
}

void McpActionsTest::refusedLocalWrites()
{
    QFETCH(QString, action);
    QFETCH(QString, toast);
    McpConnectorConfig keyed = localConnector(QStringLiteral("l1"), QStringLiteral("本地"));
    keyed.authType = QStringLiteral("api_key");
    keyed.authConfig["api_key"] = "sk-local";
    // The connector must be saved while the keychain still accepts writes. With the refusing store
    // installed first, this preparation would itself fail.
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(keyed)));
    TokenStore::install(std::make_shared<RefusingTokenStore>());
    // The fixture's sign-out at the end writes the keychain too.
    const auto restore = qScopeGuard([] { TokenStore::install(std::make_shared<InMemoryTokenStore>()); });
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    // The replacement keychain is empty, yet the connector must still be listed; otherwise there
    // would be no row to act on.
    QVERIFY(waitUntil([&] { return !page->isLoading() && page->rows().size() == 1; }));
    const Json row = page->rows().first();
    if (action == u"toggle") {
        QVERIFY(runTask(page->toggleConnector(row, false)));
    } else if (action == u"delete") {
        auto removing = page->deleteConnector(row);
        QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("mcpDeleteConfirm")) != nullptr; }));
        dialogButton(QStringLiteral("mcpDeleteConfirm"))->activate();
        QVERIFY(runTask(std::move(removing)));
    } else {
        auto keying = page->configureApiKey(row);
        QVERIFY(answerTextDialog(QStringLiteral("sk-new"), QStringLiteral("mcpConnectorKeySave")));
        QVERIFY(runTask(std::move(keying)));
    }
    // The failure is told and nothing of the write is kept: the row stays as it was.
    QCOMPARE(lastToast(&host.window), toast);
    const QStringList told = toastTexts(&host.window);
    // A success text must not appear at any point, not even ahead of the failure toast.
    for (const char *success : {"已禁用", "已删除", "API Key 已更新"})
        QVERIFY(!told.contains(QString::fromUtf8(success)));
    const QList<McpConnectorConfig> stored = runTaskValue(McpConnectorStore::instance().load());
    QCOMPARE(stored.size(), 1);
    // The connector was stored enabled, so this catches a refused toggle that still changed the
    // saved flag.
    QVERIFY(stored.first().enabled);
    QCOMPARE(page->rows().size(), 1);
}

void McpActionsTest::manualInstall()
{
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    // New ids contain the current time in milliseconds, so the clock is fixed to make them
    // predictable.
    const ClockAt clock(DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));
    auto installing = page->manualInstall();
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    QCOMPARE(topFrame()->titleLabel()->text(), QStringLiteral("手动安装 MCP 插件"));
    QVERIFY(answerTextDialog(QStringLiteral(R"({"mcpServers":{"a":{"url":"https://a.example/mcp"},"x":{"headers":{}},
        "fs":{"command":"npx","args":["-y","srv"]}}})"),
                             QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(installing)));
    // Of three entries, "a" has an address and "fs" a command, while "x" has only headers. Two are
    // installed, and the third is named with its reason.
    QCOMPARE(lastToast(&host.window), QStringLiteral("已安装 2/3 个插件；未安装：「x」缺少服务地址（url）"));
    const QList<McpConnectorConfig> stored = runTaskValue(McpConnectorStore::instance().load());
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].id, QStringLiteral("manual_1700000000000_0"));
    // The second id ends in 1: the rejected entry leaves no gap in the numbering.
    QCOMPARE(stored[1].id, QStringLiteral("manual_1700000000000_1"));
    QCOMPARE(stored[1].transport, McpTransport::stdio);
    QCOMPARE(page->rows().size(), 2);

    // A pasted mask is no secret: that entry is skipped and listed.
    auto masked = page->manualInstall();
    // This text has no mcpServers wrapper; a plain object of named servers is accepted as well.
    QVERIFY(answerTextDialog(QStringLiteral(R"({"m":{"url":"https://m.example","headers":{"Authorization":"Bearer ••••••••"}}})"),
                             QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(masked)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("未安装任何插件（共 1 个）；未安装：「m」密钥仍是 •••••••• 占位，请填写实际值"));

    // Format errors and the general error.
    auto broken = page->manualInstall();
    QVERIFY(answerTextDialog(QStringLiteral("[1]"), QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(broken)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("JSON 解析失败：无法识别的配置格式"));
    auto badArgs = page->manualInstall();
    // The text is valid JSON of a known shape, but args is a string and not a list. That gives the
    // general failure message, unlike the array above, which is reported as a format error.
    QVERIFY(answerTextDialog(QStringLiteral(R"({"fs":{"command":"npx","args":"-y"}})"), QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(badArgs)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("安装失败"));

    // Cloud: a stdio entry is refused, a failed create only lowers the count.
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend);
    set.failCreateOf(QStringLiteral("b"));
    // The page was opened without a session. This reload makes it notice the sign-in, and without
    // it the next install would still go to the local store.
    QVERIFY(runTask(page->load(false)));
    auto cloud = page->manualInstall();
    QVERIFY(answerTextDialog(QStringLiteral(R"({"a":{"url":"https://a.example/mcp","headers":{"X-Api-Key":"k"}},
        "b":{"url":"https://b.example/mcp"},"fs":{"command":"npx"}})"),
                             QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(cloud)));
    // One of three succeeds. The stdio entry is named with its reason, while the failed create of
    // "b" shows only in the numbers.
    QCOMPARE(lastToast(&host.window),
             QStringLiteral("已安装 1/3 个插件；未安装：「fs」仅本地模式可用：stdio 连接器在本机启动，云端模式无法安装"));
    const QList<Json> creates = bodiesTo(*m_fixture->backend, "POST", kConnectorsPath);
    // Both remote entries were sent and the stdio entry was not, so it was turned down before any
    // request.
    QCOMPARE(creates.size(), 2);
    // A custom header is turned into key settings: its name goes into header_name, and since the
    // value "k" has no scheme word, the prefix is empty.
    MCP_COMPARE_JSON(creates.first()["auth_config"],
                     json::parse(QByteArray(R"({"api_key":"k","header_name":"X-Api-Key","prefix":""})")).value());
}

// Runs four edits one after another on the same store, so each stage starts from what the one
// before it left behind.
void McpActionsTest::localEdit()
{
    McpConnectorConfig config = localConnector(QStringLiteral("l1"), QStringLiteral("Docs"));
    config.authType = QStringLiteral("api_key");
    config.authConfig = json::parse(QByteArray(R"({"api_key":"sk-1","header_name":"Authorization","prefix":"Bearer"})")).value();
    // The extra header is there to show that an edit keeps settings which have nothing to do with
    // the key.
    config.headers = json::parse(QByteArray(R"({"X-Trace":"on"})")).value();
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(config)));
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(localConnector(QStringLiteral("l2"), QStringLiteral("Other")))));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    const Json row = page->rows().first();

    // Unchanged text: the stored config and its keychain item stay as they were.
    auto editing = page->editConnector(row);
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    QCOMPARE(topFrame()->titleLabel()->text(), QStringLiteral("编辑连接器「Docs」"));
    const QString shown = DialogRoute::topmost()->findChild<FormTextField *>()->text();
    // The dialog must show the mask in place of the stored key.
    QVERIFY(!shown.contains(QStringLiteral("sk-1")));
    QVERIFY(answerTextDialog(shown, QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(editing)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("连接器已更新"));
    QList<McpConnectorConfig> stored = runTaskValue(McpConnectorStore::instance().load());
    // Submitting the mask unchanged has to bring back the stored key "sk-1". Comparing the whole
    // config catches any field lost on the way through the text and back.
    QCOMPARE(stored.first(), config);
    QVERIFY(m_fixture->env->keychain->items.contains(mcpSecretsItemKey(QStringLiteral("l1"))));

    // A new key replaces; a second pasted server becomes a new connector after the others.
    QString changed = shown;
    changed.replace(QStringLiteral("Bearer ••••••••"), QStringLiteral("Bearer sk-2"));
    // Adds a second server by replacing the run of closing braces. This works only while the
    // dialog's text is compact, with no white space between those braces.
    changed.replace(QStringLiteral("}}}"), QStringLiteral(R"(}},"Extra":{"url":"https://x.example/mcp"}})"));
    // The row was read before the first save. Its id still names the stored connector, so the edit
    // finds the right one.
    auto second = page->editConnector(row);
    QVERIFY(answerTextDialog(changed, QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(second)));
    stored = runTaskValue(McpConnectorStore::instance().load());
    QCOMPARE(stored.size(), 3);
    // The edited connector keeps both its id and its place in the list; only the added server gets
    // a generated id and goes to the end.
    QCOMPARE(stored[0].id, QStringLiteral("l1"));
    MCP_COMPARE_JSON(stored[0].authConfig["api_key"], Json("sk-2"));
    QCOMPARE(stored[1].id, QStringLiteral("l2"));
    QVERIFY(stored[2].id.startsWith(QStringLiteral("manual_")));
    QCOMPARE(stored[2].name, QStringLiteral("Extra"));

    // A bare mask with nothing behind it: the problem, nothing written.
    auto third = page->editConnector(page->rows().at(1));
    // Connector l2 has no stored key, so here the mask stands for nothing and cannot be resolved.
    // In the first edit the same mask was accepted.
    QVERIFY(answerTextDialog(QStringLiteral(R"({"mcpServers":{"Other":{"url":"https://l2.example/mcp","headers":{"X-Api-Key":"••••••••"}}}})"),
                             QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(third)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("未做修改（旧连接器保留）：「Other」密钥仍是 •••••••• 占位，请填写实际值"));
    QCOMPARE(runTaskValue(McpConnectorStore::instance().load()).at(1), localConnector(QStringLiteral("l2"), QStringLiteral("Other")));

    // OAuth connectors are refused before any dialog.
    Json oauth = row;
    // Spelled with capitals, unlike the "oauth" in the cloud rows, so the refusal must not depend
    // on case.
    oauth["auth_type"] = "OAuth";
    QVERIFY(runTask(page->editConnector(oauth)));
    QVERIFY(!DialogRoute::topmost());
    QVERIFY(lastToast(&host.window).startsWith(QStringLiteral("OAuth 连接器不支持编辑")));
}

// Regression: each pasted server was its own write, so a failure at the
// second left the edited connector replaced and the rest missing.
void McpActionsTest::localMultiServerEditWritesWholeOrNothing()
{
    // The new server's key cannot be kept (a full disk behind the keychain); the old ones can.
    TokenStore::install(std::make_shared<RefusingTokenStore>(mcpSecretsItemKey(QStringLiteral("manual_"))));
    const auto restore = qScopeGuard([] { TokenStore::install(std::make_shared<InMemoryTokenStore>()); });
    // Storing l1 with its key succeeds because its keychain item does not begin with the refused
    // prefix, which covers generated ids only.
    McpConnectorConfig docs = localConnector(QStringLiteral("l1"), QStringLiteral("Docs"));
    docs.authType = QStringLiteral("api_key");
    docs.authConfig = json::parse(QByteArray(R"({"api_key":"sk-1","header_name":"Authorization","prefix":"Bearer"})")).value();
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(docs)));
    const McpConnectorConfig other = localConnector(QStringLiteral("l2"), QStringLiteral("Other"));
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(other)));
    // Keeps the raw stored text. Comparing it at the end also notices a rewrite that would load
    // back as an equal list.
    const QString before = PreferencesStore::instance().getString(kMcpConnectorsKey).value_or(QString());
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading() && page->rows().size() == 2; }));

    auto editing = page->editConnector(page->rows().first());
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    // Two changes in one edit: Docs gets a new address and keeps its key through the mask, and
    // Extra is new with the key "k2". Saving that second key is what the keychain refuses.
    QVERIFY(answerTextDialog(QStringLiteral(R"({"mcpServers":{
        "Docs":{"url":"https://docs-2.example/mcp","headers":{"Authorization":"Bearer ••••••••"}},
        "Extra":{"url":"https://x.example/mcp","headers":{"X-Api-Key":"k2"}}}})"),
                             QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(editing)));
    const QList<McpConnectorConfig> stored = runTaskValue(McpConnectorStore::instance().load());
    QCOMPARE(stored.size(), 2);
    // The old address must still be there, so the change to Docs was not kept although its own key
    // could have been written.
    QCOMPARE(stored.at(0), docs);
    QCOMPARE(stored.at(1), other);
    QCOMPARE(PreferencesStore::instance().getString(kMcpConnectorsKey).value_or(QString()), before);
    QCOMPARE(lastToast(&host.window), QStringLiteral("更新失败：本机未能保存连接器配置，原配置未改动，请重试"));
}

// Separates edits that can be patched in place from those that need the connector deleted and
// created again. The deletes column tells them apart: 0 for a patch or a refusal, 1 for a
// reinstall.
void McpActionsTest::cloudUpdate_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("oldServer");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<int>("deletes");
    // Appended to each reinstall message below, since skills that refer to the connector may be
    // disabled by the removal.
    const QString skills = QStringLiteral("，引用该连接器的技能可能已被停用，请到技能页检查");
    QTest::newRow("rename in place") << "c1" << R"({"mcpServers":{"Docs 2":{"url":"https://docs.example/mcp"}}})" << false
                                     << "连接器已更新" << 0;
    // The text is the same as in the row above, but the server ignores changes of name and
    // address. The page then has to replace the connector.
    QTest::newRow("older server") << "c1" << R"({"mcpServers":{"Docs 2":{"url":"https://docs.example/mcp"}}})" << true
                                  << QStringLiteral("连接器已更新；API Key 需重新配置；原有的请求头（如有）需重新添加；当前服务器版本较旧，更新经由移除后重新添加完成")
                                         + skills
                                  << 1;
    // The pasted text brings its own headers, so this message asks only for the key again. The
    // rows around it whose text has no headers also mention the old ones.
    QTest::newRow("header forces reinstall")
        << "c1" << R"({"mcpServers":{"Docs":{"url":"https://docs.example/mcp","headers":{"Accept":"x"}}}})" << false
        << QStringLiteral("连接器已更新；API Key 需重新配置；本次修改包含无法原地更新的内容（请求头），更新经由移除后重新添加完成") + skills
        << 1;
    // Neither A nor B carries the name Docs, so no entry can be taken as the update of the old
    // connector.
    QTest::newRow("two servers, none keeps the name")
        << "c1" << R"({"A":{"url":"https://a.example/mcp"},"B":{"url":"https://b.example/mcp"}})" << false
        << QStringLiteral("连接器已更新；API Key 需重新配置；原有的请求头（如有）需重新添加；本次修改包含无法原地更新的内容（多台服务器且原连接器被改名），更新经由移除后重新添加完成")
               + skills
        << 1;
    // Docs is recognised by its name and updated in place, and B is added beside it. The
    // Authorization header is taken without forcing a reinstall, unlike Accept above.
    QTest::newRow("two servers, one keeps the name")
        << "c1" << R"({"Docs":{"url":"https://docs.example/mcp","headers":{"Authorization":"Bearer k"}},"B":{"url":"https://b.example/mcp"}})"
        << false << "连接器已更新" << 0;
    // One entry that cannot be installed blocks the whole edit, even though Docs alone would have
    // been fine.
    QTest::newRow("stdio entries refused once")
        << "c1" << R"({"Docs":{"url":"https://docs.example/mcp"},"fs":{"command":"npx"},"gs":{"command":"uvx"}})" << false
        << "未做修改（旧连接器保留）：「fs」仅本地模式可用：stdio 连接器在本机启动，云端模式无法安装" << 0;
    // The update of Docs stands although the added Drive, which shares its name with c2, fails.
    // The expected text stops at the bracket because the reason follows it.
    QTest::newRow("failing extra entry")
        << "c1" << R"({"Docs":{"url":"https://docs.example/mcp"},"Drive":{"url":"https://b.example/mcp"}})" << false
        << "连接器已更新；追加的「Drive」未能安装（" << 0;
}

void McpActionsTest::cloudUpdate()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, oldServer);
    QFETCH(QString, toast);
    QFETCH(int, deletes);
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    set.setIgnoresUrlAndName(oldServer);
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    auto editing = page->editConnector(actionRow(id, set.rows()));
    QVERIFY(answerTextDialog(text, QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(editing)));
    // Some rows give only the start of the toast, so this is a prefix check; on failure it prints
    // the text that was really shown.
    QVERIFY2(lastToast(&host.window).startsWith(toast), qPrintable(lastToast(&host.window)));
    if (QTest::currentDataTag() == QByteArray("stdio entries refused once"))
        QCOMPARE(lastToast(&host.window), toast); // the second stdio entry is not named
    int deleted = 0;
    // Counts deletions on every path, so removing the wrong connector would be noticed too.
    for (const RecordedRequest &request : m_fixture->backend->requests())
        deleted += request.method == "DELETE";
    QCOMPARE(deleted, deletes);
    if (QTest::currentDataTag() == QByteArray("rename in place")) {
        const QList<Json> bodies = bodiesTo(*m_fixture->backend, "PATCH", kConnectorsPath + QStringLiteral("/c1"));
        QCOMPARE(bodies.size(), 1);
        // The address in the pasted text equals the old one and is left out; only the new name and
        // the unchanged enabled state are sent.
        MCP_COMPARE_JSON(bodies.first(), json::parse(QByteArray(R"({"enabled":true,"name":"Docs 2"})")).value());
        QCOMPARE(json::stringAt(set.row(QStringLiteral("c1")), "name"), std::optional<QString>(QStringLiteral("Docs 2")));
    }
}

// A reinstall deletes the old connector before it creates the new one. This test breaks each of
// the two steps in turn and checks what remains for the user.
void McpActionsTest::failedCreateRestoresTheOldConnector()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    set.failCreateOf(QStringLiteral("Search"), 500); // the first attempt only: renamed below
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));

    // A disabled connector reinstalled with a header: the create fails, the old one comes back disabled.
    set.failCreateOf(QStringLiteral("Search"), 500);
    McpConnectorSet *raw = &set;
    Q_UNUSED(raw);
    // The first create is the edited connector and fails; the second is the attempt to put the old
    // one back and returns the new id srv_9.
    m_fixture->backend->routeSequence("POST", kConnectorsPath,
                                      {FakeReply::json(R"({"detail":"boom"})", 500),
                                       FakeReply::json(R"({"id":"srv_9","name":"Search"})", 201)});
    m_fixture->backend->route("PATCH", kConnectorsPath + QStringLiteral("/srv_9"),
                              FakeReply::json(R"({"id":"srv_9","enabled":false})"));
    auto editing = page->editConnector(actionRow(QStringLiteral("c3"), set.rows()));
    QVERIFY(answerTextDialog(QStringLiteral(R"({"Search":{"url":"https://search.example/mcp","headers":{"Accept":"x"}}})"),
                             QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(editing)));
    QVERIFY2(lastToast(&host.window).startsWith(QStringLiteral("更新失败（")), qPrintable(lastToast(&host.window)));
    // The cloud never sent the old headers here: the restore goes without them, and says so.
    QVERIFY2(lastToast(&host.window).endsWith(QStringLiteral(
                 "；已恢复原连接器，API Key 需重新配置，原有的请求头（如有）需重新添加；引用该连接器的技能可能已被停用，请到技能页检查")),
             qPrintable(lastToast(&host.window)));
    const QList<Json> creates = bodiesTo(*m_fixture->backend, "POST", kConnectorsPath);
    // Exactly two creates: the failed one and the restore, with no further retry.
    QCOMPARE(creates.size(), 2);
    // The restore must not pass on anything from the edit that failed. The old key is not known on
    // this machine either, so no auth settings are sent.
    QVERIFY(!creates.last().contains("auth_config"));
    QVERIFY(!creates.last().contains("headers"));
    const QList<Json> keep = bodiesTo(*m_fixture->backend, "PATCH", kConnectorsPath + QStringLiteral("/srv_9"));
    QCOMPARE(keep.size(), 1);
    // The old connector was disabled, so the restored one has to be switched off again under its
    // new id.
    MCP_COMPARE_JSON(keep.first(), json::parse(QByteArray(R"({"enabled":false})")).value());

    // The delete fails: nothing else happens.
    m_fixture->backend->clearRequests();
    set.setDeleteStatus(500);
    auto again = page->editConnector(actionRow(QStringLiteral("c1"), set.rows()));
    // Changing the transport needs a reinstall, so this edit begins with the delete that is set to
    // fail.
    QVERIFY(answerTextDialog(QStringLiteral(R"({"Docs":{"url":"https://docs.example/mcp","transport":"sse"}})"),
                             QStringLiteral("mcpConfigConfirm")));
    QVERIFY(runTask(std::move(again)));
    QVERIFY(lastToast(&host.window).startsWith(QStringLiteral("更新失败：旧连接器未能删除（")));
    // No create may follow a failed delete, or the user would end up with two connectors. The
    // requests were cleared beforehand, so those of the first stage don't count here.
    QVERIFY(bodiesTo(*m_fixture->backend, "POST", kConnectorsPath).isEmpty());
}

void McpActionsTest::oauthStart()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    PreferencesStore &prefs = PreferencesStore::instance();
    QList<QUrl> opened;
    bool opens = false;
    // The opener records the address and answers with the current value of a captured flag, so one
    // opener can play both a browser that refuses and one that opens.
    setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return opens;
    });
    const Json drive = actionRow(QStringLiteral("c2"), set.rows());

    // The browser refuses: nothing is stored, and a later link has no context.
    QVERIFY(runTask(page->startOAuth(drive)));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(lastToast(&host.window), QStringLiteral("无法打开授权页，请重试或检查默认浏览器"));
    // The sign-in is stored only after the browser has opened. A leftover from a failed start
    // would make a later link look valid.
    QVERIFY(!prefs.getString(kMcpOAuthConnectorIdKey));
    QCOMPARE(runTaskValue(McpOAuthDeepLink::handle(QUrl(QStringLiteral("corvana://mcp-oauth-callback?code=good-code&state=st-1")))),
             McpOAuthDeepLinkOutcome::missingContext);

    // Opened: the pending sign-in with the address's state.
    opens = true;
    QVERIFY(runTask(page->startOAuth(drive)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("已打开授权页，完成后将回到应用"));
    QCOMPARE(prefs.getString(kMcpOAuthConnectorIdKey), std::optional<QString>(QStringLiteral("c2")));
    QCOMPARE(prefs.getString(kMcpOAuthRedirectUriKey), std::optional<QString>(mcpOAuthRedirectUri()));
    // The state was not chosen by the test; it is the one carried in the authorization address,
    // and the link that comes back must bring the same value.
    QCOMPARE(prefs.getString(kMcpOAuthStateKey), std::optional<QString>(QStringLiteral("st-1")));
    const QList<Json> starts = bodiesTo(*m_fixture->backend, "POST", kConnectorsPath + QStringLiteral("/c2/oauth/start"));
    MCP_COMPARE_JSON(starts.last()["redirect_uri"], Json(json::toStd(mcpOAuthRedirectUri())));

    // A foreign state: no exchange.
    QCOMPARE(runTaskValue(McpOAuthDeepLink::handle(QUrl(QStringLiteral("corvana://mcp-oauth-callback?code=good-code&state=evil")))),
             McpOAuthDeepLinkOutcome::missingContext);
    // A link with the wrong state must be dropped before its code is sent anywhere, even though
    // the code itself would have been accepted.
    QCOMPARE(set.exchanges(), 0);

    // No http(s) address: the start's toast, no browser.
    set.setAuthorizationUrl(QStringLiteral("file:///etc/passwd?state={state}"));
    // Emptied so that the next check covers only the file address, which must not reach the
    // browser at all.
    opened.clear();
    QVERIFY(runTask(page->startOAuth(drive)));
    QVERIFY(opened.isEmpty());
    QCOMPARE(lastToast(&host.window), QStringLiteral("OAuth 授权启动失败，请稍后重试"));

    // A member is refused before any call.
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("member"));
    const int startsBefore = m_fixture->backend->countTo(kConnectorsPath + QStringLiteral("/c2/oauth/start"));
    // The page has to load again to learn the new role; the refusal depends on it.
    QVERIFY(runTask(page->load(false)));
    QVERIFY(runTask(page->startOAuth(drive)));
    QCOMPARE(lastToast(&host.window), QStringLiteral("企业成员仅可查看，请联系管理员"));
    QCOMPARE(m_fixture->backend->countTo(kConnectorsPath + QStringLiteral("/c2/oauth/start")), startsBefore);
}

void McpActionsTest::deepLink()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    PreferencesStore &prefs = PreferencesStore::instance();
    // Writes a pending sign-in as the page would have left it. Without state the key is removed,
    // so that a value from an earlier stage cannot take part in the comparison.
    auto pending = [&prefs](bool withState) {
        prefs.setString(kMcpOAuthConnectorIdKey, QStringLiteral("c2"));
        prefs.setString(kMcpOAuthRedirectUriKey, QStringLiteral("https://site.example/mcp-oauth-callback"));
        if (withState)
            prefs.setString(kMcpOAuthStateKey, QStringLiteral("st-1"));
        else
            prefs.remove(kMcpOAuthStateKey);
    };
    auto handle = [](const char *link) { return runTaskValue(McpOAuthDeepLink::handle(QUrl(QString::fromUtf8(link)))); };
    pending(true);
    QCOMPARE(handle("corvana://mcp-oauth-callback?error=slow_down"), McpOAuthDeepLinkOutcome::providerRateLimited);
    // Being rate limited is temporary, so the pending sign-in is kept for another attempt.
    QVERIFY(prefs.getString(kMcpOAuthConnectorIdKey));
    QCOMPARE(handle("corvana://mcp-oauth-callback?error=access_denied&error_description=no"),
             McpOAuthDeepLinkOutcome::providerError);
    // A code without a state counts as incomplete, and the pending sign-in is not even compared.
    QCOMPARE(handle("corvana://mcp-oauth-callback?code=good-code"), McpOAuthDeepLinkOutcome::badParams);
    QCOMPARE(handle("https://mcp-oauth-callback?code=a&state=b"), McpOAuthDeepLinkOutcome::exception);

    // Success on an open page: authorized, then healthChecked, two silent reloads.
    McpHost host;
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    QList<McpOAuthChange> changes;
    QObject::connect(&mcpOAuthChanges(), &McpOAuthChanges::changed, page,
                     [&](McpOAuthChange change) { changes.append(change); });
    const int lists = m_fixture->listCount();
    QCOMPARE(handle("corvana://mcp-oauth-callback?code=good-code&state=st-1"), McpOAuthDeepLinkOutcome::completed);
    // A completed sign-in uses up the stored context, so the same data cannot serve a second link.
    QVERIFY(!prefs.getString(kMcpOAuthConnectorIdKey));
    QVERIFY(!prefs.getString(kMcpOAuthStateKey));
    QVERIFY(waitUntil([&] { return changes.size() == 2; }));
    // The order matters: the page hears first that the connector is authorized and then that its
    // health was checked, and reloads once for each.
    QCOMPARE(changes, (QList<McpOAuthChange>{McpOAuthChange::authorized, McpOAuthChange::healthChecked}));
    QVERIFY(waitUntil([&] { return m_fixture->listCount() == lists + 2; }));
    QTest::qWait(30);
    QCOMPARE(m_fixture->listCount(), lists + 2);

    // An authorisation address without state: compared with nothing, one warning, still signed in.
    McpOAuthDeepLink::resetForTests();
    pending(false);
    // Counts matching lines in the log buffer. Earlier tests may have left some there, so only the
    // difference is compared.
    const auto warnings = [] {
        return int(Logger::ringLines().filter(QStringLiteral("MCP OAuth 授权地址未带 state")).size());
    };
    const int before = warnings();
    // No state was stored, so the one in the link has nothing to be compared with and the sign-in
    // completes all the same.
    QCOMPARE(handle("corvana://mcp-oauth-callback?code=good-code&state=st-1"), McpOAuthDeepLinkOutcome::completed);
    QCOMPARE(warnings(), before + 1);

    // A failed exchange keeps the pending sign-in.
    McpOAuthDeepLink::resetForTests();
    pending(true);
    QCOMPARE(handle("corvana://mcp-oauth-callback?code=wrong&state=st-1"), McpOAuthDeepLinkOutcome::exchangeFailed);
    QVERIFY(prefs.getString(kMcpOAuthConnectorIdKey));
}

// Outcomes travel as int, so the enum needs no registration as a column type. A failed exchange is
// in the table because its result has to be remembered just like a success.
void McpActionsTest::duplicateDeepLink_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("outcome");
    QTest::newRow("success") << "good-code" << int(McpOAuthDeepLinkOutcome::completed);
    QTest::newRow("failure") << "wrong" << int(McpOAuthDeepLinkOutcome::exchangeFailed);
}

void McpActionsTest::duplicateDeepLink()
{
    QFETCH(QString, code);
    QFETCH(int, outcome);
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    PreferencesStore &prefs = PreferencesStore::instance();
    prefs.setString(kMcpOAuthConnectorIdKey, QStringLiteral("c2"));
    prefs.setString(kMcpOAuthRedirectUriKey, QStringLiteral("https://site.example/mcp-oauth-callback"));
    prefs.setString(kMcpOAuthStateKey, QStringLiteral("st-1"));
    const ClockAt clock(DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));
    const QUrl link(QStringLiteral("corvana://mcp-oauth-callback?code=") + code + QStringLiteral("&state=st-1"));
    // Both arrive while the first exchange runs: one exchange, one outcome twice.
    auto first = McpOAuthDeepLink::handle(link);
    auto second = McpOAuthDeepLink::handle(link);
    QCOMPARE(int(runTaskValue(std::move(first))), outcome);
    QCOMPARE(int(runTaskValue(std::move(second))), outcome);
    QCOMPARE(set.exchanges(), 1);
    // 9,999 ms after the start, one millisecond short of the limit: the remembered outcome is
    // returned and nothing is exchanged.
    ClockAt::set(DateTime::fromMillisecondsSinceEpoch(1'700'000'009'999));
    QCOMPARE(int(runTaskValue(McpOAuthDeepLink::handle(link))), outcome);
    QCOMPARE(set.exchanges(), 1);
    // After 10 s the code is handled afresh.
    ClockAt::set(DateTime::fromMillisecondsSinceEpoch(1'700'000'010'000));
    // An earlier success has cleared the pending sign-in, so it is written again; otherwise the
    // link would end for lack of context and not reach the exchange.
    prefs.setString(kMcpOAuthConnectorIdKey, QStringLiteral("c2"));
    prefs.setString(kMcpOAuthRedirectUriKey, QStringLiteral("https://site.example/mcp-oauth-callback"));
    prefs.setString(kMcpOAuthStateKey, QStringLiteral("st-1"));
    runTaskValue(McpOAuthDeepLink::handle(link));
    // Only the count matters here: at exactly 10,000 ms the code is no longer remembered, so a
    // second exchange takes place.
    QCOMPARE(set.exchanges(), 2);
}

void McpActionsTest::resultPage()
{
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    PreferencesStore &prefs = PreferencesStore::instance();
    auto pending = [&prefs] {
        prefs.setString(kMcpOAuthConnectorIdKey, QStringLiteral("c2"));
        prefs.setString(kMcpOAuthRedirectUriKey, QStringLiteral("https://site.example/mcp-oauth-callback"));
        prefs.setString(kMcpOAuthStateKey, QStringLiteral("st-1"));
    };
    // Opens a page for the address and returns a copy of its final state, as the page itself ends
    // with the call. If it never leaves loading, the made-up status "timeout" makes the
    // comparisons fail readably.
    auto run = [](const QString &address) {
        McpOAuthResultPage page{QUrl(address)};
        if (!waitUntil([&] { return page.state().status != u"loading"; }))
            return McpOAuthCallbackState{QStringLiteral("timeout"), {}};
        return page.state();
    };
    pending();
    // Code and state in the fragment, after the callback path.
    McpOAuthCallbackState state = run(QStringLiteral("https://site.example/#/mcp-oauth-callback?code=good-code&state=st-1"));
    QCOMPARE(state.status, QStringLiteral("success"));
    QVERIFY(!prefs.getString(kMcpOAuthConnectorIdKey));
    pending();
    state = run(QStringLiteral("https://site.example/mcp-oauth-callback?code=good-code&state=evil"));
    QCOMPARE(state.message, QStringLiteral("授权上下文缺失，请在本机重新发起授权"));
    // Still the one exchange from the first address; the foreign state caused none.
    QCOMPARE(set.exchanges(), 1);
    state = run(QStringLiteral("https://site.example/mcp-oauth-callback?error=x&error_description=denied"));
    QCOMPARE(state.message, QStringLiteral("授权服务返回错误：denied"));
    pending();
    state = run(QStringLiteral("https://site.example/mcp-oauth-callback?code=wrong&state=st-1"));
    QCOMPARE(state.message, QStringLiteral("换取 token 失败，请重新授权"));
    // This differs from the deep link, which keeps the pending sign-in when an exchange fails so
    // that it can be tried again.
    QVERIFY(!prefs.getString(kMcpOAuthConnectorIdKey)); // removed after any exchange attempt
    state = run(QStringLiteral("https://site.example/mcp-oauth-callback?state=st-1"));
    QCOMPARE(state.message, QStringLiteral("回调参数缺失，请重新发起授权"));

    const McpOAuthCallbackParams params =
        parseOAuthCallbackParams(QUrl(QStringLiteral("https://s.example/cb?state=q#mcp-oauth-callback?code=f&state=g")));
    QCOMPARE(params.code, std::optional<QString>(QStringLiteral("f")));
    // Query and fragment are merged. The code "f" exists only in the fragment and is taken from
    // there, while for state the query's "q" wins over the fragment's "g".
    QCOMPARE(params.state, std::optional<QString>(QStringLiteral("q")));
}

void McpActionsTest::redirectAddress()
{
    qputenv("CORVANA_WEB_SITE_BASE_URL", "https://base.example/app/");
    // The slash at the end of the base address is not doubled, and its "/app" path is kept.
    QCOMPARE(mcpOAuthRedirectUri(), QStringLiteral("https://base.example/app/mcp-oauth-callback"));
    // A value of spaces counts as not set, so the address falls through to the second variable.
    qputenv("CORVANA_WEB_SITE_BASE_URL", "  ");
    qputenv("CORVANA_WEB_SITE_URL", "https://site.example");
    QCOMPARE(mcpOAuthRedirectUri(), QStringLiteral("https://site.example/mcp-oauth-callback"));
    // Environment variables belong to the whole process, so they are removed before later tests
    // compute the address.
    qunsetenv("CORVANA_WEB_SITE_BASE_URL");
    qunsetenv("CORVANA_WEB_SITE_URL");

    // Nothing to pop: "/mcp-settings" is pushed.
    QStringList pushed;
    // The factory builds a bare widget for any route name, as only the navigation stack is of
    // interest here.
    Navigator navigator([&pushed](const RouteSettings &settings) {
        pushed << settings.name;
        Route route;
        route.build = [] { return new QWidget; };
        return route;
    });
    AppRouter::attach(&navigator, {});
    navigator.start();
    McpOAuthResultPage page{QUrl(QStringLiteral("https://site.example/mcp-oauth-callback"))};
    page.returnToMcpSettings();
    QVERIFY(waitUntil([&] { return navigator.routeNames().contains(QStringLiteral("/mcp-settings")); }));
    // The second call finds a route that can be popped, so the page goes back and does not push
    // the settings again.
    page.returnToMcpSettings();
    QVERIFY(waitUntil([&] { return !navigator.routeNames().contains(QStringLiteral("/mcp-settings")); }));
    // The navigator is a local variable, so the router must let go of it before it is destroyed.
    AppRouter::attach(nullptr, {});
}

void McpActionsTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Opens each dialog and result state in one colour scheme, checks a few visible marks and saves a
// picture. The scheme becomes part of the file name, as in mcp_connector_details_dark.png, so the
// two rows don't overwrite each other.
void McpActionsTest::pictures()
{
    QFETCH(bool, dark);
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
    m_fixture->signIn(QStringLiteral("team"), QStringLiteral("owner"));
    McpConnectorSet set(*m_fixture->backend, pageRows(kActionRows));
    McpHost host(dark);
    McpSettings *page = host.add(new McpSettings(true));
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    settle();

    // The disabled row without a key is used because it shows the warning and the key notice at
    // the same time.
    auto showing = page->showConnectorDetails(actionRow(QStringLiteral("c3"), set.rows()));
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    QWidget *warning = DialogRoute::topmost()->findChild<QWidget *>(QStringLiteral("mcpDetailsWarning"));
    QVERIFY(warning && warning->isVisible());
    QVERIFY(DialogRoute::topmost()->findChild<QWidget *>(QStringLiteral("mcpDetailsKeyNotice"))->isVisible());
    QVERIFY(holdsInk(warning, palette.warning));
    QVERIFY(dialogButton(QStringLiteral("mcpDetailsKey"))->isActive());
    QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_connector_details_%1.png").arg(mode)));
    topFrame()->onClose()();
    QVERIFY(runTask(std::move(showing)));

    auto installing = page->manualInstall();
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    QVERIFY(visibleLabelText(DialogRoute::topmost()).contains(QStringLiteral("粘贴 MCP 配置 JSON（支持 Cursor / Claude Desktop 格式），自动识别传输类型")));
    QVERIFY(dialogButton(QStringLiteral("mcpConfigConfirm"))->isActive());
    QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_manual_install_%1.png").arg(mode)));
    // Cancelling lets the waiting task end without installing anything; left open, the dialog
    // would be found as the topmost one by the next step.
    dialogButton(QStringLiteral("mcpConfigCancel"))->activate();
    QVERIFY(runTask(std::move(installing)));

    auto editing = page->editConnector(actionRow(QStringLiteral("c1"), set.rows()));
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    QVERIFY(DialogRoute::topmost()->findChild<QLabel *>(QStringLiteral("mcpConfigNote"))->text().startsWith(
        QStringLiteral("云端保存的 API Key 与请求头不会下发到本机")));
    QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_edit_cloud_%1.png").arg(mode)));
    dialogButton(QStringLiteral("mcpConfigCancel"))->activate();
    QVERIFY(runTask(std::move(editing)));

    // The page itself is in cloud mode, so it is the row's own local flag that selects the local
    // form of the dialog and its different note.
    Json local = actionRow(QStringLiteral("c1"), set.rows());
    local["local"] = true;
    local["auth_config"] = json::parse(QByteArray(R"({"api_key":"sk","header_name":"Authorization","prefix":"Bearer"})")).value();
    auto localEditing = page->editConnector(local);
    QVERIFY(waitUntil([] { return topFrame() != nullptr; }));
    QVERIFY(DialogRoute::topmost()->findChild<QLabel *>(QStringLiteral("mcpConfigNote"))->text().startsWith(
        QStringLiteral("已带入当前配置，密钥显示为 ••••••••")));
    QVERIFY(savePagePicture(&host.window, QStringLiteral("mcp_edit_local_%1.png").arg(mode)));
    dialogButton(QStringLiteral("mcpConfigCancel"))->activate();
    QVERIFY(runTask(std::move(localEditing)));

    // The result page's three states.
    for (const QString &status : {QStringLiteral("loading"), QStringLiteral("success"), QStringLiteral("error")}) {
        McpHost pageHost(dark, QSize(640, 480));
        auto *result = new McpOAuthResultPage(QUrl(QStringLiteral("https://site.example/mcp-oauth-callback")));
        pageHost.window.layout()->addWidget(result);
        // The result page is put straight into the window's layout, so the theme is applied to the
        // tree again before it is shown.
        ThemeProvider::restyleTree(&pageHost.window);
        QVERIFY(pageHost.show());
        // The page's own handling has to finish first; if it ended later, it would replace the
        // state that the test sets next.
        QVERIFY(waitUntil([&] { return result->state().status != u"loading"; })); // no pending sign-in: an error
        McpOAuthCallbackState shown{status, status == u"error" ? QStringLiteral("换取 token 失败，请重新授权") : QString()};
        result->setState(shown);
        settle();
        if (status == u"loading") {
            QVERIFY(result->findChild<QWidget *>(QStringLiteral("mcpOAuthLoading")));
            // While loading there is nothing to return from yet, so the button must not exist.
            QVERIFY(!result->returnButton());
        } else {
            QCOMPARE(result->findChild<QLabel *>(QStringLiteral("mcpOAuthTitle"))->text(),
                     status == u"success" ? QStringLiteral("OAuth 授权成功") : QStringLiteral("OAuth 授权失败"));
            QVERIFY(result->returnButton()->isVisible());
            QCOMPARE(result->returnButton()->label(), QStringLiteral("返回 MCP 管理"));
            // The icon's colour is read from the rendered pixels, so success and failure must
            // differ to the eye as well as in the title.
            QVERIFY(holdsInk(result->findChild<QWidget *>(QStringLiteral("mcpOAuthIcon")),
                             status == u"success" ? palette.success : palette.danger));
        }
        QVERIFY(savePagePicture(&pageHost.window, QStringLiteral("mcp_oauth_result_%1_%2.png").arg(status, mode)));
    }
}

} // namespace corvana::test
