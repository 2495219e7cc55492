/*
 * Tests the contract creation dialog, from its congratulation step through the form to the saved
 * contract. Most tests open the page through CreateHost with callbacks that answer from a shared
 * Calls object, so a test changes an answer by writing to Calls and reads back what the page sent.
 * One test instead goes through the registered module and checks the rows written to the local
 * database. Every opened dialog has to be closed, by a button, a save or dismiss, before its
 * result is read.
 */
#include "contracts_test.h"

#include "app/crm/contracts/contracts_module.h"
#include "app/crm/contracts/screens/contract_create_page.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/deals/widgets/project_flows.h"
#include "app/crm/deals/widgets/won_contract_prompt.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/toggle_switch.h"
#include "screens_fixture.h"

#include <QTest>

namespace corvana::test {

namespace {

// Both script and record for the fake callbacks: deals, created and stored are what they answer,
// submitted and newDeals what they were given. The callbacks read it when called, so an answer can
// be changed while the page is open.
struct Calls
{
    std::vector<DealOption> deals{{QStringLiteral("p1"), QStringLiteral("年度项目")},
                                  {QStringLiteral("p2"), QStringLiteral("试点")}};
    // Empty means the creation fails; the same holds for stored and the contract.
    std::optional<DealOption> created{};
    std::optional<Contract> stored{};
    QList<Json> submitted{};
    QStringList newDeals{};
};

// The callbacks share ownership of calls, so it outlives the page however the test ends. None of
// them suspends: each answers within the call.
ContractCreateArgs argsFor(std::shared_ptr<Calls> calls, std::optional<QString> dealId, std::optional<QString> dealName)
{
    ContractCreateArgs args;
    args.companyId = QStringLiteral("k1");
    args.companyName = QStringLiteral("星河科技");
    args.projectId = std::move(dealId);
    args.projectName = std::move(dealName);
    args.loadContacts = [](QString) -> QCoro::Task<std::vector<Contact>> { co_return std::vector<Contact>{}; };
    args.createContact = [](QString, NewContactValues) -> QCoro::Task<std::optional<Contact>> { co_return std::nullopt; };
    args.submit = [calls](Json fields) -> QCoro::Task<std::optional<Contract>> {
        calls->submitted.append(fields);
        co_return calls->stored;
    };
    args.loadProjects = [calls](QString) -> QCoro::Task<std::vector<DealOption>> { co_return calls->deals; };
    args.createProject = [calls](QString, QString name) -> QCoro::Task<std::optional<DealOption>> {
        calls->newDeals << name;
        co_return calls->created;
    };
    return args;
}

// Opens the dialog in its own window and keeps the pending answer, so a test can work the page
// while the dialog waits.
struct CreateHost
{
    CreateHost(ContractCreateArgs args, bool dark = false)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 900))
    {
        (void)host.show();
        // A QCoro task starts at once and runs to its first suspension, so the dialog is already
        // up when the next line looks for its page.
        answer = std::make_unique<QCoro::Task<bool>>(showContractCreateDialog(&host.window, std::move(args)));
        page = DialogRoute::topmost() ? DialogRoute::topmost()->findChild<ContractCreatePage *>() : nullptr;
    }
    // Runs the event loop until the dialog has answered. It moves the task out, so call it once
    // for each host, after something has closed the dialog.
    [[nodiscard]] bool result() { return runTaskValue(std::move(*answer)); }
    // Declared first so that the window exists before the task that points to it, and is destroyed
    // after it.
    ThemedWindow host;
    std::unique_ptr<QCoro::Task<bool>> answer;
    // Turns null by itself if the dialog deletes the page.
    QPointer<ContractCreatePage> page;
};

// Keeps the order in which the object iterates, so comparing the result checks the order of the
// fields as well as their names.
QStringList keysOf(const Json &j)
{
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// Answers the "新建商机" prompt on top with the text, through "创建".
void answerPrompt(const QString &text)
{
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<TextButton *>(QStringLiteral("promptCreate")); }));
    // Closing may delete the route, so the wait below takes either a null pointer or a hidden
    // route as gone.
    QPointer<DialogRoute> route = DialogRoute::topmost();
    route->findChild<FormTextField *>()->setText(text);
    route->findChild<TextButton *>(QStringLiteral("promptCreate"))->activate();
    // The page reads the answer once the prompt has gone, which a loaded machine may take a while for.
    QVERIFY(waitUntil([&] { return !route || !route->isVisible(); }));
    // Gives the page time to resume after the prompt. A blank name changes nothing that could be
    // waited for.
    QTest::qWait(30);
}

} // namespace

// Gives every test a new fixture that accepts pushes and has nothing to pull. The client k1 is the
// company the dialogs are opened for.
void ContractCreateTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    m_fixture->acceptAllPushes();
    m_fixture->emptyPulls();
    addClient(*m_fixture, QStringLiteral("k1"));
    useLocalDataMode(true);
}

// The registry, the prompt timings and the clock are shared by the whole process. They are put
// back here because a failed check leaves the test body early, while cleanup still runs.
void ContractCreateTest::cleanup()
{
    ShellRegistry::instance().reset();
    setWonPromptTimings({});
    DateTime::setClockOverride({});
    m_fixture.reset();
}

void ContractCreateTest::defaultsAndSteps()
{
    // Fixes the clock so the default dates can be compared exactly.
    DateTime::setClockOverride([] { return DateTime::local(2023, 3, 1, 10, 30).microsecondsSinceEpoch(); });
    auto calls = std::make_shared<Calls>();
    // p2 is the second deal in the list: a page that fell back to the first one would show p1
    // below.
    CreateHost h(argsFor(calls, QStringLiteral("p2"), QStringLiteral("试点")));
    QVERIFY(h.page);
    QCOMPARE(h.page->step(), 0);
    QVERIFY(h.page->congratsView()->isVisible());
    QVERIFY(h.page->congratsView()->findChild<QWidget *>(QStringLiteral("congratsDeal")));
    h.page->createButton()->activate();
    QCOMPARE(h.page->step(), 1);
    QVERIFY(h.page->formView()->isVisible());
    QCOMPARE(h.page->field(QStringLiteral("title"))->text(), QStringLiteral("星河科技 合同"));
    QCOMPARE(h.page->field(QStringLiteral("reminder"))->text(), QStringLiteral("30"));
    QVERIFY(h.page->renewableSwitch()->value());
    QCOMPARE(h.page->typeSelect()->shownText(), QStringLiteral("其他"));
    QCOMPARE(h.page->dateValue(QStringLiteral("signed"))->date(), QDate(2023, 3, 1));
    QCOMPARE(h.page->dateValue(QStringLiteral("start"))->date(), QDate(2023, 3, 1));
    // One year less a day after the start: 2023-03-01 plus a year is 2024-03-01, and the day
    // before is 29 February in a leap year.
    QCOMPARE(h.page->dateValue(QStringLiteral("end"))->date(), QDate(2024, 2, 29));
    QVERIFY(waitUntil([&] { return !h.page->dealOptions().empty(); }));
    // The preset deal stays chosen when the list arrives.
    QCOMPARE(h.page->dealId(), std::optional<QString>(QStringLiteral("p2")));
    // 返回 keeps what was typed.
    h.page->field(QStringLiteral("title"))->setText(QStringLiteral("改过的标题"));
    h.page->backButton()->activate();
    QCOMPARE(h.page->step(), 0);
    h.page->createButton()->activate();
    QCOMPARE(h.page->field(QStringLiteral("title"))->text(), QStringLiteral("改过的标题"));
    // The untouched map.
    h.page->field(QStringLiteral("title"))->setText(QStringLiteral("星河科技 合同"));
    QCOMPARE(keysOf(h.page->fieldMap()),
             QStringList({QStringLiteral("company_id"), QStringLiteral("title"), QStringLiteral("contract_type"),
                          QStringLiteral("status"), QStringLiteral("currency"), QStringLiteral("signed_date"),
                          QStringLiteral("start_date"), QStringLiteral("end_date"), QStringLiteral("is_renewable"),
                          QStringLiteral("reminder_days"), QStringLiteral("project_id")}));
    QVERIFY(h.page->fieldMap()["status"] == Json("active"));
    // The signed date keeps the time of the fixed clock, 10:30, and is written without a zone.
    QVERIFY(h.page->fieldMap()["signed_date"] == Json("2023-03-01T10:30:00.000"));
    h.page->setStep(0);
    QVERIFY(h.page->laterButton()->isVisible());
    h.page->laterButton()->activate();
    // Putting the contract off answers false, as cancelling and dismissing do.
    QVERIFY(!h.result());
}

void ContractCreateTest::dealsAndNewDeal()
{
    auto calls = std::make_shared<Calls>();
    {
        // Without a preset deal the first loaded one is chosen.
        CreateHost h(argsFor(calls, std::nullopt, std::nullopt));
        // With no deal given, the first step has no deal line to show.
        QVERIFY(!h.page->congratsView()->findChild<QWidget *>(QStringLiteral("congratsDeal")));
        QVERIFY(waitUntil([&] { return h.page->dealId().has_value(); }));
        QCOMPARE(h.page->dealId(), std::optional<QString>(QStringLiteral("p1")));
        h.page->setStep(1);
        // A blank name does nothing; a name adds the deal last and chooses it.
        h.page->dealSelect()->pick(QStringLiteral("__add_new__"));
        answerPrompt(QStringLiteral("   "));
        // The three spaces count as no name, so createProject wasn't called.
        QVERIFY(calls->newDeals.isEmpty());
        QCOMPARE(h.page->dealOptions().size(), size_t(2));
        // Set before the pick, because the callback reads it once the prompt is answered.
        calls->created = DealOption{QStringLiteral("p9"), QStringLiteral("二期")};
        h.page->dealSelect()->pick(QStringLiteral("__add_new__"));
        answerPrompt(QStringLiteral(" 二期 "));
        QVERIFY(waitUntil([&] { return h.page->dealId() == std::optional<QString>(QStringLiteral("p9")); }));
        // The name was typed with spaces around it and arrives trimmed.
        QCOMPARE(calls->newDeals, QStringList({QStringLiteral("二期")}));
        QCOMPARE(h.page->dealOptions().back(), DealOption(QStringLiteral("p9"), QStringLiteral("二期")));
        QCOMPARE(h.page->dealId(), std::optional<QString>(QStringLiteral("p9")));
        QCOMPARE(h.page->dealSelect()->shownText(), QStringLiteral("二期"));
        // A failed creation keeps the list and the choice.
        calls->created.reset();
        h.page->dealSelect()->pick(QStringLiteral("__add_new__"));
        answerPrompt(QStringLiteral("三期"));
        QVERIFY(waitUntil([] { return !alertMessage().isEmpty(); }));
        QCOMPARE(alertMessage(), QStringLiteral("商机创建失败"));
        closeAlert();
        QCOMPARE(h.page->dealId(), std::optional<QString>(QStringLiteral("p9")));
        h.page->cancelButton()->activate();
        QVERIFY(!h.result());
    }
    // No deals at all: the save says a deal is needed.
    calls->deals.clear();
    // The block above has destroyed the first host, so the topmost dialog is this one.
    CreateHost h(argsFor(calls, std::nullopt, std::nullopt));
    h.page->setStep(1);
    // An empty list leaves nothing to wait for, so a fixed pause lets the load finish.
    QTest::qWait(30);
    QCOMPARE(h.page->dealSelect()->shownText(), QStringLiteral("请选择商机"));
    runTask(h.page->saveNewContract());
    QCOMPARE(alertMessage(), QStringLiteral("请选择关联商机（合同必须关联商机）"));
    closeAlert();
    // The refusal comes before submit, so no fields were recorded.
    QVERIFY(calls->submitted.isEmpty());
    h.page->dismiss();
    QVERIFY(!h.result());
}

void ContractCreateTest::saveChecksAndFailures()
{
    auto calls = std::make_shared<Calls>();
    CreateHost h(argsFor(calls, QStringLiteral("p1"), QStringLiteral("年度项目")));
    h.page->setStep(1);
    // The end may not come before the start: inline, nothing sent.
    h.page->setDate(QStringLiteral("start"), DateTime::local(2025, 3, 7, 9));
    // One day before the start, the smallest gap that must be refused.
    h.page->setDate(QStringLiteral("end"), DateTime::local(2025, 3, 6));
    runTask(h.page->saveNewContract());
    QVERIFY(h.page->dateErrorLine()->isVisible());
    // The date error has its own line in the form, so no alert opens for it.
    QCOMPARE(alertMessage(), QString());
    QVERIFY(calls->submitted.isEmpty());
    // Same day as the start, which is at 9:00, while this end has no hour. The pair has to pass by
    // its day, and the submit further down shows it does.
    h.page->setDate(QStringLiteral("end"), DateTime::local(2025, 3, 7));
    // Cleared dates are left out.
    h.page->clearDate(QStringLiteral("signed"));
    QVERIFY(!h.page->fieldMap().contains("signed_date"));
    // One above the limit of 365, so this save stops at the alert.
    h.page->field(QStringLiteral("reminder"))->setText(QStringLiteral("366"));
    runTask(h.page->saveNewContract());
    QCOMPARE(alertMessage(), QStringLiteral("提醒天数不能超过 365 天"));
    closeAlert();
    h.page->field(QStringLiteral("reminder"))->setText(QString());
    // An emptied reminder drops its key instead of sending a zero.
    QVERIFY(!h.page->fieldMap().contains("reminder_days"));
    // submit answers none: the alert, and the form is usable again.
    runTask(h.page->saveNewContract());
    // Exactly one: the saves refused for the dates and for the reminder never reached submit.
    QCOMPARE(calls->submitted.size(), 1);
    QCOMPARE(alertMessage(), QStringLiteral("保存失败，请稍后重试"));
    closeAlert();
    QVERIFY(!h.page->isSaving());
    QVERIFY(h.page->saveButton()->isActive());
    QCOMPARE(h.page->field(QStringLiteral("title"))->text(), QStringLiteral("星河科技 合同"));
    Contract stored;
    stored.id = QStringLiteral("n1");
    // The open form sees the new answer, so the same input can simply be saved again.
    calls->stored = stored;
    runTask(h.page->saveNewContract());
    // A stored contract closes the dialog by itself; no button is pressed here.
    QVERIFY(h.result());
}

void ContractCreateTest::localCreationThroughTheModule()
{
    auto &registry = ShellRegistry::instance();
    registry.reset();
    registerContractsInto(registry);
    // Starts in negotiating, so finding it won at the end shows that this flow moved it.
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("negotiating"));
    QVERIFY(registry.slot<AreaSlot::contractCreation>());
    ThemedWindow host(AppThemeMode::light, QSize(1100, 900));
    QVERIFY(host.show());
    // The won deal's hand-off: after its pause the dialog opens on its first step.
    setWonPromptTimings({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    int reloads = 0;
    DealPage deals;
    deals.context = &host.window;
    // The id must match the client added in init, since the contract is written for it.
    deals.client = [] {
        Client client;
        client.id = QStringLiteral("k1");
        client.name = QStringLiteral("客户k1");
        return client;
    };
    deals.reloadProjectsAndContracts = [&reloads]() -> QCoro::Task<> {
        ++reloads;
        co_return;
    };
    // The task pauses before it opens the dialog, so the page has to be waited for, unlike in
    // CreateHost.
    auto handOff = openContractCreation(deals, QStringLiteral("p1"), QStringLiteral("年度项目"));
    QVERIFY(waitUntil([] { return topmostIn<ContractCreatePage>() || (DialogRoute::topmost()
                                                                       && DialogRoute::topmost()->findChild<ContractCreatePage *>()); }));
    auto *page = DialogRoute::topmost()->findChild<ContractCreatePage *>();
    QCOMPARE(page->step(), 0);
    page->createButton()->activate();
    // Taken before the save, so that the last check counts only pushes made after this point.
    const int pushes = m_fixture->backend().countTo(QStringLiteral("/api/v1/sync/push"));
    // No fake submit here: the save goes through what the module registered and ends in the local
    // tables read below.
    runTask(page->saveNewContract());
    // The hand-off finishes only after the dialog has closed, so the reload and the banner are
    // checked after it.
    QVERIFY(runTask(std::move(handOff)));
    QCOMPARE(reloads, 1);
    QVERIFY(shownBanners(&host.window).join(QLatin1Char(';')).contains(QStringLiteral("合同创建成功|合同已与商机关联，系统将在到期前发送提醒通知")));
    const auto rows = m_fixture->rows(LocalContractsTable::def);
    QCOMPARE(rows.size(), size_t(1));
    const LocalContract row(rows.front());
    QCOMPARE(row.get(LocalContractsTable::status), QStringLiteral("active"));
    // Ties the contract to the deal that was handed in.
    QCOMPARE(row.get(LocalContractsTable::projectId), std::optional<QString>(QStringLiteral("p1")));
    bool won = false;
    for (const auto &raw : m_fixture->rows(LocalProjectsTable::def)) {
        const LocalProject deal(raw);
        won = won || (deal.get(LocalProjectsTable::id) == u"p1" && deal.get(LocalProjectsTable::salesStage) == u"won");
    }
    QVERIFY(won);
    // The push follows the local write at some later moment, so it gets up to 2.5 seconds to raise
    // the count.
    QVERIFY(waitUntil([&] { return m_fixture->backend().countTo(QStringLiteral("/api/v1/sync/push")) > pushes; },
                      std::chrono::milliseconds(2500)));
}

void ContractCreateTest::pictures()
{
    // Saves one picture of each step in both themes.
    for (const bool dark : {false, true}) {
        auto calls = std::make_shared<Calls>();
        CreateHost h(argsFor(calls, QStringLiteral("p1"), QStringLiteral("年度项目")), dark);
        QVERIFY(waitUntil([&] { return !h.page->dealOptions().empty(); }));
        QVERIFY(h.page->createButton()->isVisible());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("contract-create-step0-") + paletteSuffix(dark) + QStringLiteral(".png")));
        h.page->setStep(1);
        // An end before the start is refused under the dates.
        h.page->setDate(QStringLiteral("end"), DateTime::now().addSeconds(-2 * 24 * 3600));
        runTask(h.page->saveNewContract());
        QVERIFY(h.page->dateErrorLine()->isVisible());
        QVERIFY(h.page->saveButton()->isVisible());
        // Checked with the error line showing; the kind is printed so that a failure names its
        // field.
        for (const QString &kind : {QStringLiteral("signed"), QStringLiteral("start"), QStringLiteral("end")})
            QVERIFY2(h.page->dateField(kind)->textFits(), qPrintable(kind));
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("contract-create-step1-") + paletteSuffix(dark) + QStringLiteral(".png")));
        // The refused save left the dialog open, so it has to be dismissed before its answer can
        // be read.
        h.page->dismiss();
        QVERIFY(!h.result());
    }
}

} // namespace corvana::test
