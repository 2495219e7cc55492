/*
 * Drives the contract form dialog against a fake backend and local tables, and checks the helpers
 * behind it: field parsing, picker dates, the total amount text and the list of won deals. A
 * dialog case sets the data mode, seeds rows or routes replies, opens the form through FormHost,
 * changes fields, and then saves or cancels. The outcome is read from the alert, the banners, the
 * stored rows or the last recorded request body. Seeding and routing come before FormHost, because
 * the form starts to load deals and contacts as soon as it opens. Those loads run in the
 * background, so a case waits for them before it picks an entry.
 */
#include "contracts_test.h"

#include "app/crm/contracts/screens/contract_form_dialog.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/contracts/screens/contract_list_page.h"
#include "app/crm/contracts/screens/signing_contact_form.h"
#include "app/crm/deals/project.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "screens_fixture.h"
#include "tests/support/fake_client_routes.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_deal_routes.h"

#include <QLineEdit>
#include <QTest>

namespace corvana::test {

using contract_routes::ContractServer;
using contract_routes::contractJson;

namespace {

// Used as a prefix by lastBody, so a path with a record id after it matches as well as the bare
// collection path.
const QString kContracts = QStringLiteral("/api/v1/contracts");

// A dialog opened over a themed window, with its answer still to come.
struct FormHost
{
    // The window is shown first because the dialog is opened over it. A constructor cannot end a
    // test case, so a dialog that did not open leaves a null pointer here.
    explicit FormHost(ContractFormArgs args, bool dark = false)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 900))
    {
        (void)host.show();
        // The task is stored and not waited for: it has its answer only once the dialog closes,
        // and waiting here would block before the case could touch the form. The coroutine runs up
        // to its first suspension inside this call, which is why the next line can already look
        // for the dialog.
        answer = std::make_unique<QCoro::Task<bool>>(ContractFormDialog::show(&host.window, std::move(args)));
        dialog = topmostIn<ContractFormDialog>();
        // The 10 ms search delay lets companySearch wait 60 ms and be sure that a search started
        // by a text change would have gone out by then.
        if (dialog)
            dialog->setSearchDelay(std::chrono::milliseconds(10));
    }
    // Moves the stored task out, so it can be called once per host, and only after a save or a
    // cancel has closed the dialog. It gives true after a save and false after a cancel.
    [[nodiscard]] bool result() { return runTaskValue(std::move(*answer)); }
    // Sets the whole text in one step instead of sending key presses. The dialog must still be
    // open, since the pointer is used without a check.
    void type(const QString &key, const QString &text) const { dialog->field(key)->setText(text); }

    // Declared first and therefore destroyed last, so the window outlives the task of the dialog
    // that was opened over it.
    ThemedWindow host;
    std::unique_ptr<QCoro::Task<bool>> answer;
    // Turns null when the dialog is deleted. closingIsInertWhileSaving relies on this to see that
    // the form is still there after three attempts to close it.
    QPointer<ContractFormDialog> dialog;
};

// Leaves args.contract unset, which opens the form for a new contract. The name follows from the
// id: k1 gives 客户k1.
ContractFormArgs newFor(const QString &companyId)
{
    ContractFormArgs args;
    args.initialCompanyId = companyId;
    args.initialCompanyName = QStringLiteral("客户") + companyId;
    return args;
}

// Keeps the order in which the object is walked, so createMaps compares the order of the keys as
// well as their presence.
QStringList keysOf(const Json &j)
{
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// Walks the recorded requests from newest to oldest, so a case that writes more than once gets its
// latest body. The list is held in a local because both reverse iterators must come from the same
// container. With no match the result is a JSON null.
Json lastBody(FakeBackend &backend, const QByteArray &method)
{
    const auto all = backend.requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->method == method && it->path.startsWith(kContracts))
            return *json::parse(it->body);
    return nullptr;
}

// Gives the company one won deal, p1, and one in the initial stage, p2. Cases that wait for a
// non-empty option list depend on p1, because a list of unfinished deals alone would leave the
// options empty.
void routeWonDeal(FakeBackend &backend, const QString &clientId)
{
    deal_routes::routeCompanyProjects(backend, clientId, deal_routes::projectListJson(
        {deal_routes::projectJson(QStringLiteral("p1"), clientId, QStringLiteral("年度项目"), QStringLiteral("won")),
         deal_routes::projectJson(QStringLiteral("p2"), clientId, QStringLiteral("试点"), QStringLiteral("initial"))}));
}

// Sets no company on the deal. In wonDealOptions the company is therefore known only from the
// contract and from the id passed to buildWonProjectOptions.
Project dealOf(const QString &id, const QString &name, const QString &stage)
{
    Project p;
    p.id = id;
    p.name = name;
    p.salesStage = stage;
    return p;
}

} // namespace

// Qt Test calls this before each test function and again for each data row, so no row sees
// contracts saved by the one before it. Pushes are accepted and pulls come back empty, so a sync
// that starts during a case adds no rows of its own.
void ContractFormTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    m_fixture->acceptAllPushes();
    m_fixture->emptyPulls();
    addClient(*m_fixture, QStringLiteral("k1"));
    addClient(*m_fixture, QStringLiteral("k2"));
    useLocalDataMode(true);
}

// Runs after a failed case too. A failed QVERIFY returns from the test function at once, so the
// data mode is put back here and not at the end of each case.
void ContractFormTest::cleanup()
{
    useLocalDataMode(true);
    m_fixture.reset();
}

// An empty error column means the input is accepted. An accepted input may still have no value, as
// with the blank reminder, so error and value are separate columns.
void ContractFormTest::fieldRules_data()
{
    QTest::addColumn<bool>("reminder");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("value");
    QTest::newRow("days in range, spaces") << true << QStringLiteral(" 365 ") << QString() << QStringLiteral("365");
    // Blank text passes as no reminder at all. It must not turn into 0, which would print as the
    // text 0 in fieldRules.
    QTest::newRow("days empty") << true << QStringLiteral("  ") << QString() << QString();
    QTest::newRow("366") << true << QStringLiteral("366") << QStringLiteral("提醒天数不能超过 365 天") << QString();
    // This number is above 9223372036854775807, the largest signed 64-bit value, so it cannot be
    // held as a qint64. It must still be reported as too many days and not as badly formed text.
    QTest::newRow("20 digits") << true << QStringLiteral("12345678901234567890")
                               << QStringLiteral("提醒天数不能超过 365 天") << QString();
    QTest::newRow("-1") << true << QStringLiteral("-1") << QStringLiteral("提醒天数不能为负数") << QString();
    QTest::newRow("1.5") << true << QStringLiteral("1.5") << QStringLiteral("提醒天数须为整数（如 30）") << QString();
    QTest::newRow("full-width 30") << true << QStringLiteral("３０") << QStringLiteral("提醒天数须为整数（如 30）")
                                   << QString();
    // Text that is no number gets the format message. The next two rows get another message,
    // because Infinity and NaN are recognised as number words but have no finite value to store.
    QTest::newRow("abc") << false << QStringLiteral("abc") << QStringLiteral("合同金额格式不正确，请输入数字") << QString();
    QTest::newRow("Infinity") << false << QStringLiteral("Infinity") << QStringLiteral("合同金额必须是有效数字") << QString();
    QTest::newRow("NaN") << false << QStringLiteral("NaN") << QStringLiteral("合同金额必须是有效数字") << QString();
    QTest::newRow("-0.01") << false << QStringLiteral("-0.01") << QStringLiteral("合同金额不能为负数") << QString();
    // Negative zero is not less than zero, so the check for negative amounts lets it through, and
    // the sign survives into the text as -0.0.
    QTest::newRow("-0") << false << QStringLiteral("-0") << QString() << QStringLiteral("-0.0");
    QTest::newRow("1e3 spaced") << false << QStringLiteral(" 1e3 ") << QString() << QStringLiteral("1000.0");
    // The text is written from the parsed number and not copied from the input, so 12.50 loses its
    // last zero, while the whole number 1e3 above comes out as 1000.0.
    QTest::newRow("12.50") << false << QStringLiteral("12.50") << QString() << QStringLiteral("12.5");
    // At this size the text changes to exponent form and no longer ends in .0; the next row shows
    // the same change for small numbers.
    QTest::newRow("1e21") << false << QStringLiteral("1e21") << QString() << QStringLiteral("1e+21");
    QTest::newRow("1e-7") << false << QStringLiteral("1e-7") << QString() << QStringLiteral("1e-7");
    QTest::newRow("0x10") << false << QStringLiteral("0x10") << QStringLiteral("合同金额格式不正确，请输入数字") << QString();
}

// Missing optionals are turned into empty strings, so that one string column can stand for both
// "no value" and "no error". Amounts are compared through contractAmountText, which means a row
// checks the parser and the number writer together.
void ContractFormTest::fieldRules()
{
    QFETCH(bool, reminder);
    QFETCH(QString, input);
    QFETCH(QString, error);
    QFETCH(QString, value);
    if (reminder) {
        const auto parsed = parseReminderDays(input);
        QCOMPARE(parsed.error.value_or(QString()), error);
        QCOMPARE(parsed.value ? QString::number(*parsed.value) : QString(), value);
    } else {
        const auto parsed = parseContractAmount(input);
        QCOMPARE(parsed.error.value_or(QString()), error);
        QCOMPARE(parsed.value ? contractAmountText(*parsed.value) : QString(), value);
    }
}

void ContractFormTest::pickerBounds()
{
    // Dates outside 2000-01-01 to 2100-01-01 move to the nearer end. A date inside the range comes
    // back unchanged, including its time of day, as the 15:00 in the third check shows.
    QCOMPARE(clampPickerDate(DateTime::local(1999, 5, 1)).date(), QDate(2000, 1, 1));
    QCOMPARE(clampPickerDate(DateTime::local(2150, 5, 1)).date(), QDate(2100, 1, 1));
    QCOMPARE(clampPickerDate(DateTime::local(2025, 3, 7, 15)), DateTime::local(2025, 3, 7, 15));
    // An empty end date starts 365 days (not a calendar year) ahead.
    DateTime::setClockOverride([] { return DateTime::local(2023, 3, 1, 10).microsecondsSinceEpoch(); });
    // With the clock at 2023-03-01, 365 days lead to 2024-02-29, because the leap day falls inside
    // the span. Adding a calendar year would give 2024-03-01, so this start date tells the two
    // rules apart.
    QCOMPARE(pickerStart(std::nullopt, true).date(), QDate(2024, 2, 29));
    QCOMPARE(pickerStart(std::nullopt, false).date(), QDate(2023, 3, 1));
    // The override is static and not tied to this case, so it is taken away before anything else
    // reads the time.
    DateTime::setClockOverride({});
    // A picked day is local midnight, sent without an offset.
    QCOMPARE(pickedDay(QDate(2025, 3, 7)).toIso8601String(), QStringLiteral("2025-03-07T00:00:00.000"));
}

// Rows with a breakdown carry a total of 0.0, so their text can only come from the amounts by
// currency. One amount is shown and the number of currencies follows it: USD 10 and CNY 1000 give
// ¥1,000 等2种币种. With a single currency the suffix is dropped, and with no breakdown the plain
// total is shown in yuan.
void ContractFormTest::totalAmount_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QVariantMap>("byCurrency");
    QTest::addColumn<QString>("text");
    QTest::newRow("no breakdown") << 1234.5 << QVariantMap{} << QStringLiteral("¥1,234.5");
    QTest::newRow("CNY first") << 0.0 << QVariantMap{{QStringLiteral("USD"), 10.0}, {QStringLiteral("CNY"), 1000.0}}
                               << QStringLiteral("¥1,000 等2种币种");
    QTest::newRow("others by code") << 0.0 << QVariantMap{{QStringLiteral("USD"), 10.0}, {QStringLiteral("EUR"), 5.0}}
                                    << QStringLiteral("EUR 5 等2种币种");
    QTest::newRow("one currency") << 0.0 << QVariantMap{{QStringLiteral("USD"), 10.0}} << QStringLiteral("$10");
}

void ContractFormTest::totalAmount()
{
    QFETCH(double, total);
    QFETCH(QVariantMap, byCurrency);
    QFETCH(QString, text);
    ContractStats stats;
    stats.totalAmount = total;
    // The table holds a QVariantMap because Qt Test can already store that type in a column; it is
    // copied into the typed map of the stats here.
    for (auto it = byCurrency.cbegin(); it != byCurrency.cend(); ++it)
        stats.amountsByCurrency.insert(it.key(), it.value().toDouble());
    QCOMPARE(formatTotalAmount(stats), text);
}

// Describes what has become of the deal that an edited contract points to. While the deal still
// exists its own name is used, with the stage added if it is no longer won. Once it is gone the
// label is the trimmed name stored on the contract, and a blank stored name gives the fixed text
// 商机已删除.
void ContractFormTest::wonDealOptions_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("label");
    QTest::newRow("still won") << QStringLiteral("won") << true << QString() << QStringLiteral("主合同商机");
    QTest::newRow("moved back") << QStringLiteral("negotiating") << true << QString()
                                << QStringLiteral("主合同商机（谈判中）");
    QTest::newRow("gone, stored name") << QString() << false << QStringLiteral(" 旧商机 ") << QStringLiteral("旧商机");
    QTest::newRow("gone, no name") << QString() << false << QStringLiteral("  ") << QStringLiteral("商机已删除");
}

// The contract's own deal must stay selectable on edit even when it is no longer won, otherwise
// opening the form would lose the link. For another company the deal counts only if it is won by
// itself: the "still won" row leaves two options for k2, the other rows leave one.
void ContractFormTest::wonDealOptions()
{
    QFETCH(QString, stage);
    QFETCH(bool, present);
    QFETCH(QString, storedName);
    QFETCH(QString, label);
    std::vector<Project> deals{dealOf(QStringLiteral("w"), QStringLiteral("已赢"), QStringLiteral("won")),
                               dealOf(QStringLiteral("x"), QStringLiteral("其他"), QStringLiteral("initial"))};
    // The contract below names the deal "mine" in each row, so leaving it out of the list here is
    // what makes the two "gone" rows point at a missing deal.
    if (present)
        deals.push_back(dealOf(QStringLiteral("mine"), QStringLiteral("主合同商机"), stage));
    Contract edited;
    edited.companyId = QStringLiteral("k1");
    edited.projectId = QStringLiteral("mine");
    edited.projectName = storedName;
    const auto options = buildWonProjectOptions(deals, edited, QStringLiteral("k1"));
    QCOMPARE(options.front(), DealOption(QStringLiteral("w"), QStringLiteral("已赢")));
    QCOMPARE(options.back(), DealOption(QStringLiteral("mine"), label));
    // Two entries are left in each row: the won deal w and the contract's own deal. The deal x is
    // in its initial stage and belongs to no contract here, so it is never offered.
    QCOMPARE(options.size(), size_t(2));
    // Another company's list does not carry the contract's deal.
    QCOMPARE(buildWonProjectOptions(deals, edited, QStringLiteral("k2")).size(), size_t(stage == u"won" ? 2 : 1));
}

void ContractFormTest::createMaps_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("local") << true;
    QTest::newRow("cloud") << false;
}

// Creates a contract from little more than a title and checks what reaches the local table or the
// server. The two modes differ in one rule: the cloud insists on a linked deal, while the device
// saves without one.
void ContractFormTest::createMaps()
{
    QFETCH(bool, local);
    useLocalDataMode(local);
    ContractServer server(m_fixture->backend());
    routeWonDeal(m_fixture->backend(), QStringLiteral("k1"));
    // The deal exists both as a backend route and as a local row, so the wait for options below
    // works in either mode.
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"));
    FormHost f(newFor(QStringLiteral("k1")));
    QVERIFY(f.dialog);
    QCOMPARE(f.dialog->title(), QStringLiteral("新建合同"));
    // A new contract can only start as draft or active. The edit case further down finds five
    // statuses.
    QCOMPARE(f.dialog->statusSelect()->items(), QVariantList({QStringLiteral("draft"), QStringLiteral("active")}));
    QCOMPARE(f.dialog->field(QStringLiteral("reminder"))->text(), QStringLiteral("30"));
    // The deals arrive after the dialog has opened. Picking p1 before that would choose an entry
    // that is not in the list yet.
    QVERIFY(waitUntil([&] { return !f.dialog->wonDealOptions().empty(); }));
    f.type(QStringLiteral("title"), QStringLiteral("  年度服务合同 "));
    // Without a deal: the cloud refuses, the device saves.
    if (!local) {
        // This save returns without closing the form. The alert it raises has to be closed before
        // the form is used again, and the empty server list shows that no request created a
        // contract.
        runTask(f.dialog->saveContract());
        QCOMPARE(alertMessage(), QStringLiteral("请选择关联商机"));
        closeAlert();
        QCOMPARE(server.contracts.size(), 0);
        f.dialog->dealSelect()->pick(QStringLiteral("p1"));
    }
    // Counted before the save, so that only a later push satisfies the wait below. That wait ends
    // after 2.5 s, which is shorter than the 3 s of the outbox trigger, so a push sent by the
    // trigger alone would come too late to pass.
    const int pushes = m_fixture->backend().countTo(QStringLiteral("/api/v1/sync/push"));
    runTask(f.dialog->saveContract());
    QVERIFY(f.result());
    // A create leaves out what was not filled in: there is no key for amount, dates, contact or
    // contract number. An edit behaves differently and sends null or empty text, because there a
    // missing key could not say that a value was cleared.
    const QStringList expected = local
        ? QStringList{QStringLiteral("company_id"), QStringLiteral("title"), QStringLiteral("contract_type"),
                      QStringLiteral("currency"), QStringLiteral("is_renewable"), QStringLiteral("reminder_days"),
                      QStringLiteral("status")}
        : QStringList{QStringLiteral("company_id"), QStringLiteral("title"), QStringLiteral("contract_type"),
                      QStringLiteral("currency"), QStringLiteral("is_renewable"), QStringLiteral("reminder_days"),
                      QStringLiteral("project_id"), QStringLiteral("status")};
    if (local) {
        // The stored title has lost the spaces typed around it, the reminder is the default 30
        // that was never touched, and the deal is empty because none was picked in this mode.
        const auto rows = m_fixture->rows(LocalContractsTable::def);
        QCOMPARE(rows.size(), size_t(1));
        const LocalContract row(rows.front());
        QCOMPARE(row.get(LocalContractsTable::title), QStringLiteral("年度服务合同"));
        QCOMPARE(row.get(LocalContractsTable::reminderDays), std::optional<qint64>(30));
        QCOMPARE(row.get(LocalContractsTable::projectId), std::optional<QString>());
        // The write asked for a sync at once (the outbox trigger waits 3 s).
        QVERIFY(waitUntil([&] { return m_fixture->backend().countTo(QStringLiteral("/api/v1/sync/push")) > pushes; },
                          std::chrono::milliseconds(2500)));
    } else {
        // The case set only the title and the deal. Type, currency, renewal, reminder and status
        // in this body are therefore the form's own starting values.
        const Json body = lastBody(m_fixture->backend(), "POST");
        QCOMPARE(keysOf(body), expected);
        QVERIFY(body["title"] == Json("年度服务合同"));
        QVERIFY(body["contract_type"] == Json("other"));
        QVERIFY(body["currency"] == Json("CNY"));
        QVERIFY(body["is_renewable"] == Json(false));
        QVERIFY(body["reminder_days"] == Json(30));
        QVERIFY(body["status"] == Json("draft"));
        QVERIFY(body["project_id"] == Json("p1"));
    }
}

// Each row breaks one rule, except "end a day early", which has a bad reminder as well. That row
// expects no alert and only the date error, while the next row has the same reminder with good
// dates and does get the alert. Together they fix the order: dates are checked before reminder
// days.
void ContractFormTest::checksStopTheSave_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("company");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("reminder");
    QTest::addColumn<int>("endShift");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<bool>("dateError");
    QTest::newRow("blank title") << QStringLiteral("   ") << true << QString() << QString() << 0
                                 << QStringLiteral("请输入合同标题") << false;
    QTest::newRow("no company") << QStringLiteral("甲") << false << QString() << QString() << 0
                                << QStringLiteral("请选择关联公司") << false;
    QTest::newRow("bad amount") << QStringLiteral("甲") << true << QStringLiteral("abc") << QString() << 0
                                << QStringLiteral("合同金额格式不正确，请输入数字") << false;
    QTest::newRow("end a day early") << QStringLiteral("甲") << true << QString() << QStringLiteral("366") << -1
                                     << QString() << true;
    QTest::newRow("reminder after dates") << QStringLiteral("甲") << true << QString() << QStringLiteral("366") << 0
                                          << QStringLiteral("提醒天数不能超过 365 天") << false;
}

void ContractFormTest::checksStopTheSave()
{
    QFETCH(QString, title);
    QFETCH(bool, company);
    QFETCH(QString, amount);
    QFETCH(QString, reminder);
    QFETCH(int, endShift);
    QFETCH(QString, alert);
    QFETCH(bool, dateError);
    // Without a company the form opens from empty args, so nothing has been preselected when the
    // save looks for one.
    FormHost f(company ? newFor(QStringLiteral("k1")) : ContractFormArgs{});
    f.type(QStringLiteral("title"), title);
    f.type(QStringLiteral("amount"), amount);
    // Null and empty text differ here. Null leaves the form's default in place, while an empty
    // string would clear the field.
    if (!reminder.isNull())
        f.type(QStringLiteral("reminder"), reminder);
    // Start and end on the same day pass; a day early stops inline.
    f.dialog->setDate(QStringLiteral("start"), DateTime::local(2025, 3, 7, 15));
    // With a shift of 0 the end is 00:00 on 7 March and the start is 15:00 on the same day. By
    // time the end comes first, yet the row must pass, so the comparison has to use days only. A
    // shift of -1 gives 6 March and fails.
    f.dialog->setDate(QStringLiteral("end"), DateTime::local(2025, 3, 7 + endShift));
    runTask(f.dialog->saveContract());
    // The row with the inline date error expects an empty message, which shows that no alert is
    // raised beside the error line.
    QCOMPARE(alertMessage(), alert);
    closeAlert();
    QCOMPARE(f.dialog->dateError().has_value(), dateError);
    QCOMPARE(f.dialog->dateErrorLine()->isVisible(), dateError);
    QCOMPARE(m_fixture->rows(LocalContractsTable::def).size(), size_t(0));
    // The saving state must be off again after a refused save, because cancel() does nothing while
    // a save is running and the form could then not be closed.
    QVERIFY(!f.dialog->isSaving());
    f.dialog->cancel();
    QVERIFY(!f.result());
}

// Edits a dollar contract in cloud mode, clears its amount, contact and end date, and checks how
// each cleared field is sent. Values that were not touched, such as currency, deal and start date,
// must be sent back as they were.
void ContractFormTest::editKeepsCurrencyAndClears()
{
    useLocalDataMode(false);
    ContractServer server(m_fixture->backend());
    routeWonDeal(m_fixture->backend(), QStringLiteral("k1"));
    contact_routes::routeListContacts(m_fixture->backend(), QStringLiteral("k1"),
                                      {contact_routes::contactJson(QStringLiteral("c1"), QStringLiteral("王五"),
                                                                   QStringLiteral("k1"))});
    Json record = contractJson(QStringLiteral("srv-1"), QStringLiteral("k1"), QStringLiteral("海外合同"));
    record["amount"] = "10";
    record["currency"] = "USD";
    record["project_id"] = "p1";
    record["customer_id"] = "c1";
    record["start_date"] = "2025-01-01T00:00:00";
    record["end_date"] = "2025-12-31T00:00:00";
    server.contracts.append(record);
    server.routeRecord(QStringLiteral("srv-1"));
    // Makes the fake server hold on to the amount although the form sends null for it. The reply
    // then still carries an amount, and the form has to notice this and call onAmountNotCleared.
    server.keptOnUpdate = {QStringLiteral("amount")};
    bool amountKept = false;
    ContractFormArgs args;
    args.contract = Contract::fromJson(record);
    // Captures a local by reference. The flag is declared before the host, so it is still alive
    // for as long as the dialog can call back.
    args.onAmountNotCleared = [&] { amountKept = true; };
    FormHost f(std::move(args));
    QCOMPARE(f.dialog->title(), QStringLiteral("编辑合同"));
    QCOMPARE(f.dialog->amountLabel()->plainText(), QStringLiteral("金额 (USD)"));
    // No reminder days on the record: the field starts empty, not at 30.
    QCOMPARE(f.dialog->field(QStringLiteral("reminder"))->text(), QString());
    QCOMPARE(f.dialog->statusSelect()->items().size(), 5);
    // Contacts and deals come from separate requests and may finish in either order, so both are
    // awaited. The contact's name can be shown only once the contact list is there.
    QVERIFY(waitUntil([&] { return f.dialog->companyContacts().size() == 1 && !f.dialog->wonDealOptions().empty(); }));
    QCOMPARE(f.dialog->contactSelect()->shownText(), QStringLiteral("王五"));
    f.type(QStringLiteral("amount"), QString());
    // An invalid QVariant stands for the empty entry, which removes the contact from the contract.
    f.dialog->contactSelect()->pick(QVariant());
    f.dialog->clearContractDate(QStringLiteral("end"));
    runTask(f.dialog->saveContract());
    QVERIFY(f.result());
    QVERIFY(amountKept);
    // Cleared fields come in two forms: amount, end date and reminder are sent as null, while
    // contact and contract number are sent as empty text. The start date was read without
    // milliseconds and goes back with .000 and no offset, so its day cannot shift between time
    // zones.
    const Json body = lastBody(m_fixture->backend(), "PUT");
    QVERIFY(body["currency"] == Json("USD"));
    QVERIFY(body["amount"].is_null());
    QVERIFY(body["customer_id"] == Json(""));
    QVERIFY(body["end_date"].is_null());
    QVERIFY(body["start_date"] == Json("2025-01-01T00:00:00.000"));
    QVERIFY(body["reminder_days"].is_null());
    QVERIFY(body["contract_no"] == Json(""));
    QVERIFY(body["project_id"] == Json("p1"));
}

// Holds the server's reply to the create request so that the save stays unfinished, then tries to
// close the form by its button, by cancel() and by Escape. None of them may work, since the
// outcome of the write is not known yet.
void ContractFormTest::closingIsInertWhileSaving()
{
    useLocalDataMode(false);
    ContractServer server(m_fixture->backend());
    routeWonDeal(m_fixture->backend(), QStringLiteral("k1"));
    server.writeHold = std::make_shared<ReplyHold>();
    FormHost f(newFor(QStringLiteral("k1")));
    QVERIFY(waitUntil([&] { return !f.dialog->wonDealOptions().empty(); }));
    f.dialog->dealSelect()->pick(QStringLiteral("p1"));
    f.type(QStringLiteral("title"), QStringLiteral("慢合同"));
    // The task is kept without waiting for it. The following wait makes sure that the request has
    // really reached the server before the saving state is examined.
    auto saving = f.dialog->saveContract();
    QVERIFY(waitUntil([&] { return server.writeHold->waiting() == 1; }));
    QVERIFY(f.dialog->isSaving());
    QVERIFY(f.dialog->saveButton()->isLoading());
    f.dialog->cancelButton()->activate();
    f.dialog->cancel();
    QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
    // Two checks are needed: a route that has finished could still have its dialog object alive
    // for a moment, so the pointer alone would not prove that the form is open.
    QVERIFY(f.dialog);
    QVERIFY(!DialogRoute::topmost()->isFinished());
    // Has to come before the wait on the save, which cannot end while the reply is held.
    server.writeHold->release();
    QVERIFY(runTask(std::move(saving)));
    QVERIFY(f.result());
}

// Checks the company search in cloud mode: trimming, the result messages, the order of late
// replies, and the rule that only a chosen result sets the company.
void ContractFormTest::companySearch()
{
    useLocalDataMode(false);
    auto slowHold = std::make_shared<ReplyHold>();
    QStringList searches;
    // The search text selects the reply: 慢 is held back, 坏 fails with 500, 无 finds nothing, and
    // other text finds 快公司. Each request is logged as text/limit, so an entry such as 快/10 also
    // shows that the spaces around the text were removed.
    m_fixture->backend().route("GET", client_routes::clientsPath, [&](const RecordedRequest &r) {
        const QString text = r.query(QStringLiteral("search"));
        searches << text + QLatin1Char('/') + r.query(QStringLiteral("limit"));
        if (text == u"慢")
            return FakeReply::json(client_routes::clientListJson({client_routes::clientJson(QStringLiteral("s"), QStringLiteral("慢公司"))}, 1))
                .heldBy(slowHold);
        if (text == u"坏")
            return FakeReply::json(R"({"detail":"x"})", 500);
        if (text == u"无")
            return FakeReply::json(client_routes::clientListJson({}, 0));
        return FakeReply::json(client_routes::clientListJson({client_routes::clientJson(QStringLiteral("k9"), QStringLiteral("快公司"))}, 1));
    });
    FormHost f{ContractFormArgs{}};
    // Spaces only: no query, no panel.
    f.dialog->companySearch()->setText(QStringLiteral("   "));
    // 60 ms is well past the 10 ms delay set by FormHost, so an empty log means that no search was
    // started, not that one is still pending.
    QTest::qWait(60);
    QVERIFY(searches.isEmpty());
    QVERIFY(!f.dialog->resultPanel()->isVisible());
    // A slow earlier answer is dropped once a newer query has started.
    auto slow = f.dialog->searchCompanies(QStringLiteral("慢"));
    QVERIFY(f.dialog->isSearching());
    QCOMPARE(f.dialog->resultLine()->plainText(), QStringLiteral("搜索中..."));
    // The first request must be held at the server before the second one starts, otherwise the
    // order of the two in the log would not be certain.
    QVERIFY(waitUntil([&] { return slowHold->waiting() == 1; }));
    // The newer search runs to its end first and the older reply is released afterwards. The old
    // answer thus arrives last, which is the case where it could overwrite the newer results.
    runTask(f.dialog->searchCompanies(QStringLiteral(" 快 ")));
    slowHold->release();
    runTask(std::move(slow));
    QCOMPARE(f.dialog->searchResults().size(), size_t(1));
    QCOMPARE(f.dialog->searchResults().front().name, QStringLiteral("快公司"));
    QCOMPARE(searches, QStringList({QStringLiteral("慢/10"), QStringLiteral("快/10")}));
    runTask(f.dialog->searchCompanies(QStringLiteral("无")));
    QCOMPARE(f.dialog->resultLine()->plainText(), QStringLiteral("未找到匹配的公司"));
    runTask(f.dialog->searchCompanies(QStringLiteral("坏")));
    QCOMPARE(f.dialog->resultLine()->plainText(), QStringLiteral("搜索失败，请重试"));
    // Typing does not choose a company; a result row does.
    QVERIFY(!f.dialog->companyId());
    runTask(f.dialog->searchCompanies(QStringLiteral("快")));
    f.dialog->selectCompany(f.dialog->searchResults().front());
    QCOMPARE(f.dialog->companyId(), std::optional<QString>(QStringLiteral("k9")));
    QCOMPARE(f.dialog->companySearch()->text(), QStringLiteral("快公司"));
    // Choosing a company writes its name into the search field. The wait shows that this change of
    // text does not start another search or open the panel again.
    QTest::qWait(60);
    QVERIFY(!f.dialog->resultsShown());
    // The five requests are 慢, 快, 无, 坏 and 快 once more; neither the blank text nor the chosen name
    // added one.
    QCOMPARE(searches.size(), 5);
    f.dialog->cancel();
    QVERIFY(!f.result());
}

// A deal and a contact belong to one company, so changing the company must drop both. The case
// runs on local rows, where k1 has a won deal and a contact and k2 has only an unfinished deal.
void ContractFormTest::companyChoiceEmptiesDealAndContact()
{
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"));
    addProject(*m_fixture, QStringLiteral("p2"), QStringLiteral("k2"), QStringLiteral("未成交"), QStringLiteral("proposing"));
    addContact(*m_fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("王五"));
    // "新增联系人..." without a company only warns.
    {
        FormHost none{ContractFormArgs{}};
        // This value is the entry for adding a contact and not a contact id, so picking it starts
        // an action and selects nobody.
        none.dialog->contactSelect()->pick(QStringLiteral("__add_new__"));
        QTest::qWait(20);
        QVERIFY(shownBanners(&none.host.window).join(QLatin1Char(';')).contains(QStringLiteral("请先选择公司")));
        QVERIFY(!topmostIn<SigningContactForm>());
        none.dialog->cancel();
        QVERIFY(!none.result());
    }
    FormHost f(newFor(QStringLiteral("k1")));
    QVERIFY(waitUntil([&] { return !f.dialog->wonDealOptions().empty() && !f.dialog->companyContacts().empty(); }));
    f.dialog->dealSelect()->pick(QStringLiteral("p1"));
    f.dialog->contactSelect()->pick(QStringLiteral("c1"));
    QCOMPARE(f.dialog->contactId(), std::optional<QString>(QStringLiteral("c1")));
    Client other;
    other.id = QStringLiteral("k2");
    other.name = QStringLiteral("客户k2");
    f.dialog->selectCompany(other);
    // Checked without any wait in between: the old choices must be gone at once, not only after
    // the lists of k2 have loaded.
    QVERIFY(!f.dialog->dealId());
    QVERIFY(!f.dialog->contactId());
    QVERIFY(f.dialog->wonDealOptions().empty());
    QTest::qWait(50);
    // k2 has deals but none won.
    QVERIFY(f.dialog->wonDealOptions().empty());
    // With no won deal to offer, the notice takes the place of the dropdown, so exactly one of the
    // two is visible.
    QVERIFY(f.dialog->noDealBox()->isVisible());
    QVERIFY(!f.dialog->dealSelect()->isVisible());
    f.dialog->cancel();
    QVERIFY(!f.result());
}

// Follows the small contact form opened from the contract form through three outcomes: a name that
// already exists, closing with unsaved input, and a create that fails.
void ContractFormTest::signingContactForm()
{
    addContact(*m_fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("张三"));
    FormHost f(newFor(QStringLiteral("k1")));
    QVERIFY(waitUntil([&] { return f.dialog->companyContacts().size() == 1; }));

    // A same-name contact comes back: it replaces its entry and is chosen, with the note.
    f.dialog->contactSelect()->pick(QStringLiteral("__add_new__"));
    QVERIFY(waitUntil([] { return topmostIn<SigningContactForm>() != nullptr; }));
    QPointer<SigningContactForm> form = topmostIn<SigningContactForm>();
    // Picking the add entry must not leave its special value behind as the contact id.
    QCOMPARE(f.dialog->contactId(), std::optional<QString>());
    form->field(QStringLiteral("name"))->setText(QStringLiteral(" 张三 "));
    runTask(form->createSigningContact());
    // Waits for both effects, the form being deleted and the contact being set. The count of 1
    // that follows shows that the returned contact took the place of the old entry and was not
    // added beside it.
    QVERIFY(waitUntil([&] { return !form && f.dialog->contactId().has_value(); }));
    QCOMPARE(f.dialog->companyContacts().size(), size_t(1));
    QCOMPARE(f.dialog->contactId(), std::optional<QString>(QStringLiteral("c1")));
    QVERIFY(shownBanners(&f.host.window).join(QLatin1Char(';')).contains(QStringLiteral("已存在同名联系人，信息无变化，未新增")));

    // A gender alone makes the form dirty: closing asks, and "继续编辑" keeps it.
    f.dialog->contactSelect()->pick(QStringLiteral("__add_new__"));
    QVERIFY(waitUntil([] { return topmostIn<SigningContactForm>() != nullptr; }));
    form = topmostIn<SigningContactForm>();
    QVERIFY(!form->isDirty());
    form->genderDropdown()->pick(QStringLiteral("女"));
    QVERIFY(form->isDirty());
    form->cancelButton()->activate();
    // The topmost dialog is now the question and no longer the contact form. Escape below
    // therefore answers the question, and the contact form comes back to the top.
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && !topmostIn<SigningContactForm>(); }));
    QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
    QVERIFY(waitUntil([] { return topmostIn<SigningContactForm>() != nullptr; }));
    QVERIFY(form);

    // A local create that raises keeps the form and its input.
    form->field(QStringLiteral("name"))->setText(QStringLiteral("李四"));
    // Makes the local write fail. The form must then leave its saving state and keep the typed
    // name, so that the user can try again without entering it a second time.
    breakOutbox(*m_fixture);
    runTask(form->createSigningContact());
    QVERIFY(form);
    QVERIFY(!form->isSaving());
    QVERIFY(!form->createButton()->isLoading());
    QVERIFY(shownBanners(&f.host.window).join(QLatin1Char(';')).contains(QStringLiteral("创建失败，请重试")));
    QCOMPARE(form->field(QStringLiteral("name"))->text(), QStringLiteral("李四"));
    QCOMPARE(f.dialog->companyContacts().size(), size_t(1));
    f.dialog->cancel();
    QVERIFY(!f.result());
}

// Renders the form in both palettes and saves pictures of the edit view, the company results and
// the contact form, with checks on colours and fit along the way.
void ContractFormTest::pictures()
{
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"));
    addContact(*m_fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("张三"));
    addClient(*m_fixture, QStringLiteral("k3"));
    for (const bool dark : {false, true}) {
        Contract c;
        c.id = QStringLiteral("x1");
        c.companyId = QStringLiteral("k1");
        c.companyName = QStringLiteral("客户k1");
        c.title = QStringLiteral("2025 年度服务合同");
        c.amount = QStringLiteral("120000");
        c.projectId = QStringLiteral("p1");
        c.status = QStringLiteral("active");
        c.signedDate = DateTime::local(2025, 1, 2);
        // The end date is one day before the start date on purpose. The save below then stops at
        // the date check, which puts the error line into the picture and stores nothing.
        c.startDate = DateTime::local(2025, 3, 7);
        c.endDate = DateTime::local(2025, 3, 6);
        ContractFormArgs args;
        args.contract = c;
        FormHost f(std::move(args), dark);
        QVERIFY(waitUntil([&] { return !f.dialog->wonDealOptions().empty(); }));
        f.type(QStringLiteral("title"), c.title);
        runTask(f.dialog->saveContract());
        QCOMPARE(f.dialog->dateErrorLine()->plainText(), QStringLiteral("生效日期不能晚于到期日期"));
        QVERIFY(f.dialog->dateErrorLine()->isVisible());
        QCOMPARE(f.dialog->dateErrorLine()->currentStyle().color, AppPalette::of(f.dialog).danger);
        // Three date boxes side by side, none of them cut.
        for (const QString &kind : {QStringLiteral("signed"), QStringLiteral("start"), QStringLiteral("end")})
            QVERIFY2(f.dialog->dateField(kind)->textFits(), qPrintable(kind));
        QVERIFY(f.dialog->archiveButton()->isVisible());
        QCOMPARE(f.dialog->deleteButton()->labelColor(), AppPalette::of(f.dialog).danger);
        QVERIFY(saveWindowPicture(&f.host.window, QStringLiteral("contract-form-edit-") + paletteSuffix(dark) + QStringLiteral(".png")));
        // Run directly and awaited, so the results are in the panel when the picture is taken. The
        // clients seeded as k1, k2 and k3 are there to be found.
        runTask(f.dialog->searchCompanies(QStringLiteral("客户")));
        QVERIFY(f.dialog->resultPanel()->isVisible());
        QVERIFY(saveWindowPicture(&f.host.window, QStringLiteral("contract-form-search-") + paletteSuffix(dark) + QStringLiteral(".png")));
        f.dialog->contactSelect()->pick(QStringLiteral("__add_new__"));
        QVERIFY(waitUntil([] { return topmostIn<SigningContactForm>() != nullptr; }));
        QPointer<SigningContactForm> form = topmostIn<SigningContactForm>();
        QVERIFY(form->createButton()->isVisible());
        QVERIFY(saveWindowPicture(&f.host.window, QStringLiteral("contract-contact-form-") + paletteSuffix(dark) + QStringLiteral(".png")));
        // Nothing was entered in this form, so cancelling closes it without the question that
        // signingContactForm has to answer.
        form->cancelButton()->activate();
        QVERIFY(waitUntil([&] { return !form; }));
        f.dialog->cancel();
        QVERIFY(!f.result());
    }
}

} // namespace corvana::test
