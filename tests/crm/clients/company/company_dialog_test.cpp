/*
 * Drives the company dialog through its own widgets: what it shows for a new or existing client,
 * which fields follow the columns, what a submission hands over and how the delayed check for a
 * taken name behaves. DialogHost places the dialog straight into a window over a repository with
 * slow answers and catches its closing. Two tests open it through showCompanyDialog instead,
 * because Escape and clicks outside go to the surrounding DialogRoute. Open routes and the
 * feedback opener are process-wide, so they are cleared around every test.
 */
#include "company_test.h"

#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/company/company_dialog.h"
#include "app/crm/clients/forms/custom_field_select.h"
#include "app/crm/clients/forms/feedback_button.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contacts/widgets/client_form_contacts_table.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/warned_text_field.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <memory>

namespace corvana::test {

namespace {

using namespace std::chrono_literals;

Client client(const QString &id, const QString &name)
{
    Client c;
    c.id = id;
    c.name = name;
    return c;
}

// Lists its clients by a case-blind name search, each answer after `delayMs`.
class DelayedRepo : public ClientRepository
{
public:
    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<ClientPage> list(ClientQuery query) override
    {
        const QString search = query.search.value_or(QString());
        // Recorded before the first suspension, so a test that sees the entry knows the question
        // was asked while its answer is still on the way.
        searches.append(search);
        // Copied before the wait: the answer reflects the clients at the time of the question,
        // even if a test changes the list meanwhile.
        const std::vector<Client> all = clients;
        auto waiting = QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_await waiting;
        ClientPage page;
        for (const Client &c : all)
            if (c.name.contains(search, Qt::CaseInsensitive))
                page.items.push_back(c);
        co_return page;
    }
    // This and the methods below store nothing and answer empty or false; a test cannot look for a
    // saved client in this repository.
    QCoro::Task<std::optional<Client>> getById(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Client>> create(ClientWriteRequest) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Client>> update(QString, ClientWriteRequest) override { co_return std::nullopt; }
    QCoro::Task<bool> remove(QString) override { co_return false; }

    std::vector<Client> clients;
    int delayMs = 0;
    QStringList searches;
};

// A dialog in a themed window over a delayed repository; closing lands in `closed`.
struct DialogHost
{
    // The columns are taken by value because the constructor adds the custom fields to them.
    explicit DialogHost(std::optional<Client> edited, QList<CustomFieldDef> definitions = {},
                        ClientColumns columns = defaultClientColumns())
        : host(AppThemeMode::light, QSize(700, 1400))
        , repo(std::make_shared<DelayedRepo>())
    {
        CompanyDialogInputs in;
        in.repository = repo;
        // Has to come before the two moves below, since it needs the definitions and the columns
        // while both still hold their contents.
        mergeDefinitionsIntoColumns(definitions, columns);
        in.columns = std::move(columns);
        in.definitions = std::move(definitions);
        in.client = std::move(edited);
        // The callback captures this, so a host must stay where it was constructed; a copy or a
        // move would leave the dialog writing into the old object.
        dialog = new CompanyDialog(std::move(in), [this](std::optional<CompanyFormResult> r) { closed = std::move(r); });
        // The layout reparents the dialog to the window, which then deletes it. The raw pointer is
        // valid as long as host lives.
        host.column->addWidget(dialog);
    }

    ThemedWindow host;
    std::shared_ptr<DelayedRepo> repo;
    CompanyDialog *dialog = nullptr;
    // Two levels tell three states apart: outer empty means still open, outer set with inner empty
    // means closed without a result, and both set means submitted. Hence the checks read closed &&
    // *closed or closed && !*closed.
    std::optional<std::optional<CompanyFormResult>> closed;
};

// Options are JSON array text such as ["甲","乙"]. Without them fieldOptions stays unset rather than
// becoming an empty string.
CustomFieldDef definition(const QString &id, const QString &type, const QString &options = {})
{
    CustomFieldDef def;
    def.id = id;
    def.fieldName = QStringLiteral("字段") + id;
    def.fieldType = type;
    if (!options.isEmpty())
        def.fieldOptions = options;
    return def;
}

// As the user's typing delivers it (a programmatic setText is no edit).
void type(FormTextField *field, const QString &text)
{
    field->lineEdit()->setText(text);
    Q_EMIT field->lineEdit()->textEdited(text);
}

// A block without a label of that name gives an empty string, so a comparison fails with a
// readable message instead of a crash.
QString captionOf(QWidget *block)
{
    auto *label = block->findChild<QLabel *>(QStringLiteral("fieldLabel"));
    return label ? label->text() : QString();
}

// Stands in for a save that takes as long as the test wants. It polls the flag every 10 ms and
// then reports success. The shared pointer is held by the coroutine itself, so the flag stays
// alive while it is suspended.
QCoro::Task<bool> saveWhenLetGo(std::shared_ptr<bool> letGo)
{
    while (!*letGo)
        co_await QCoro::sleepFor(10ms);
    co_return true;
}

// Where a key press goes now: the focused widget, or the route itself.
QWidget *keyTargetIn(DialogRoute *route)
{
    // The focus may be nowhere or in a different window or route; keys then go to the route, so
    // the press still reaches the dialog under test.
    QWidget *focus = QApplication::focusWidget();
    return focus && route->isAncestorOf(focus) ? focus : route;
}

} // namespace

void CompanyDialogTest::init()
{
    ShellRegistry::instance().setFeedbackOpener({});
}

// Qt Test calls this after each test function, also after a failed one, so a dialog left open by a
// failed check does not reach the next test. Deleting the topmost route uncovers the one below
// until none is left.
void CompanyDialogTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        delete route;
    // An opener set by a test may hold references to that test's local variables, so it must not
    // outlive the test.
    ShellRegistry::instance().setFeedbackOpener({});
}

void CompanyDialogTest::opensForNewAndEdit()
{
    DialogHost fresh(std::nullopt);
    QCOMPARE(fresh.dialog->title(), QStringLiteral("添加客户"));
    QCOMPARE(fresh.dialog->submitButton()->label(), QStringLiteral("添加"));
    QCOMPARE(fresh.dialog->cancelButton()->label(), QStringLiteral("取消"));
    QCOMPARE(fresh.dialog->feedbackButton()->pageText(), QStringLiteral("添加公司"));
    QCOMPARE(fresh.dialog->input(QStringLiteral("name"))->text(), QString());
    QCOMPARE(fresh.dialog->contactsTable()->lines().size(), 1); // the header only

    Client c = client(QStringLiteral("c1"), QStringLiteral("远山贸易"));
    c.tags = {QStringLiteral("A"), QStringLiteral("B")};
    c.size = QStringLiteral("200人");
    c.phone = QStringLiteral("021-68888888");
    c.contactsBrief = {{QStringLiteral("王五"), QStringLiteral("13800000000")}};
    DialogHost edit(c);
    QCOMPARE(edit.dialog->title(), QStringLiteral("编辑客户"));
    QCOMPARE(edit.dialog->submitButton()->label(), QStringLiteral("保存"));
    QCOMPARE(edit.dialog->feedbackButton()->pageText(), QStringLiteral("编辑公司"));
    QCOMPARE(edit.dialog->input(QStringLiteral("name"))->text(), QStringLiteral("远山贸易"));
    // The tag list is shown as one text joined with 、, and resultCarriesTheForm checks the way
    // back.
    QCOMPARE(edit.dialog->input(QStringLiteral("tags"))->text(), QStringLiteral("A、B"));
    QCOMPARE(edit.dialog->input(QStringLiteral("phone"))->text(), QStringLiteral("021-68888888"));
    // The client's own size has to be among the choices, here at the front, so that the form can
    // show it and keep it.
    QCOMPARE(edit.dialog->sizeOptions().front(), QStringLiteral("200人"));
    // Existing contacts show read-only; the rows start empty also when editing.
    QVERIFY(edit.dialog->contacts().isEmpty());
    const auto lines = edit.dialog->contactsTable()->lines();
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QStringList &l) {
        return l.contains(QStringLiteral("王五")) && l.contains(QStringLiteral("已有联系人"));
    }));
}

void CompanyDialogTest::formFollowsColumns()
{
    ClientColumns columns = defaultClientColumns();
    // The stage first, a renamed name, everything hidden but the name, one custom column.
    auto stage = std::find_if(columns.begin(), columns.end(), [](const ClientColumn &c) { return c.id == u"stage"; });
    // Moves the stage to the front and shifts the columns before it back by one. The size does not
    // change here; the push_back calls below may reallocate, so the iterator must not be used
    // after them.
    std::rotate(columns.begin(), stage, stage + 1);
    for (ClientColumn &c : columns) {
        if (c.id == u"name")
            c.customLabel = QStringLiteral("公司全称");
        else
            c.visible = false;
    }
    columns.push_back(ClientColumn{QStringLiteral("cf-1"), QStringLiteral("来源"), {}, 120, true, true});
    // No definition with this id is passed in, so the column has no field to show and must not
    // appear in the form.
    columns.push_back(ClientColumn{QStringLiteral("cf-gone"), QStringLiteral("旧"), {}, 120, true, true});
    DialogHost h(std::nullopt, {definition(QStringLiteral("cf-1"), QStringLiteral("select"), QStringLiteral(R"(["电话"])"))},
                 columns);
    const QStringList order = h.dialog->blockOrder();
    // The stage is the first column but not a form field, so the name leads.
    QCOMPARE(order.front(), QStringLiteral("name"));
    QCOMPARE(captionOf(h.dialog->block(QStringLiteral("name"))), QStringLiteral("公司全称 *"));
    for (const QString &id : {QStringLiteral("level"), QStringLiteral("industry"), QStringLiteral("size"),
                             QStringLiteral("mainBusiness"), QStringLiteral("phone"), QStringLiteral("website"),
                             QStringLiteral("city"), QStringLiteral("address"), QStringLiteral("contacts"),
                             QStringLiteral("tags"), QStringLiteral("notes"), QStringLiteral("cf-1")})
        QVERIFY2(order.contains(id), qPrintable(id));
    for (const QString &id : {QStringLiteral("stage"), QStringLiteral("createdAt"), QStringLiteral("followups"),
                             QStringLiteral("cf-gone")})
        QVERIFY2(!order.contains(id), qPrintable(id));
    // The custom field was the last usable column and stays last, which shows that the form keeps
    // the column order.
    QCOMPARE(order.last(), QStringLiteral("cf-1"));
    QVERIFY(qobject_cast<CustomFieldSelect *>(h.dialog->block(QStringLiteral("cf-1"))));
}

void CompanyDialogTest::resultCarriesTheForm()
{
    const QList<CustomFieldDef> defs{definition(QStringLiteral("t1"), QStringLiteral("text")),
                                     definition(QStringLiteral("t2"), QStringLiteral("date")),
                                     definition(QStringLiteral("r1"), QStringLiteral("radio"), QStringLiteral(R"(["甲","乙"])"))};
    DialogHost h(std::nullopt, defs);
    // The surrounding spaces are trimmed in the result. Setting the text directly also sends no
    // edit signal, so no name check is started.
    h.dialog->input(QStringLiteral("name"))->setText(QStringLiteral("  新客户 "));
    // Three different separators, 、 and both the plain and the full-width comma, split this into
    // four tags.
    h.dialog->input(QStringLiteral("tags"))->setText(QStringLiteral("A、B,C，D"));
    h.dialog->input(QStringLiteral("t2"))->setText(QStringLiteral("2024-03-05"));
    auto *chips = h.dialog->block(QStringLiteral("r1"))->findChild<CustomChoiceChips *>();
    QCOMPARE(chips->chips().size(), 2); // no way back to no value
    chips->tap(0);
    auto *grades = qobject_cast<GradeChooser *>(h.dialog->block(QStringLiteral("level")));
    grades->tap(QStringLiteral("B"));
    grades->tap(QStringLiteral("B")); // the chosen chip clears the grade
    h.dialog->submit();
    QVERIFY(h.closed && *h.closed);
    const CompanyFormResult &r = **h.closed;
    QCOMPARE(r.name, QStringLiteral("新客户"));
    QCOMPARE(r.tags, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    QVERIFY(!r.customerLevel);
    // A field left empty arrives as no value, not as an empty string.
    QVERIFY(!r.city);
    // Only filled values when creating: t1 stayed empty.
    CustomFieldChanges expected{{QStringLiteral("t2"), QStringLiteral("2024-03-05")}, {QStringLiteral("r1"), QStringLiteral("甲")}};
    // Of the three custom fields only t2 and r1 were filled in. The radio choice is stored by its
    // text: tapping chip 0 gives 甲.
    QCOMPARE(r.customFieldChanges, expected);
}

void CompanyDialogTest::emptyNameIsRequired()
{
    DialogHost h(client(QStringLiteral("c1"), QStringLiteral("远山贸易")));
    // Spaces alone count as empty. The client had a valid name before, so the refusal is about
    // what is typed now and not about the stored value.
    h.dialog->input(QStringLiteral("name"))->setText(QStringLiteral("   "));
    h.dialog->submit();
    QVERIFY(!h.closed);
    QCOMPARE(h.dialog->input(QStringLiteral("name"))->error(), QStringLiteral("必填"));
}

// Regression: a pasted name past 32,767 characters was cut without a word.
void CompanyDialogTest::overlongNameIsRefused()
{
    DialogHost h(std::nullopt);
    FormTextField *name = h.dialog->input(QStringLiteral("name"));
    // Longer than the 32,767 characters a QLineEdit holds by default. The size check below shows
    // that all 40,000 arrived, so it is the form that refuses the name and can report its true
    // length.
    const QString pasted(40000, QChar(0x540d));
    type(name, pasted);
    QCOMPARE(name->text().size(), pasted.size());
    h.dialog->submit();
    QVERIFY(!h.closed);
    QCOMPARE(name->error(), QStringLiteral("公司名称不能超过 200 个字符（当前 40000 个）"));
    // Nor is it searched for as a taken name.
    QTest::qWait(CompanyDialog::nameCheckDelayMs + 50);
    QVERIFY(h.repo->searches.isEmpty());
    type(name, QString(100, QChar(0x540d)));
    // 100 characters are within the limit of 200. Submitting right after typing closes the dialog
    // at once and does not wait for the name check that is still pending.
    h.dialog->submit();
    QVERIFY(h.closed && *h.closed);
}

void CompanyDialogTest::cancelAsksOnlyWithChanges()
{
    {
        DialogHost h(std::nullopt);
        QVERIFY(h.host.show());
        // With nothing changed the task finishes without a question, and the dialog closes with an
        // empty result.
        QVERIFY(runTask(h.dialog->cancel()));
        QVERIFY(h.closed && !*h.closed);
    }
    DialogHost h(std::nullopt);
    QVERIFY(h.host.show());
    // Adding a contact row is enough to make the form dirty, although no text field was touched.
    h.dialog->contacts().append({{QStringLiteral("name"), QStringLiteral("王五")}});
    QVERIFY(h.dialog->isDirty());
    // Not run to its end here: it stays suspended on the question until one of the buttons
    // answers, so the test has to go on and press one.
    auto asking = h.dialog->cancel();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("放弃未保存的修改？"));
    auto *keep = DialogRoute::topmost()->findChild<TextButton *>(QStringLiteral("cancelButton"));
    QCOMPARE(keep->label(), QStringLiteral("继续编辑"));
    keep->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    // Leaves the resumed cancel time to run; checking at once could pass before a wrong close had
    // happened.
    QTest::qWait(20);
    QVERIFY(!h.closed);
    QCOMPARE(h.dialog->contacts().size(), 1);
}

void CompanyDialogTest::keyboardOnlyTypeAndEscape()
{
    ThemedWindow host(AppThemeMode::light, QSize(1100, 900));
    QVERIFY(host.show());
    host.window.activateWindow();
    // Qt reports no focus widget while none of the application's windows is active, so the focus
    // checks below would time out without this.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    auto letGo = std::make_shared<bool>(false);
    auto open = [&](FormSave<CompanyFormResult> save) {
        return showCompanyDialog(std::make_shared<DelayedRepo>(), defaultClientColumns(), &host.window, {}, std::nullopt,
                                 {}, std::move(save));
    };
    {
        // Opened, the name takes the keyboard; Escape after typing asks before it drops the text.
        auto showing = open({});
        DialogRoute *route = DialogRoute::topmost();
        QVERIFY(route);
        auto *dialog = route->findChild<CompanyDialog *>();
        // The focus is not necessarily there as soon as the route is, so the test waits for it
        // before typing.
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == dialog->input(QStringLiteral("name"))->editor(); }, 1s));
        QTest::keyClicks(keyTargetIn(route), QStringLiteral("yuan"));
        QCOMPARE(dialog->input(QStringLiteral("name"))->text(), QStringLiteral("yuan"));
        QTest::keyClick(keyTargetIn(route), Qt::Key_Escape);
        // A new topmost route means the question now lies over the dialog.
        QVERIFY(waitUntil([&] { return DialogRoute::topmost() != route; }, 1s));
        QCOMPARE(DialogRoute::topmost()->findChild<DialogFrame *>()->titleLabel()->text(), QStringLiteral("放弃未保存的修改？"));
        auto *discard = DialogRoute::topmost()->findChild<TextButton *>(QStringLiteral("confirmButton"));
        QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
        // Discarding ends the whole call with nullopt, the same answer as a plain cancel.
        QCOMPARE(runTaskValue(std::move(showing), 2s), std::nullopt);
    }
    // While the save is out Escape asks nothing and the form waits for it.
    auto showing = open([letGo](CompanyFormResult) { return saveWhenLetGo(letGo); });
    DialogRoute *route = DialogRoute::topmost();
    auto *dialog = route->findChild<CompanyDialog *>();
    QVERIFY(waitUntil([&] { return QApplication::focusWidget() == dialog->input(QStringLiteral("name"))->editor(); }, 1s));
    QTest::keyClicks(keyTargetIn(route), QStringLiteral("yuan"));
    auto *submit = dialog->submitButton();
    // The save function waits for letGo, so the dialog stays in its saving state until the test
    // releases it; the disabled button shows that a second click cannot start another save.
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
    QVERIFY(!submit->isEnabled());
    QTest::keyClick(keyTargetIn(route), Qt::Key_Escape);
    // Time for a question to appear, if Escape had wrongly raised one. The same route on top shows
    // that the dialog neither asked nor closed.
    QTest::qWait(30);
    QCOMPARE(DialogRoute::topmost(), route);
    *letGo = true;
    // The save notices the flag within about 10 ms. Only after it has returned true does the
    // dialog close and pass the form on.
    const std::optional<CompanyFormResult> saved = runTaskValue(std::move(showing), 2s);
    QVERIFY(saved);
    QCOMPARE(saved->name, QStringLiteral("yuan"));
}

void CompanyDialogTest::nameCheckWaitsForQuiet()
{
    DialogHost h(std::nullopt);
    FormTextField *name = h.dialog->input(QStringLiteral("name"));
    QElapsedTimer clock;
    type(name, QStringLiteral("星"));
    type(name, QStringLiteral("星河"));
    type(name, QStringLiteral("星河科"));
    // Started after the last edit, since every edit begins the quiet period anew. The check below
    // allows 10 ms less than the delay, because timers may fire slightly early and the clock
    // starts a little after the dialog's own timer.
    clock.start();
    QVERIFY(waitUntil([&] { return !h.repo->searches.isEmpty(); }));
    QVERIFY2(clock.elapsed() >= CompanyDialog::nameCheckDelayMs - 10, qPrintable(QString::number(clock.elapsed())));
    // Leaves room for a stray second search; the list must hold the final text only, not 星 or 星河.
    QTest::qWait(100);
    QCOMPARE(h.repo->searches, QStringList{QStringLiteral("星河科")});
}

void CompanyDialogTest::lateAnswerForAnOlderNameIsDropped()
{
    DialogHost h(client(QStringLiteral("c1"), QStringLiteral("远山贸易")));
    h.repo->clients = {client(QStringLiteral("c1"), QStringLiteral("远山贸易")),
                       client(QStringLiteral("c2"), QStringLiteral("星河科技"))};
    // Long enough for the name to be changed again before the answer for the first one arrives.
    h.repo->delayMs = 300;
    FormTextField *name = h.dialog->input(QStringLiteral("name"));
    type(name, QStringLiteral("星河科技"));
    QVERIFY(waitUntil([&] { return h.repo->searches.size() == 1; })); // that listing is in flight now
    type(name, QStringLiteral("远山贸易"));
    QVERIFY(!h.dialog->nameWarning());
    // 300 + 150 = 450 ms, by which time the answer naming 星河科技 as taken has come in. It belongs to
    // an earlier text, so it must neither warn nor block the submission below.
    QTest::qWait(h.repo->delayMs + 150);
    QVERIFY(!h.dialog->nameWarning());
    QCOMPARE(name->error(), QString());
    h.dialog->submit();
    QVERIFY(h.closed && *h.closed);
    QCOMPARE((*h.closed)->name, QStringLiteral("远山贸易"));
}

void CompanyDialogTest::nameCheckIgnoresCaseAndOwnClient()
{
    DialogHost h(client(QStringLiteral("c1"), QStringLiteral("Acme 贸易")));
    h.repo->clients = {client(QStringLiteral("c1"), QStringLiteral("Acme 贸易")),
                       client(QStringLiteral("c2"), QStringLiteral(" Nova Tech "))};
    FormTextField *name = h.dialog->input(QStringLiteral("name"));
    // Differs from the client's own stored name in case only. The search does find c1, but the
    // client being edited cannot clash with itself.
    type(name, QStringLiteral("ACME 贸易"));
    QVERIFY(waitUntil([&] { return h.repo->searches.size() == 1; }));
    // The search is recorded when it starts, so the answer needs this moment before a missing
    // warning proves anything.
    QTest::qWait(50);
    QVERIFY(!h.dialog->nameWarning());

    // The stored name has a space at both ends and capitals, the typed one a leading space. Both
    // are trimmed and compared without case, and the message quotes the trimmed typed text.
    type(name, QStringLiteral(" nova tech"));
    QVERIFY(waitUntil([&] { return h.dialog->nameWarning().has_value(); }));
    QCOMPARE(*h.dialog->nameWarning(), QStringLiteral("公司名称\"nova tech\"已存在"));
    QCOMPARE(name->error(), *h.dialog->nameWarning());
    // A taken name blocks the submission, not just marks the field.
    h.dialog->submit();
    QVERIFY(!h.closed);
}

void CompanyDialogTest::feedbackButtonFollowsTheOpener()
{
    {
        DialogHost h(std::nullopt);
        QCOMPARE(h.dialog->feedbackButton()->label(), QStringLiteral("问题反馈"));
        QCOMPARE(h.dialog->feedbackButton()->variant(), CorvanaButtonVariant::ghost);
        // Without an opener the button keeps its label but cannot be used.
        QVERIFY(!h.dialog->feedbackButton()->isActive());
    }
    QStringList opened;
    ShellRegistry::instance().setFeedbackOpener([&](QWidget *, const FeedbackRequest &request) {
        // The button's report carries an empty error context, not none.
        QVERIFY(request.errorContext.has_value());
        opened.append(request.page + QLatin1Char('|') + *request.errorContext);
    });
    // Built after the opener is set, so that the button comes up active.
    DialogHost h(client(QStringLiteral("c1"), QStringLiteral("远山贸易")));
    QVERIFY(h.dialog->feedbackButton()->isActive());
    h.dialog->feedbackButton()->activate();
    // Nothing follows the bar because the error context is present but empty.
    QCOMPARE(opened, QStringList{QStringLiteral("编辑公司|")});
}

void CompanyDialogTest::pictures()
{
    Client c = client(QStringLiteral("c1"), QStringLiteral("远山贸易"));
    c.customerLevel = QStringLiteral("B");
    c.industry = QStringLiteral("制造业-汽车制造");
    c.website = QStringLiteral("官网待补");
    c.contactsBrief = {{QStringLiteral("王五"), QStringLiteral("13800000000")}};
    // A radio value is stored as plain text, a checkbox value as a JSON array in text, since
    // several options can be ticked.
    c.customFields = {{QStringLiteral("cf-r"), std::nullopt, QStringLiteral("线下")},
                      {QStringLiteral("cf-c"), std::nullopt, QStringLiteral(R"(["预付"])")}};
    // Four rounds: light and dark, each for a new and an existing client. Every round has its own
    // window and its own answer.
    for (bool dark : {false, true}) {
        for (bool editing : {false, true}) {
            ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 900));
            QVERIFY(host.show());
            std::optional<std::optional<CompanyFormResult>> answer;
            // The lambda captures nothing and gets all it needs as parameters, which the coroutine
            // keeps across its suspension; captures would live in the lambda object instead. The
            // out pointer must stay valid until the dialog is answered.
            auto run = [](QWidget *context, std::optional<Client> edited, QList<CustomFieldDef> defs,
                          std::optional<std::optional<CompanyFormResult>> *out) -> QCoro::Task<> {
                ClientColumns columns = defaultClientColumns();
                mergeDefinitionsIntoColumns(defs, columns);
                auto showing = showCompanyDialog(std::make_shared<DelayedRepo>(), columns, context, defs,
                                                 std::move(edited), {});
                *out = co_await showing;
            };
            const QList<CustomFieldDef> defs{definition(QStringLiteral("cf-r"), QStringLiteral("radio"), QStringLiteral(R"(["线上","线下"])")),
                                             definition(QStringLiteral("cf-c"), QStringLiteral("checkbox"), QStringLiteral(R"(["月结","预付"])"))};
            auto running = run(&host.window, editing ? std::optional<Client>(c) : std::nullopt, defs, &answer);
            QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
            DialogRoute *route = DialogRoute::topmost();
            auto *frame = route->findChild<DialogFrame *>();
            auto *dialog = route->findChild<CompanyDialog *>();
            QCOMPARE(frame->titleLabel()->text(), editing ? QStringLiteral("编辑客户") : QStringLiteral("添加客户"));
            // The frame clamps the card's 600 to 560.
            QCOMPARE(frame->panelWidth(), 560);
            QVERIFY(frame->titleGlyph() && frame->titleGlyph()->isVisible());
            QCOMPARE(frame->titleGlyph()->glyph(), editing ? Glyph::edit : Glyph::company);
            QVERIFY(!frame->hasCloseIcon());
            // The footer: feedback on the left, then 取消 and the submit button.
            QVERIFY(dialog->feedbackButton()->isVisible());
            QVERIFY(dialog->feedbackButton()->x() < dialog->cancelButton()->x());
            QVERIFY(dialog->cancelButton()->x() < dialog->submitButton()->x());
            QVERIFY(dialog->submitButton()->isActive() && dialog->cancelButton()->isActive());
            // The stored website is implausible: a soft warning, saving still possible.
            if (editing)
                QVERIFY(dialog->block(QStringLiteral("website"))
                            ->findChild<WarnedTextField *>()
                            ->warning()
                            .endsWith(QStringLiteral("不修改也能保存")));
            QVERIFY(saveWindowPicture(&host.window, QStringLiteral("company-dialog-") +
                                                        (editing ? QStringLiteral("edit-") : QStringLiteral("new-")) +
                                                        paletteSuffix(dark) + QStringLiteral(".png")));
            if (editing) {
                // The contacts block and the fields after it.
                auto *scroll = frame->findChild<QScrollArea *>();
                // The form is taller than its scroll area, so a second picture is taken from the
                // bottom end.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QVERIFY(saveWindowPicture(&host.window,
                                          QStringLiteral("company-dialog-edit-end-") + paletteSuffix(dark) + QStringLiteral(".png")));
            }
            // A click outside does not close it.
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::qWait(20);
            QVERIFY(DialogRoute::topmost() == route);
            // Deleting the route from outside must still resume the waiting call. It ends with an
            // empty result, so the outer optional gets set while the inner one stays empty.
            delete route;
            QVERIFY(waitUntil([&] { return answer.has_value(); }));
            QVERIFY(!*answer);
        }
    }
}

} // namespace corvana::test
