/*
 * Checks the value helpers of the client forms by direct calls, and the client info editor as a
 * live widget over a fake backend. The value tests are table driven: a `_data` method fills rows
 * and the method it is named after runs once per row. The editor tests share one `fixture`, made
 * before each test and dropped after it, whose backend holds the prepared replies and the requests
 * received. A typical editor test sets its routes, opens the editor through EditorHost or
 * ShownEditor, edits inputs, saves, and then compares request bodies, banners and the closing
 * answer. Routes have to be set before the save, because the save is what sends the requests.
 */
#include "client_editor_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json.h"
#include "app/crm/clients/forms/client_form_values.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/forms/client_info_editor_dialog.h"
#include "app/crm/clients/forms/custom_field_select.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_routes.h"
#include "tests/support/fake_custom_field_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace corvana;
using namespace corvana::test;
using namespace std::chrono_literals;

// Registers the type with Qt's meta-type system so that test rows can hold it as a column. The
// macro has to stand at global scope, hence its place ahead of the unnamed namespace.
Q_DECLARE_METATYPE(corvana::ClientFieldValues)

namespace {

// A null pointer gives nullopt while "" gives a present but empty string, so a row can tell "no
// value" from "empty value". The bytes are read as UTF-8 because callers pass Chinese text in
// plain literals.
std::optional<QString> opt(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// `options` stays raw text, so a row can pass a JSON list, other JSON or no JSON at all; nullopt
// means the field has no options. The name is derived from the id: "t" becomes "字段t".
CustomFieldDef definition(const QString &id, const QString &type, const std::optional<QString> &options = {})
{
    CustomFieldDef def;
    def.id = id;
    def.fieldName = QStringLiteral("字段") + id;
    def.fieldType = type;
    def.fieldOptions = options;
    return def;
}

ClientCustomFieldValue value(const QString &id, const QString &text)
{
    ClientCustomFieldValue v;
    v.customFieldId = id;
    v.fieldValue = text;
    return v;
}

// The baseline record that most editor tests start from. A test that needs another value changes
// its own copy.
Client storedClient()
{
    Client c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("澜序科技");
    c.address = QStringLiteral("上海市徐汇区");
    c.phone = QStringLiteral("021-68888888");
    c.customerLevel = QStringLiteral("A");
    c.industry = QStringLiteral("制造业-汽车制造");
    // Province and city share one string, split by a space. The editor takes it apart into "江苏省"
    // and "苏州市" and joins it again on saving.
    c.city = QStringLiteral("江苏省 苏州市");
    c.tags = {QStringLiteral("重点")};
    return c;
}

// Looks at the latest request to `path` only. No request at all and a body that is no JSON object
// both give an empty object, so a check that some key is absent proves something only next to one
// that finds another key present.
QJsonObject lastBody(FakeBackend &backend, const QString &path)
{
    const auto sent = backend.requestsTo(path);
    return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.last().body).object();
}

ClientInfoEditorInputs editorInputs(Client client, QList<CustomFieldDef> definitions = {})
{
    ClientInfoEditorInputs in;
    in.client = std::move(client);
    // Has to come before `definitions` is moved away below: built from the emptied list, the
    // columns would lack the custom fields.
    in.columns = editableClientColumns(definitions);
    in.definitions = std::move(definitions);
    return in;
}

// The editor inside a themed window, closing into `closed`.
struct EditorHost
{
    // Puts the editor straight into the window's layout, without a dialog route, so a test can run
    // save() and close() itself and still look at the editor afterwards.
    explicit EditorHost(ClientInfoEditorInputs inputs, bool dark = false)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(900, 900))
    {
        // The callback keeps `this`, so an EditorHost must stay where it was built for as long as
        // its editor lives.
        editor = new ClientInfoEditorDialog(std::move(inputs), clientRepository(), &host.window,
                                            [this](std::optional<Client> c) { closed = std::move(c); });
        host.column->addWidget(editor);
    }

    ThemedWindow host;
    ClientInfoEditorDialog *editor = nullptr;
    // Two layers: the outer one is empty until the editor closes, the inner one is its answer.
    // `h.closed && *h.closed` reads as closed with a saved client, `h.closed && !*h.closed` as
    // closed without one.
    std::optional<std::optional<Client>> closed;
};

// Set by init() and emptied by cleanup() of the editor tests, so it is null outside them; the form
// value tests do without it.
std::unique_ptr<SyncFixture> fixture;

// The editor shown through its entry point; the answer lands in `answer`.
struct ShownEditor
{
    // Returns once the dialog's route is on top or the wait has run out. In the second case
    // `route` and `editor` stay null, so a test can check `shown.editor` before it goes on.
    explicit ShownEditor(ClientInfoEditorInputs inputs, bool dark = false)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1000, 900))
    {
        (void)host.show();
        // The lambda captures nothing and takes what it needs as parameters. Parameters are kept
        // in the coroutine's frame, whereas captures would live in the lambda object, which is
        // gone when the constructor returns and the coroutine is still waiting.
        auto run = [](ShownEditor *self, ClientInfoEditorInputs in) -> QCoro::Task<> {
            auto showing = ClientInfoEditorDialog::show(&self->host.window, std::move(in),
                                                        AppPalette::of(&self->host.window));
            // Goes on only after the dialog has ended and then writes through `self`, so this
            // object must still exist by then. `done` is set last: whoever waits for it finds
            // `answer` already filled.
            self->answer = co_await showing;
            self->done = true;
        };
        // The task starts running at the call, up to its first wait. Letting the handle go at the
        // end of the constructor does not cancel it.
        auto running = run(this, std::move(inputs));
        Q_UNUSED(running);
        (void)waitUntil([] { return DialogRoute::topmost() != nullptr; });
        route = DialogRoute::topmost();
        editor = route ? route->findChild<ClientInfoEditorDialog *>() : nullptr;
    }

    ThemedWindow host;
    // Guarded pointers, because tests delete the route while this struct lives on; both then read
    // as null instead of dangling.
    QPointer<DialogRoute> route;
    QPointer<ClientInfoEditorDialog> editor;
    // Empty while the dialog is open and also after it ended without a saved client; `done` tells
    // the two apart.
    std::optional<Client> answer;
    bool done = false;
};

// For a reply that has to arrive after something the test does in the meantime.
FakeReply delayed(FakeReply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

} // namespace

// ---------------------------------------------------------------- values

void ClientFormValuesTest::clearedFields_data()
{
    // The function under test names the fields that held a value before and are empty now, spelled
    // as in the request, such as "customer_level". The rows start from `same`, which repeats the
    // stored client, and empty parts of it.
    QTest::addColumn<Client>("client");
    QTest::addColumn<ClientFieldValues>("values");
    QTest::addColumn<QStringList>("cleared");

    const Client stored = storedClient();
    ClientFieldValues same;
    same.industry = stored.industry;
    same.city = stored.city;
    same.address = stored.address;
    same.phone = stored.phone;
    same.customerLevel = stored.customerLevel;
    QTest::newRow("nothing emptied") << stored << same << QStringList();

    ClientFieldValues emptied = same;
    // Three ways to be empty: spaces only, no value, and a null string. The expected list has
    // industry first and the grade last, so its order does not follow these assignments.
    emptied.address = QStringLiteral("  ");
    emptied.customerLevel.reset();
    emptied.industry = QString();
    QTest::newRow("address, grade and industry") << stored << emptied
                                                 << QStringList{QStringLiteral("industry"), QStringLiteral("address"),
                                                                QStringLiteral("customer_level")};

    ClientFieldValues noCity = same;
    noCity.city.reset();
    QTest::newRow("province without a city") << stored << noCity << QStringList{QStringLiteral("city")};

    // "火星城" belongs to no known province, so the form had no city to show from the start. An empty
    // city is then not the user's doing: the `noCity` values that gave {"city"} in the row above
    // give an empty list here.
    Client unplaced = stored;
    unplaced.city = QStringLiteral("火星城");
    QTest::newRow("a city the table cannot place") << unplaced << noCity << QStringList();

    // Old notes of three spaces count as unset, so a form without notes clears nothing.
    Client blanks = stored;
    blanks.notes = QStringLiteral("   ");
    QTest::newRow("a blank old value is no value") << blanks << same << QStringList();
}

void ClientFormValuesTest::clearedFields()
{
    QFETCH(Client, client);
    QFETCH(ClientFieldValues, values);
    QFETCH(QStringList, cleared);
    QCOMPARE(clearedClientFields(client, values), cleared);
}

void ClientFormValuesTest::splitTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tags");
    // Cut at "，", "," and "、", the text gives "华东", "重点", " 老客户", " VIP\n" and an empty tail.
    // Trimming the pieces and dropping the empty one leaves four tags.
    QTest::newRow("mixed separators, line break, trailing comma")
        << QStringLiteral("华东，重点, 老客户、 VIP\n,")
        << QStringList{QStringLiteral("华东"), QStringLiteral("重点"), QStringLiteral("老客户"), QStringLiteral("VIP")};
    QTest::newRow("four") << QStringLiteral("A、B,C，D")
                          << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    QTest::newRow("empty piece dropped") << QStringLiteral("A、、B") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    // Splitting does not merge equal tags, so code that needs distinct ones cannot rely on it.
    QTest::newRow("repeats stay") << QStringLiteral("A、A") << QStringList{QStringLiteral("A"), QStringLiteral("A")};
    // U+3000 is the ideographic space of Chinese text; it is trimmed like an ordinary one.
    QTest::newRow("blank") << QStringLiteral(" \u3000 ") << QStringList();
}

void ClientFormValuesTest::splitTags()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tags);
    // Qualified, because inside this class the plain name would find the test method instead.
    QCOMPARE(corvana::splitTags(text), tags);
}

void ClientFormValuesTest::customFieldChanges_data()
{
    // `text` goes into the number field "t" and `choice` into the select field "s"; their old
    // values are "old" and "电话". While creating there is nothing old to compare with, so an empty
    // field is no change. While editing, a difference counts, and going from a value to nothing is
    // a clear.
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("choice");
    // (id, value) of the expected changes, value "<none>" for a clear.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("create, nothing filled") << false << QStringLiteral("  ") << std::optional<QString>() << QStringList();
    // The text is trimmed on the way: " 12 " comes out as "12".
    QTest::newRow("create, both filled") << false << QStringLiteral(" 12 ") << opt("官网")
                                         << QStringList{QStringLiteral("t=12"), QStringLiteral("s=官网")};
    QTest::newRow("edit, untouched") << true << QStringLiteral("old") << opt("电话") << QStringList();
    QTest::newRow("edit, text emptied, choice cleared") << true << QString() << std::optional<QString>()
                                                        << QStringList{QStringLiteral("t=<none>"),
                                                                       QStringLiteral("s=<none>")};
}

void ClientFormValuesTest::customFieldChanges()
{
    QFETCH(bool, editing);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, choice);
    QFETCH(QStringList, expected);
    const QList<CustomFieldDef> defs{definition(QStringLiteral("t"), QStringLiteral("number")),
                                     definition(QStringLiteral("s"), QStringLiteral("select"))};
    Client client;
    client.customFields = {value(QStringLiteral("t"), QStringLiteral("old")), value(QStringLiteral("s"), QStringLiteral("电话"))};
    CustomFieldLookup lookup;
    // An empty lookup stands for creating a client. For editing, the lambda holds its own copy of
    // the client and finds old values by field id.
    if (editing)
        lookup = [client](const QString &id) { return customFieldValueOf(client, id); };
    const auto changes = collectCustomFieldChanges({{QStringLiteral("t"), text}}, defs, {{QStringLiteral("s"), choice}},
                                                   lookup);
    QStringList got;
    for (const auto &[id, v] : changes)
        got.append(id + QLatin1Char('=') + v.value_or(QStringLiteral("<none>")));
    QCOMPARE(got, expected);
}

void ClientFormValuesTest::selectEntries_data()
{
    // `shown` is the index in `labels` of the entry that the closed dropdown displays. Entry 0 is
    // the unset choice in every row.
    QTest::addColumn<std::optional<QString>>("options");
    QTest::addColumn<std::optional<QString>>("current");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("shown");
    QTest::newRow("no options") << std::optional<QString>() << std::optional<QString>()
                                << QStringList{QStringLiteral("未设置")} << 0;
    // Options that cannot be read as a JSON list count as no options and raise no error, which
    // leaves the unset entry alone. The next row does the same with JSON that is an object.
    QTest::newRow("options not JSON") << opt("电话, 官网") << std::optional<QString>()
                                      << QStringList{QStringLiteral("未设置")} << 0;
    QTest::newRow("options JSON but no list") << opt(R"({"a":1})") << std::optional<QString>()
                                              << QStringList{QStringLiteral("未设置")} << 0;
    QTest::newRow("current among options") << opt(R"(["电话","官网"])") << opt("官网")
                                           << QStringList{QStringLiteral("未设置"), QStringLiteral("电话"),
                                                          QStringLiteral("官网")}
                                           << 2;
    // A stored value that is no longer offered gets an entry of its own at the end, marked as
    // deleted. With one option left the order is unset, "电话", "展会", hence index 2.
    QTest::newRow("deleted option") << opt(R"(["电话"])") << opt("展会")
                                    << QStringList{QStringLiteral("未设置"), QStringLiteral("电话"),
                                                   QStringLiteral("展会（选项已删除）")}
                                    << 2;
}

void ClientFormValuesTest::selectEntries()
{
    QFETCH(std::optional<QString>, options);
    QFETCH(std::optional<QString>, current);
    QFETCH(QStringList, labels);
    QFETCH(int, shown);
    ThemedWindow host(AppThemeMode::light, QSize(400, 200));
    auto *select = new CustomFieldSelect(definition(QStringLiteral("s"), QStringLiteral("select"), options), current,
                                         QStringLiteral("来源"), {}, &host.window);
    QStringList got;
    for (const auto &entry : select->entries())
        got.append(entry.second);
    QCOMPARE(got, labels);
    QCOMPARE(select->dropdown()->shownText(), labels.at(shown));
    // The deleted value's entry stands for that same value.
    QCOMPARE(select->entries().at(shown).first, current);
}

void ClientFormValuesTest::selectHandsNoneForUnset()
{
    ThemedWindow host(AppThemeMode::light, QSize(400, 200));
    std::vector<std::optional<QString>> handed;
    auto *select = new CustomFieldSelect(definition(QStringLiteral("s"), QStringLiteral("select"), opt(R"(["电话"])")),
                                         opt("电话"), QStringLiteral("来源"),
                                         [&](const std::optional<QString> &v) { handed.push_back(v); }, &host.window);
    // The select starts on "电话", so entry 0 is a real change and the handler has to run once. It
    // must get nullopt and not the label "未设置", which would otherwise pass for a value.
    select->dropdown()->pick(0);
    QCOMPARE(handed.size(), size_t(1));
    QVERIFY(!handed.front());
    QCOMPARE(select->dropdown()->shownText(), QStringLiteral("未设置"));
}

// ---------------------------------------------------------------- info editor

void ClientInfoEditorTest::init()
{
    // Runs before each editor test. Local mode is switched off here every time, because the local
    // mode test turns it on and does not turn it back.
    fixture = std::make_unique<SyncFixture>();
    useLocalDataMode(false);
}

void ClientInfoEditorTest::cleanup()
{
    // A test that stops at a failed check can leave routes open, and the next ShownEditor would
    // take such a route for its own. Deleting one brings the next to the top until none is left.
    // The fixture goes last, as an open editor may still be using its backend.
    while (DialogRoute *route = DialogRoute::topmost())
        delete route;
    fixture.reset();
}

void ClientInfoEditorTest::fieldsFollowColumns()
{
    const QList<CustomFieldDef> defs{definition(QStringLiteral("cf-d"), QStringLiteral("date")),
                                     definition(QStringLiteral("cf-r"), QStringLiteral("radio"), opt(R"(["甲","乙"])"))};
    ClientInfoEditorInputs in = editorInputs(storedClient(), defs);
    // A renamed label, a computed column that is skipped, a custom column without a definition.
    in.columns.front().customLabel = QStringLiteral("客户名称");
    // Placed at index 1, right after the name, so without the filter "stage" would turn up as the
    // second field.
    in.columns.insert(in.columns.begin() + 1, ClientColumn{QStringLiteral("stage"), QStringLiteral("阶段")});
    // None of the definitions has the id "cf-gone", so nothing says what kind of control the
    // column needs, and the form leaves it out.
    in.columns.push_back(ClientColumn{QStringLiteral("cf-gone"), QStringLiteral("旧字段"), {}, 120, true, true});
    EditorHost h(std::move(in));
    QCOMPARE(h.editor->shownColumns(),
             (QStringList{QStringLiteral("name"), QStringLiteral("level"), QStringLiteral("industry"),
                          QStringLiteral("size"), QStringLiteral("mainBusiness"), QStringLiteral("phone"),
                          QStringLiteral("website"), QStringLiteral("city"), QStringLiteral("address"),
                          QStringLiteral("tags"), QStringLiteral("notes"), QStringLiteral("cf-d"),
                          QStringLiteral("cf-r")}));
    auto *caption = h.editor->control(QStringLiteral("name"))->findChild<QLabel *>(QStringLiteral("fieldLabel"));
    // The column's own label replaces the standard one, and the mark of a required field is still
    // added to it.
    QCOMPARE(caption->text(), QStringLiteral("客户名称 *"));
    QCOMPARE(h.editor->input(QStringLiteral("tags"))->text(), QStringLiteral("重点"));
    QCOMPARE(h.editor->province(), opt("江苏省"));
    QCOMPARE(h.editor->city(), opt("苏州市"));
    // The radio field has a last chip "未设置", marked while there is no value.
    auto *chips = h.editor->control(QStringLiteral("cf-r"))->findChild<CustomChoiceChips *>();
    QCOMPARE(chips->chips().size(), 3);
    QCOMPARE(chips->chips().last()->label(), QStringLiteral("未设置"));
    QVERIFY(chips->chips().last()->isChosen());
    // Chips count from 0: "甲", "乙", "未设置". tap(1) therefore chooses "乙", and tap(2) goes back to
    // having no value.
    chips->tap(1);
    QCOMPARE(h.editor->choice(QStringLiteral("cf-r")), opt("乙"));
    chips->tap(2);
    QVERIFY(!h.editor->choice(QStringLiteral("cf-r")));
    // The date box shows its placeholder and has no clear control while empty.
    auto *date = h.editor->control(QStringLiteral("cf-d"))->findChild<PickerBox *>();
    QCOMPARE(date->shownText(), QStringLiteral("选择日期"));
    // The button exists all the time and is merely hidden. isHidden() is the right question here:
    // this window has not been shown, so isVisible() would be false for a button that is not
    // hidden too.
    QVERIFY(date->clearButton() && date->clearButton()->isHidden());
}

void ClientInfoEditorTest::tagsAreSplitAndSaved()
{
    using namespace client_routes;
    routeUpdateClient(fixture->backend(), QStringLiteral("c1"), clientJson(QStringLiteral("c1"), QStringLiteral("澜序科技")));
    EditorHost h(editorInputs(storedClient()));
    // The text of the first splitTags row, followed here through the editor into the request.
    h.editor->input(QStringLiteral("tags"))->setText(QStringLiteral("华东，重点, 老客户、 VIP\n,"));
    h.editor->input(QStringLiteral("address"))->setText(QString());
    QVERIFY(runTask(h.editor->save()));
    const QJsonObject body = lastBody(fixture->backend(), clientPath(QStringLiteral("c1")));
    QCOMPARE(body.value(QStringLiteral("tags")).toArray(),
             (QJsonArray{QStringLiteral("华东"), QStringLiteral("重点"), QStringLiteral("老客户"), QStringLiteral("VIP")}));
    QCOMPARE(body.value(QStringLiteral("city")).toString(), QStringLiteral("江苏省 苏州市"));
    // An emptied field is not sent as an empty value. Its key is left out and its name goes into
    // clear_fields, the one place in the body that tells of the clearing.
    QVERIFY(!body.contains(QStringLiteral("address")));
    QCOMPARE(body.value(QStringLiteral("clear_fields")).toArray(), QJsonArray{QStringLiteral("address")});
    QVERIFY(h.closed && *h.closed);
    // shownBanners writes a banner as title, "|", message; this one has no message.
    QCOMPARE(shownBanners(&h.host.window), QStringList{QStringLiteral("客户信息已更新|")});
}

void ClientInfoEditorTest::deletedSelectOptionIsKept()
{
    using namespace client_routes;
    namespace cf = custom_field_routes;
    routeUpdateClient(fixture->backend(), QStringLiteral("c1"), clientJson(QStringLiteral("c1"), QStringLiteral("澜序科技")));
    cf::routeSetValue(fixture->backend(), QStringLiteral("c1"), QStringLiteral("cf-s"));
    Client client = storedClient();
    client.customFields = {value(QStringLiteral("cf-s"), QStringLiteral("展会"))};
    const QList<CustomFieldDef> defs{definition(QStringLiteral("cf-s"), QStringLiteral("select"), opt(R"(["电话","官网"])"))};
    // The first round saves with the select left alone, the second after a new choice. Both start
    // from "展会", which the options do not contain.
    for (bool change : {false, true}) {
        // The backend serves both rounds, so its list is emptied to keep the count below to the
        // current one.
        fixture->backend().clearRequests();
        EditorHost h(editorInputs(client, defs));
        auto *select = qobject_cast<CustomFieldSelect *>(h.editor->control(QStringLiteral("cf-s")));
        QVERIFY(select);
        QCOMPARE(select->dropdown()->shownText(), QStringLiteral("展会（选项已删除）"));
        // Entry 0 is the unset one, which makes entry 1 "电话".
        if (change)
            select->dropdown()->pick(1);
        QVERIFY(runTask(h.editor->save()));
        const auto writes = fixture->backend().requestsTo(cf::valuePath(QStringLiteral("c1"), QStringLiteral("cf-s")));
        // Left alone, the deleted option is neither written again nor cleared for being off the
        // list.
        QCOMPARE(writes.size(), change ? 1 : 0);
        if (change)
            QCOMPARE(QJsonDocument::fromJson(writes.first().body).object().value(QStringLiteral("field_value")).toString(),
                     QStringLiteral("电话"));
    }
}

void ClientInfoEditorTest::escapeIgnoredWhileSaving()
{
    using namespace client_routes;
    namespace cf = custom_field_routes;
    // Held, not delayed: under load a delayed answer could land before the Escape.
    auto hold = std::make_shared<test::ReplyHold>();
    // The update is held at the backend until release(), so the dialog stays in its saving state
    // for as long as the checks take.
    fixture->backend().route("PUT", clientPath(QStringLiteral("c1")),
                             FakeReply::json(clientJson(QStringLiteral("c1"), QStringLiteral("澜序科技"))).heldBy(hold));
    cf::routeSetValue(fixture->backend(), QStringLiteral("c1"), QStringLiteral("cf-t"));
    ShownEditor shown(editorInputs(storedClient(), {definition(QStringLiteral("cf-t"), QStringLiteral("text"))}));
    QVERIFY(shown.editor);
    shown.editor->input(QStringLiteral("cf-t"))->setText(QStringLiteral("新值"));
    shown.editor->saveButton()->activate();
    QVERIFY(shown.editor->isSaving());
    // Once the request is waiting at the backend, the Escape below is certain to fall inside the
    // save.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    // Three ways out are shut during a save: the cancel button, the close control and Escape.
    QVERIFY(!shown.editor->cancelButton()->isActive());
    auto *frame = shown.route->findChild<DialogFrame *>();
    QVERIFY(frame->closeButton()->isHidden());
    QTest::keyClick(shown.route, Qt::Key_Escape);
    // A closing that runs through the event loop would need a moment to show, so the route is
    // checked only after this pause.
    QTest::qWait(50);
    QVERIFY(shown.route && shown.route->isVisible());
    hold->release();
    QVERIFY(waitUntil([&] { return shown.done; }));
    QVERIFY(shown.answer);
    QCOMPARE(fixture->backend().countTo(cf::valuePath(QStringLiteral("c1"), QStringLiteral("cf-t"))), 1);
    QCOMPARE(shownBanners(&shown.host.window), QStringList{QStringLiteral("客户信息已更新|")});
}

void ClientInfoEditorTest::teardownDuringSaveStillWritesValues()
{
    using namespace client_routes;
    namespace cf = custom_field_routes;
    // 300 ms keep the update unanswered while the route is deleted below.
    fixture->backend().route("PUT", clientPath(QStringLiteral("c1")),
                             delayed(FakeReply::json(clientJson(QStringLiteral("c1"), QStringLiteral("澜序科技"))), 300));
    cf::routeSetValue(fixture->backend(), QStringLiteral("c1"), QStringLiteral("cf-t"));
    ShownEditor shown(editorInputs(storedClient(), {definition(QStringLiteral("cf-t"), QStringLiteral("text"))}));
    shown.editor->input(QStringLiteral("cf-t"))->setText(QStringLiteral("新值"));
    shown.editor->saveButton()->activate();
    // Deleting goes past the dialog's own closing, which a running save blocks. The editor is
    // destroyed along with its route, so the rest of the save has to manage without it.
    delete shown.route.data(); // the window closed under the save
    QVERIFY(waitUntil([&] { return shown.done; }));
    QVERIFY(!shown.answer);
    // `done` says only that the dialog has ended. The value write may still be on its way, so it
    // gets a wait of its own.
    QVERIFY(waitUntil([&] {
        return fixture->backend().countTo(cf::valuePath(QStringLiteral("c1"), QStringLiteral("cf-t"))) == 1;
    }));
    // Gives a late banner time to appear; with the editor gone, none may be shown.
    QTest::qWait(50);
    QCOMPARE(shownBanners(&shown.host.window), QStringList());
}

void ClientInfoEditorTest::failedValueWritesAreCounted()
{
    using namespace client_routes;
    namespace cf = custom_field_routes;
    routeUpdateClient(fixture->backend(), QStringLiteral("c1"), clientJson(QStringLiteral("c1"), QStringLiteral("澜序科技")));
    cf::routeSetValue(fixture->backend(), QStringLiteral("c1"), QStringLiteral("cf-a"), 500);
    cf::routeSetValue(fixture->backend(), QStringLiteral("c1"), QStringLiteral("cf-b"), 500);
    // The value write answers 201 for one: not a failure.
    cf::routeSetValue(fixture->backend(), QStringLiteral("c1"), QStringLiteral("cf-c"), 201);
    const QList<CustomFieldDef> defs{definition(QStringLiteral("cf-a"), QStringLiteral("text")),
                                     definition(QStringLiteral("cf-b"), QStringLiteral("number")),
                                     definition(QStringLiteral("cf-c"), QStringLiteral("text"))};
    EditorHost h(editorInputs(storedClient(), defs));
    // "7" suits the number field as well as the text ones. None of the three has an old value, so
    // each counts as changed and is written.
    for (const QString &id : {QStringLiteral("cf-a"), QStringLiteral("cf-b"), QStringLiteral("cf-c")})
        h.editor->input(id)->setText(QStringLiteral("7"));
    QVERIFY(runTask(h.editor->save()));
    // The client itself was updated, so the dialog closes with an answer in spite of the two
    // refused values.
    QVERIFY(h.closed && *h.closed);
    // One warning takes the place of the success banner and counts the failures: three writes, two
    // answered with 500, gives 2.
    QCOMPARE(shownBanners(&h.host.window),
             QStringList{QStringLiteral("请注意|客户信息已更新，但 2 个自定义字段保存失败，可重新编辑补充")});
}

void ClientInfoEditorTest::cancelWithoutNetChangeClosesAtOnce()
{
    EditorHost h(editorInputs(storedClient()));
    QVERIFY(h.host.show());
    QLineEdit *name = h.editor->input(QStringLiteral("name"))->lineEdit();
    QTest::keyClick(name, Qt::Key_X);
    QVERIFY(h.editor->isDirty());
    // "X" and Backspace leave the name as it was. The editor was dirty in between, yet close()
    // asks nothing, so what counts is the difference from the stored text and not that keys were
    // pressed.
    QTest::keyClick(name, Qt::Key_Backspace);
    QVERIFY(runTask(h.editor->close()));
    QVERIFY(h.closed && !*h.closed);
    QVERIFY(!DialogRoute::topmost());
    // A real change asks first.
    h.closed.reset();
    // EditorHost only records the answer and keeps the widget, so the same editor can be typed
    // into again.
    QTest::keyClick(name, Qt::Key_Y);
    // The task is kept and not run to its end, because close() now waits for an answer that this
    // test does not give.
    auto asking = h.editor->close();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    QVERIFY(!h.closed);
}

void ClientInfoEditorTest::emptyNameAndFailedUpdateKeepDialog()
{
    using namespace client_routes;
    routeUpdateClient(fixture->backend(), QStringLiteral("c1"), "{}", 500);
    EditorHost h(editorInputs(storedClient()));
    // Spaces count as an empty name. The save stops before it sends anything, which the count of 0
    // confirms, and leaves the saving state again.
    h.editor->input(QStringLiteral("name"))->setText(QStringLiteral("  "));
    QVERIFY(runTask(h.editor->save()));
    QCOMPARE(fixture->backend().countTo(clientPath(QStringLiteral("c1"))), 0);
    QVERIFY(!h.editor->isSaving());
    h.editor->input(QStringLiteral("name"))->setText(QStringLiteral("澜序"));
    // This time the request goes out and is answered with 500. The dialog stays open with the
    // typed name and both buttons active, ready for another try.
    QVERIFY(runTask(h.editor->save()));
    QCOMPARE(fixture->backend().countTo(clientPath(QStringLiteral("c1"))), 1);
    QVERIFY(!h.closed);
    QVERIFY(!h.editor->isSaving());
    QVERIFY(h.editor->saveButton()->isActive() && h.editor->cancelButton()->isActive());
    QCOMPARE(h.editor->input(QStringLiteral("name"))->text(), QStringLiteral("澜序"));
    const QStringList shown = shownBanners(&h.host.window);
    // Order and further banners are left open; a failure prints the whole list.
    QVERIFY2(shown.contains(QStringLiteral("请注意|公司名称不能为空")), qPrintable(shown.join(u'\n')));
    QVERIFY2(shown.contains(QStringLiteral("操作失败|更新失败，请重试")), qPrintable(shown.join(u'\n')));
}

void ClientInfoEditorTest::localModeKeepsUnplacedCityAndWritesNoValues()
{
    // Overrides what init() set. The repository then works on the local database, which does not
    // know storedClient(), so a client is created first.
    useLocalDataMode(true);
    ClientWriteRequest request;
    request.name = QStringLiteral("远山贸易");
    request.city = QStringLiteral("火星城");
    request.phone = QStringLiteral("021-68888888");
    const auto created = runTaskValue(clientRepository()->create(request));
    QVERIFY(created);
    Client client = *created;
    // Set only on the copy that the editor gets, to give the custom field an old value to differ
    // from.
    client.customFields = {value(QStringLiteral("cf-t"), QStringLiteral("旧"))};
    EditorHost h(editorInputs(client, {definition(QStringLiteral("cf-t"), QStringLiteral("text"))}));
    // The city control starts empty because the table cannot place "火星城". Saving must not take
    // that for a clearing: at the end the stored city is unchanged, while the phone that was
    // really emptied is gone.
    QVERIFY(!h.editor->city());
    h.editor->input(QStringLiteral("cf-t"))->setText(QStringLiteral("新"));
    h.editor->input(QStringLiteral("phone"))->setText(QString());
    QVERIFY(runTask(h.editor->save()));
    QVERIFY(h.closed && *h.closed);
    const auto stored = runTaskValue(clientRepository()->getById(client.id));
    QCOMPARE(stored->city, opt("火星城"));
    QVERIFY(!stored->phone || stored->phone->isEmpty());
    // The custom text did change from "旧" to "新", but in local mode no request is made for it, and
    // the banner is still the plain success one.
    QCOMPARE(fixture->backend().countTo(custom_field_routes::valuePath(client.id, QStringLiteral("cf-t"))), 0);
    QCOMPARE(shownBanners(&h.host.window), QStringList{QStringLiteral("客户信息已更新|")});
}

void ClientInfoEditorTest::pictures()
{
    const QList<CustomFieldDef> defs{
        definition(QStringLiteral("cf-s"), QStringLiteral("select"), opt(R"(["电话","官网"])")),
        definition(QStringLiteral("cf-c"), QStringLiteral("checkbox"), opt(R"(["月结","预付"])")),
        definition(QStringLiteral("cf-d"), QStringLiteral("date"))};
    Client client = storedClient();
    // The values come as plain strings whatever the field type: "展会" is not among the options, the
    // checkbox holds a JSON list and the date is year, month, day.
    client.customFields = {value(QStringLiteral("cf-s"), QStringLiteral("展会")),
                           value(QStringLiteral("cf-c"), QStringLiteral(R"(["预付"])")),
                           value(QStringLiteral("cf-d"), QStringLiteral("2024-03-05"))};
    for (bool dark : {false, true}) {
        ShownEditor shown(editorInputs(client, defs), dark);
        QVERIFY(shown.editor);
        auto *frame = shown.route->findChild<DialogFrame *>();
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("编辑客户信息"));
        QCOMPARE(frame->panelWidth(), ClientInfoEditorDialog::dialogWidth);
        // isVisible() has a meaning here, as ShownEditor shows the window first.
        QVERIFY(frame->closeButton()->isVisible());
        QVERIFY(shown.editor->saveButton()->isVisible() && shown.editor->saveButton()->isActive());
        QCOMPARE(shown.editor->saveButton()->label(), QStringLiteral("保存"));
        auto *date = shown.editor->control(QStringLiteral("cf-d"))->findChild<PickerBox *>();
        QCOMPARE(date->shownText(), QStringLiteral("2024-03-05"));
        QVERIFY(date->clearButton()->isVisible());
        QCOMPARE(date->clearButton()->toolTip(), QStringLiteral("清除日期"));
        // The panel is painted in the palette the opener passed.
        const QImage shot = frame->grab().toImage();
        QCOMPARE(shot.pixelColor(frame->width() / 2, 4).rgb(), AppPalette::of(&shown.host.window).surfaceRaised.rgb());
        QVERIFY(saveWindowPicture(&shown.host.window,
                                  QStringLiteral("client-info-editor-") + paletteSuffix(dark) + QStringLiteral(".png")));
        // The custom fields at the end of the form.
        auto *scroll = frame->findChild<QScrollArea *>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(saveWindowPicture(&shown.host.window, QStringLiteral("client-info-editor-custom-") + paletteSuffix(dark)
                                                          + QStringLiteral(".png")));
        // The dialog has to go before the next round, where ShownEditor again looks for the
        // topmost route. Waiting for `done` lets the coroutine finish writing into `shown` before
        // that object is destroyed.
        delete shown.route.data();
        QVERIFY(waitUntil([&] { return shown.done; }));
    }
}

#include "moc_client_editor_test.cpp"
