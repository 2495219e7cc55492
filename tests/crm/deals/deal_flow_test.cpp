#include "deals_test.h"
#include "deal_fixture.h"

#include "app/core/preferences_store.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/project_api.h"
#include "app/crm/deals/widgets/project_flows.h"
#include "app/crm/deals/widgets/project_form_dialog.h"
#include "app/crm/deals/widgets/won_contract_prompt.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/fake_deal_routes.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace corvana::test {

namespace {

// Shared by the tests and localRepo(). It is null outside the span from init() to cleanup(), so
// nothing may hold on to its database beyond a test.
std::unique_ptr<SyncFixture> fixture;

// The client page as the flows see it: its client, its deals and its reloads.
class PageHarness
{
public:
    explicit PageHarness(std::shared_ptr<ProjectRepository> repository)
        : m_repository(std::move(repository))
    {
        // Must match the client row that init() adds and the companyId in dealOf(), or listings by
        // company would miss the deals.
        client.id = QStringLiteral("k1");
        client.name = QStringLiteral("澜海");
    }

    // The callbacks capture this, so the harness has to outlive every flow started with the page.
    // The client and deal getters hand out copies; a flow can change the page's client only
    // through setClient.
    DealPage page()
    {
        DealPage p;
        p.context = &host.window;
        p.client = [this] { return client; };
        p.setClient = [this](const Client &c) { client = c; };
        p.projects = [this] { return projects; };
        p.reloadProjects = [this](std::optional<QSet<QString>> known) { return reload(std::move(known)); };
        // Goes through reload() as well, so one call raises contractReloads and also appends to
        // reloads. It passes nullopt and therefore never changes the selection.
        p.reloadProjectsAndContracts = [this] {
            ++contractReloads;
            return reload(std::nullopt);
        };
        p.repository = m_repository;
        return p;
    }

    // A set of known ids, even an empty one, asks for the new deal to be selected; nullopt is a
    // plain reload. The argument is taken by value so that it lives in the coroutine frame across
    // the co_await. It is logged before the read, so reloads also counts a call whose read has not
    // finished.
    QCoro::Task<> reload(std::optional<QSet<QString>> known)
    {
        reloads.append(known);
        auto reading = m_repository->listByCompany(client.id);
        projects = co_await reading;
        // The page's first rule: after a create, the deal that was not known before.
        if (known)
            for (const auto &p : projects)
                if (!known->contains(p.id)) {
                    // With known = {p1} and a list of p1, p2, the loop stops at p2. If several
                    // deals are new, the first in list order wins; if none is, the old selection
                    // stays.
                    selected = p.id;
                    break;
                }
    }

    // Gives one "title|message" line per banner, so a banner without a message ends in a bare bar.
    // Banners marked as removed are skipped because findChildren can still return them. Tests
    // compare the list exactly, order included.
    QStringList banners() const
    {
        QStringList out;
        for (auto *b : host.window.findChildren<NoticeBanner *>())
            if (!b->isRemoved())
                out.append(b->title() + QLatin1Char('|') + b->message());
        return out;
    }

    ThemedWindow host{AppThemeMode::light, QSize(640, 720)};
    Client client;
    std::vector<Project> projects;
    QList<std::optional<QSet<QString>>> reloads;
    QString selected;
    int contractReloads = 0;

private:
    std::shared_ptr<ProjectRepository> m_repository;
};

// Waits for the topmost dialog to hold a Body and gives nullptr if none turns up, so callers check
// the result first. The dialog's object tree owns the widget. Calling this again and comparing
// pointers shows that the same form is still open.
template<typename Body>
Body *shownBody()
{
    if (!waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<Body *>(); }))
        return nullptr;
    return DialogRoute::topmost()->findChild<Body *>();
}

// Waits for the button, then activates it directly, without a mouse event. The type has to match
// as well as the name: in the won prompt, laterButton and neverButton are TextButton but
// createButton is CorvanaButton. False means no such button appeared in time.
template<typename Button>
bool press(const QString &objectName)
{
    if (!waitUntil([&] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<Button *>(objectName); }))
        return false;
    DialogRoute::topmost()->findChild<Button *>(objectName)->activate();
    return true;
}

// Builds the deal in memory only. A test on the local repository must add the matching row with
// addProject() itself.
Project dealOf(const QString &id, const QString &name, const QString &stage)
{
    Project p;
    p.id = id;
    p.companyId = QStringLiteral("k1");
    p.name = name;
    p.salesStage = stage;
    return p;
}

// Call it after init(), as it dereferences the fixture.
std::shared_ptr<ProjectRepository> localRepo()
{
    return std::make_shared<LocalProjectRepo>(fixture->db());
}

void fillAndSubmit(ProjectFormDialog *form, const QString &name, const std::optional<QString> &stage = {})
{
    QLineEdit *edit = form->field(QStringLiteral("name"))->lineEdit();
    // Selecting first makes the insert replace the old text. Without it, the second attempt in
    // editFailureSaysWhy() would add "A2" to the "B" still in the field.
    edit->selectAll();
    edit->insert(name); // as typed: keyClicks cannot type Chinese
    if (stage)
        form->chooseStage(*stage);
    // The outcome is not awaited here; callers wait for the flow to end or for a banner.
    form->submit();
}

struct ContractCalls
{
    QStringList calls;
    bool answer = true;
};

// Fills the contract slot with a coroutine that logs "client/deal id/deal name" and returns the
// preset answer without showing anything. The slot shares ownership of the log, so both stay valid
// whichever goes first. The registry is a singleton, so the slot stays filled until cleanup()
// empties it.
void recordContractDialog(std::shared_ptr<ContractCalls> calls)
{
    ShellRegistry::instance().setSlot<AreaSlot::contractCreation>(
        [calls](QWidget *, Client client, QString id, QString name) -> QCoro::Task<bool> {
            calls->calls.append(client.id + QLatin1Char('/') + id + QLatin1Char('/') + name);
            co_return calls->answer;
        });
}

} // namespace

void DealFlowTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    addClient(*fixture, QStringLiteral("k1"));
    // Cuts both prompt timings to 10 ms so the tests need not sit through longer pauses. The
    // setting is not tied to the fixture, which is why cleanup() resets it separately.
    setWonPromptTimings({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
}

// QtTest calls this after a failed test too, so timings and slot do not carry over. The test's own
// flows and harness are locals and already gone when the fixture is dropped.
void DealFlowTest::cleanup()
{
    setWonPromptTimings({});
    ShellRegistry::instance().setSlot<AreaSlot::contractCreation>({});
    fixture.reset();
}

void DealFlowTest::createSelectsTheNewDeal()
{
    PageHarness h(std::make_shared<ApiProjectRepo>());
    // The page knows p1 alone, while the list route below answers with p1 and p2. That difference
    // is what the reload has to find.
    h.projects = {dealOf(QStringLiteral("p1"), QStringLiteral("A"), QStringLiteral("proposing"))};
    fixture->backend().route("POST", QStringLiteral("/api/v1/projects"),
                             FakeReply::json(deal_routes::projectJson(QStringLiteral("p2"), QStringLiteral("k1"),
                                                                      QStringLiteral("新商机")),
                                             201));
    deal_routes::routeCompanyProjects(
        fixture->backend(), QStringLiteral("k1"),
        deal_routes::projectListJson({deal_routes::projectJson(QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("A")),
                                      deal_routes::projectJson(QStringLiteral("p2"), QStringLiteral("k1"),
                                                               QStringLiteral("新商机"))}));
    QVERIFY(h.host.show());
    auto flow = createProjectFlow(h.page());
    auto *form = shownBody<ProjectFormDialog>();
    QVERIFY(form);
    QVERIFY(!form->isEditMode());
    // The spaces around the name are deliberate input: the request body and the banner checked
    // below both carry it trimmed.
    fillAndSubmit(form, QStringLiteral(" 新商机 "));
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    QCOMPARE(h.reloads.size(), 1);
    // The known set lacks p2, so it reflects the page before the new deal was listed.
    QCOMPARE(h.reloads.front(), std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("p1")}));
    QCOMPARE(h.selected, QStringLiteral("p2"));
    QCOMPARE(h.banners(), QStringList{QStringLiteral("商机「新商机」已创建|")});
    const auto body = *json::parse(fixture->backend().requestsTo(QStringLiteral("/api/v1/projects")).front().body);
    // Compares the whole body, so an added, missing or renamed field fails here. The stage was not
    // chosen in the form, which makes "initial" its default.
    QCOMPARE(body.dump(), std::string(R"({"company_id":"k1","name":"新商机","sales_stage":"initial"})"));
}

void DealFlowTest::createRefusedForAPaddedName()
{
    PageHarness h(std::make_shared<ApiProjectRepo>());
    // The stored name is padded and the form sends a bare "A". The expected banner reports a
    // duplicate, so the comparison must ignore the outer spaces.
    h.projects = {dealOf(QStringLiteral("p1"), QStringLiteral(" A "), QStringLiteral("initial"))};
    // A 2xx answer that carries no deal: the write gives nothing, the re-check explains.
    fixture->backend().route("POST", QStringLiteral("/api/v1/projects"), FakeReply::json("null", 200));
    deal_routes::routeCompanyProjects(
        fixture->backend(), QStringLiteral("k1"),
        deal_routes::projectListJson({deal_routes::projectJson(QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral(" A "))}));
    QVERIFY(h.host.show());
    auto flow = createProjectFlow(h.page());
    auto *form = shownBody<ProjectFormDialog>();
    QVERIFY(form);
    fillAndSubmit(form, QStringLiteral("A"));
    const QStringList refused{QStringLiteral("创建商机失败|该公司下已存在相同名称的商机，请使用不同的商机名称")};
    QVERIFY(waitUntil([&] { return h.banners() == refused; }));
    // Regression: the form closed before the write, and a refused one lost the input.
    QVERIFY(shownBody<ProjectFormDialog>() == form);
    QCOMPARE(form->field(QStringLiteral("name"))->text(), QStringLiteral("A"));
    // A refusal keeps the flow waiting on its form. Cancelling the form ends it, and with nothing
    // written there is no reload.
    QVERIFY(!flow.isReady());
    QVERIFY(runTask(form->cancel()));
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    QVERIFY(h.reloads.isEmpty());
}

void DealFlowTest::deleteRefusalShowsTheReason()
{
    addProject(*fixture, QStringLiteral("p2"), QStringLiteral("k1"), QStringLiteral("有合同"));
    // Two contracts on the same deal give the count of 2 in the refusal text.
    addContract(*fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("p2"));
    addContract(*fixture, QStringLiteral("c2"), QStringLiteral("k1"), QStringLiteral("p2"));
    PageHarness h(localRepo());
    QVERIFY(h.host.show());
    const Project deal = dealOf(QStringLiteral("p2"), QStringLiteral("有合同"), QStringLiteral("initial"));

    // Cancelled: nothing is asked of the repository.
    auto cancelled = deleteProjectFlow(h.page(), deal);
    QVERIFY(press<CorvanaButton>(QStringLiteral("cancelButton")));
    QVERIFY(waitUntil([&] { return cancelled.isReady(); }));
    // Had the cancelled flow reached the repository, these contracts would have brought up the
    // refusal banner, so an empty list shows that it stopped earlier.
    QVERIFY(h.banners().isEmpty());

    auto flow = deleteProjectFlow(h.page(), deal);
    // The next line dereferences the topmost dialog, so one has to be open by then.
    QVERIFY(DialogRoute::topmost() || waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    QCOMPARE(DialogRoute::topmost()->findChild<DialogFrame *>()->titleLabel()->text(), QStringLiteral("确认删除商机"));
    QVERIFY(press<CorvanaButton>(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    QCOMPARE(h.banners(), QStringList{QStringLiteral("无法删除商机|该商机下有 2 份合同，无法删除。请先删除或迁移合同")});
    QVERIFY(h.reloads.isEmpty());
}

void DealFlowTest::deletingTheDefaultDealClearsIt()
{
    addProject(*fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("默认商机"));
    addProject(*fixture, QStringLiteral("p2"), QStringLiteral("k1"), QStringLiteral("二期"));
    PageHarness h(localRepo());
    // Set on the page's client alone, as init() stores k1 without a default. The page must end up
    // with no default rather than an id whose deal is gone.
    h.client.defaultProjectId = QStringLiteral("p1");
    QVERIFY(h.host.show());
    auto flow = deleteProjectFlow(h.page(), dealOf(QStringLiteral("p1"), QStringLiteral("默认商机"), QStringLiteral("initial")));
    QVERIFY(press<CorvanaButton>(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    QVERIFY(!h.client.defaultProjectId);
    QCOMPARE(h.reloads.size(), 1);
    // The list started empty, so a size of 1 shows that the reload ran after the delete: p2 is
    // left and p1 is not.
    QCOMPARE(h.projects.size(), size_t(1));
    QCOMPARE(h.banners(), QStringList{QStringLiteral("商机「默认商机」已删除|")});
}

void DealFlowTest::setDefault()
{
    PageHarness h(std::make_shared<ApiProjectRepo>());
    h.client.defaultProjectId = QStringLiteral("p1");
    fixture->backend().route("POST", QStringLiteral("/api/v1/projects/p2/set-default"), FakeReply::json("{}", 201));
    fixture->backend().route("POST", QStringLiteral("/api/v1/projects/p3/set-default"),
                             FakeReply::json(R"({"detail":"boom"})", 500));
    // An empty list will do, because the test reads the default, the reload count and the banners
    // but not the deals.
    deal_routes::routeCompanyProjects(fixture->backend(), QStringLiteral("k1"), "[]");
    QVERIFY(h.host.show());
    QVERIFY(runTask(setDefaultProjectFlow(h.page(), QStringLiteral("p2"))));
    QCOMPARE(h.client.defaultProjectId, std::optional<QString>(QStringLiteral("p2")));
    QCOMPARE(h.reloads.size(), 1);
    // The 500 answer must leave the page as it was: the default stays p2 from the first call and
    // the reload count stays at 1. Only a failure banner is added.
    QVERIFY(runTask(setDefaultProjectFlow(h.page(), QStringLiteral("p3"))));
    QCOMPARE(h.client.defaultProjectId, std::optional<QString>(QStringLiteral("p2")));
    QCOMPARE(h.reloads.size(), 1);
    QCOMPARE(h.banners(), (QStringList{QStringLiteral("已设为默认商机|"), QStringLiteral("操作失败|设置默认商机失败，请重试")}));
}

void DealFlowTest::editToWonOpensContractCreation()
{
    addProject(*fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("A"), QStringLiteral("proposing"));
    auto calls = std::make_shared<ContractCalls>();
    // The slot has to be filled before the flow reaches the contract step, and its preset answer
    // of true makes that step count as a created contract.
    recordContractDialog(calls);
    PageHarness h(localRepo());
    const Project deal = dealOf(QStringLiteral("p1"), QStringLiteral("A"), QStringLiteral("proposing"));
    h.projects = {deal};
    QVERIFY(h.host.show());
    auto flow = updateProjectFromPage(h.page(), deal);
    auto *form = shownBody<ProjectFormDialog>();
    QVERIFY(form);
    QVERIFY(form->isEditMode());
    fillAndSubmit(form, QStringLiteral("A 签约"), QStringLiteral("won"));
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    // Straight to the contract with the name the deal had; no prompt on this road.
    QCOMPARE(calls->calls, QStringList{QStringLiteral("k1/p1/A")});
    QCOMPARE(h.banners(), (QStringList{QStringLiteral("商机已更新|"),
                                       QStringLiteral("合同创建成功|合同已与商机关联，系统将在到期前发送提醒通知")}));
    // The page was holding the old name and stage, so the two checks below show that a reload
    // brought in the saved values.
    QCOMPARE(h.contractReloads, 1);
    QCOMPARE(h.projects.front().salesStage, QStringLiteral("won"));
    QCOMPARE(h.projects.front().name, QStringLiteral("A 签约"));
}

void DealFlowTest::editAwayFromWonWarns()
{
    addProject(*fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("A"), QStringLiteral("won"));
    auto calls = std::make_shared<ContractCalls>();
    // Recording is on so that a contract dialog opened by mistake would show up in calls.
    recordContractDialog(calls);
    PageHarness h(localRepo());
    const Project deal = dealOf(QStringLiteral("p1"), QStringLiteral("A"), QStringLiteral("won"));
    QVERIFY(h.host.show());
    auto flow = updateProjectFromPage(h.page(), deal);
    auto *form = shownBody<ProjectFormDialog>();
    QVERIFY(form);
    // Same name, but the stage goes from won back to negotiating. The save succeeds, and the
    // warning comes as a second banner after it.
    fillAndSubmit(form, QStringLiteral("A"), QStringLiteral("negotiating"));
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    QVERIFY(calls->calls.isEmpty());
    QCOMPARE(h.banners(), (QStringList{QStringLiteral("商机已更新|"),
                                       QStringLiteral("请注意|已成交商机已回退阶段；已创建的合同仍保留在该商机下")}));
}

void DealFlowTest::editFailureSaysWhy()
{
    addProject(*fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("A"));
    addProject(*fixture, QStringLiteral("p2"), QStringLiteral("k1"), QStringLiteral("B"));
    PageHarness h(localRepo());
    const Project deal = dealOf(QStringLiteral("p1"), QStringLiteral("A"), QStringLiteral("initial"));
    // The page has not seen "B" yet, so only the repository refuses the name.
    h.projects = {deal};
    QVERIFY(h.host.show());
    auto flow = updateProjectFromPage(h.page(), deal);
    auto *form = shownBody<ProjectFormDialog>();
    QVERIFY(form);
    fillAndSubmit(form, QStringLiteral("B"));
    const QStringList refused{QStringLiteral("更新商机失败|该公司下已存在相同名称的商机，请使用不同的商机名称")};
    QVERIFY(waitUntil([&] { return h.banners() == refused; }));
    // The form stays as typed; a corrected name then goes through.
    QVERIFY(shownBody<ProjectFormDialog>() == form);
    // The refusal did not end the flow, so the corrected submit below runs in the same flow and
    // the same form.
    QVERIFY(!flow.isReady());
    fillAndSubmit(form, QStringLiteral("A2"));
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    // Two submits but one reload: the refused "B" caused none, and the saved "A2" caused this one.
    QCOMPARE(h.reloads.size(), 1);
}

void DealFlowTest::wonPromptPreference()
{
    PreferencesStore &prefs = PreferencesStore::instance();
    prefs.setBool(kWonPromptDismissedLegacyKey, true);
    // Traced: [p1, p2] becomes [p2, p1] on the first dismissal, as p1 moves to the end, and the
    // second changes nothing. The list thus holds an id once, with the latest dismissal last.
    prefs.setStringList(kWonPromptDismissedKey, {QStringLiteral("p1"), QStringLiteral("p2")});
    dismissWonContractPrompt(prefs, QStringLiteral("p1"));
    dismissWonContractPrompt(prefs, QStringLiteral("p1"));
    QCOMPARE(prefs.getStringList(kWonPromptDismissedKey),
             std::optional<QStringList>({QStringLiteral("p2"), QStringLiteral("p1")}));
    // A dismissal also drops the legacy key, so p3 below is judged by the list alone.
    QVERIFY(!prefs.containsKey(kWonPromptDismissedLegacyKey));
    QVERIFY(isWonContractPromptDismissed(prefs, QStringLiteral("p1")));
    QVERIFY(!isWonContractPromptDismissed(prefs, QStringLiteral("p3")));
    // With both keys gone p1 counts as not dismissed, so the answer comes from the store and not
    // from a remembered value.
    prefs.remove(kWonPromptDismissedKey);
    QVERIFY(!isWonContractPromptDismissed(prefs, QStringLiteral("p1")));
}

void DealFlowTest::wonPromptAnswers()
{
    auto calls = std::make_shared<ContractCalls>();
    // With false, the create answer further down still logs its call but must lead to no reload
    // and no banner.
    calls->answer = false;
    recordContractDialog(calls);
    PageHarness h(localRepo());
    QVERIFY(h.host.show());

    auto never = handleWonContractChoice(h.page(), QStringLiteral("p1"), QStringLiteral("一期"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("商机已赢单"));
    // Gathers the text of every label in the dialog, so the check does not depend on which label
    // holds the sentence with the deal's name.
    QStringList texts;
    for (auto *label : frame->findChildren<StyledLabel *>())
        texts.append(label->plainText());
    QVERIFY(texts.contains(QStringLiteral("「一期」已推进到已成交。是否立即创建合同？")));
    QVERIFY(press<TextButton>(QStringLiteral("neverButton")));
    QVERIFY(waitUntil([&] { return never.isReady(); }));
    // The "never" answer is stored per deal: p1 is silenced here, while p2 is still asked below.
    QVERIFY(isWonContractPromptDismissed(PreferencesStore::instance(), QStringLiteral("p1")));

    // Dismissed for good: no prompt the next time.
    QVERIFY(runTask(handleWonContractChoice(h.page(), QStringLiteral("p1"), QStringLiteral("一期"))));
    QVERIFY(!DialogRoute::topmost());

    // "Later" ends the flow without storing anything, which is why the same p2 can be prompted
    // again in the next step.
    auto later = handleWonContractChoice(h.page(), QStringLiteral("p2"), QStringLiteral("二期"));
    QVERIFY(press<TextButton>(QStringLiteral("laterButton")));
    QVERIFY(waitUntil([&] { return later.isReady(); }));
    QVERIFY(!isWonContractPromptDismissed(PreferencesStore::instance(), QStringLiteral("p2")));

    auto create = handleWonContractChoice(h.page(), QStringLiteral("p2"), QStringLiteral("二期"));
    QVERIFY(press<CorvanaButton>(QStringLiteral("createButton")));
    QVERIFY(waitUntil([&] { return create.isReady(); }));
    // One entry for the whole test so far: neither "never", the silenced repeat nor "later" opened
    // the contract dialog.
    QCOMPARE(calls->calls, QStringList{QStringLiteral("k1/p2/二期")});
    QCOMPARE(h.contractReloads, 0); // nothing was created

    // A page closed during the pause sees no prompt.
    auto closed = handleWonContractChoice(h.page(), QStringLiteral("p3"), QStringLiteral("三期"));
    // Hidden straight after the start, while the prompt's pause is still to come. No button is
    // pressed afterwards, so the flow has to end by itself.
    h.host.window.hide();
    QVERIFY(waitUntil([&] { return closed.isReady(); }));
    QVERIFY(!DialogRoute::topmost());
    // Covers all the answers above as well: none of them may leave a banner when no contract was
    // created.
    QVERIFY(h.banners().isEmpty());
}

} // namespace corvana::test
