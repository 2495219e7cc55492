/*
 * Drives the client list's column settings and its custom-field dialogs as a user would, against a
 * fake backend, and checks four places for the outcome: the page's columns, the saved preferences,
 * the toasts and the requests sent. Cloud tests build a CloudHost, which installs the fake routes
 * before the page; local tests call useLocalDataMode(true) and build a MaintenanceListHost. From
 * there openSettings() opens the dialog and topmostOf() finds the one opened on top of it. Both
 * test classes share one fixture, which has to exist before a host is built and to outlive it.
 */
#include "maintenance_test.h"

#include "app/core/api_client.h"
#include "app/core/preferences_store.h"
#include "app/crm/clients/custom_fields/custom_field_dialogs.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/list/client_table.h"
#include "app/crm/clients/list/column_filter_popup.h"
#include "app/crm/clients/list/column_settings.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/toggle_switch.h"
#include "maintenance_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_maintenance_routes.h"
#include "tests/support/fake_custom_field_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace corvana::test {

namespace {

namespace cf = custom_field_routes;

// Made in init() and dropped in cleanup(), which Qt Test runs around each data row, so a row
// starts with a new backend. The helpers below dereference it unchecked and work only between the
// two.
std::unique_ptr<SyncFixture> fixture;

// `options` is JSON text and goes in unparsed: an array such as ["a",1], or a quoted JSON string
// for a value that is no array. Left empty, the field has no options.
cf::DefinitionFields field(const QString &id, const QString &name, const QString &type = QStringLiteral("text"),
                           const QByteArray &options = {})
{
    cf::DefinitionFields f;
    f.id = id;
    f.fieldName = name;
    f.fieldType = type;
    f.fieldOptions = options;
    return f;
}

// 客户来源 (select, two options) and 预算 (number).
QList<cf::DefinitionFields> twoFields()
{
    return {field(QStringLiteral("cf-1"), QStringLiteral("客户来源"), QStringLiteral("select"),
                  R"(["电话咨询","官网"])"),
            field(QStringLiteral("cf-2"), QStringLiteral("预算"), QStringLiteral("number"))};
}

// A cloud page with a few clients, its custom fields loaded.
struct CloudHost
{
    // The comma expression switches to cloud mode before the first fake is built. The host comes
    // last, in the body, because the page asks for clients and fields when it starts and has to
    // find the routes in place.
    explicit CloudHost(QList<cf::DefinitionFields> fields = twoFields(), bool dark = true)
        : clients((useLocalDataMode(false), fixture->backend()))
        , set(fixture->backend(), std::move(fields))
    {
        clients.addClient(QStringLiteral("c1"), QStringLiteral("客户一"));
        clients.addClient(QStringLiteral("c2"), QStringLiteral("客户二"));
        // A timeout of the wait after this is not reported here; it shows up in the checks of the
        // test that uses the host.
        host = std::make_unique<MaintenanceListHost>(dark);
        (void)waitUntil([this] { return !page()->customFieldsLoading(); });
    }
    ClientListPage *page() const { return host->page; }

    // Members are destroyed in reverse order, so the host and its page go first, while the fakes
    // behind the routes still exist.
    FakeClientMaintenance clients;
    cf::CustomFieldSet set;
    std::unique_ptr<MaintenanceListHost> host;
};

// Opens the settings through the page's menu, as a user does. It gives null when the entry is
// missing or disabled, or when the dialog does not appear, so callers check the result before
// using it.
ColumnSettings *openSettings(ClientListPage &page)
{
    // The menu entry is on in both data modes.
    const auto entries = page.menuEntries();
    // An entry is a tuple of id, label and enabled state, and all three have to match.
    const bool on = std::any_of(entries.cbegin(), entries.cend(), [](const auto &entry) {
        return std::get<0>(entry) == u"columns" && std::get<1>(entry) == u"自定义列显示" && std::get<2>(entry);
    });
    if (!on)
        return nullptr;
    page.runMenuEntry(QStringLiteral("columns"));
    if (!waitForDialogWith(QStringLiteral("columnSettings")))
        return nullptr;
    return DialogRoute::topmost()->findChild<ColumnSettings *>();
}

// Looks only inside the topmost dialog. That makes it a test for closing too: once a dialog above
// the settings is gone, the settings are topmost again and the search for the closed type gives
// null.
template <typename T>
T *topmostOf()
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<T *>() : nullptr;
}

QStringList ids(const ClientColumns &columns)
{
    QStringList out;
    for (const ClientColumn &c : columns)
        out.append(c.id);
    return out;
}

// The pointer leads into the page's own list, so tests look the column up again after each change
// instead of keeping it. Null means that the page has no such column.
const ClientColumn *column(const ClientListPage &page, const QString &id)
{
    return findColumn(const_cast<ClientListPage &>(page).columns(), id);
}

// Types as the user does: the field reports only edits.
void type(FormTextField *field, const QString &text)
{
    // Works on the inner line edit, because QLineEdit::setText() would change the text without
    // emitting textEdited.
    QLineEdit *edit = field->lineEdit();
    edit->setFocus();
    // With everything selected, insert() replaces the old text instead of adding to it.
    edit->selectAll();
    // Inserting nothing is no edit, so an empty text is typed by deleting the selection. If the
    // field is already empty, neither branch runs and the field only gets the focus.
    if (!text.isEmpty())
        edit->insert(text);
    else if (edit->hasSelectedText())
        edit->del();
}

// Refuses a missing or inactive button, so QVERIFY(press(...)) also proves that the user could
// have pressed it at that moment.
bool press(CorvanaButton *button)
{
    if (!button || !button->isActive())
        return false;
    button->activate();
    return true;
}

// Joins the toasts into one text, so a test can look for a part of a message. Tests that need the
// exact "title|message" search the list from shownBanners() instead.
QString banners(CloudHost &h)
{
    return shownBanners(&h.host->host.window).join(QLatin1Char('\n'));
}

// The body of the latest request to `path`. With no request it is an empty object, so a check that
// a key is absent proves nothing unless another check finds a key that is present.
QJsonObject lastBody(const QString &path)
{
    const auto requests = fixture->backend().requestsTo(path);
    return requests.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(requests.last().body).object();
}

// The edit and delete switches of a row, as its buttons draw them.
std::pair<bool, bool> rowState(ColumnSettings *settings, const QString &id)
{
    for (int row = 0; row < settings->model()->rowCount(); ++row) {
        const QModelIndex index = settings->model()->index(row);
        if (index.data(ColumnSettingsModel::ColumnRole).toString() == id)
            return {index.data(ColumnSettingsModel::EditEnabledRole).toBool(),
                    index.data(ColumnSettingsModel::DeleteEnabledRole).toBool()};
    }
    // An unknown id reads the same as a row with both switches off, so expecting false here does
    // not prove that the row exists.
    return {false, false};
}

// Reads the saved columns, not the page's, to show that a change was stored. Nothing stored gives
// an empty list.
QStringList storedIds()
{
    const auto stored = loadClientListColumns();
    return stored ? ids(*stored) : QStringList();
}

} // namespace

// ---------------------------------------------------------------- custom-field dialogs

void CustomFieldDialogsTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    // Set anew for each run, since a fixture's teardown resets the shared client. It is the same
    // tenant for which useLocalDataMode() resets the repositories.
    ApiClient::instance().session().tenantId = QStringLiteral("t1");
}

void CustomFieldDialogsTest::cleanup()
{
    // Also runs after a failed check has returned early from a test, so dialogs may still be open;
    // they are closed before the backend goes.
    closeAllDialogs();
    fixture.reset();
}

void CustomFieldDialogsTest::nameCheck_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("message");
    const QString takenText = QStringLiteral("该名称已被其他字段使用");
    QTest::newRow("add, blank") << false << QStringLiteral("  ") << false << QStringLiteral("请输入字段名称");
    // A name is compared with the built-in columns as well as with the custom fields.
    QTest::newRow("add, a built-in name") << false << QStringLiteral("公司名称") << true << takenText;
    // The test adds a third field named "abc", so this row shows that case is ignored.
    QTest::newRow("add, a field in other case") << false << QStringLiteral("ABC") << true << takenText;
    // What counts is the label a column shows. The test renames the city column to 所在城市, which
    // makes that name taken and, in the next row, frees its default name 城市.
    QTest::newRow("add, a renamed column's label") << false << QStringLiteral("所在城市") << true << takenText;
    QTest::newRow("add, its old name") << false << QStringLiteral("城市") << false << QString();
    // The surrounding spaces are ignored, and the field being edited does not clash with itself.
    QTest::newRow("edit, its own name") << true << QStringLiteral(" 客户来源 ") << false << QString();
    QTest::newRow("edit, another column's custom label") << true << QStringLiteral("渠道") << true << takenText;
    QTest::newRow("edit, emptied") << true << QString() << false << QStringLiteral("请输入字段名称");
}

void CustomFieldDialogsTest::nameCheck()
{
    QFETCH(bool, edit);
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QFETCH(QString, message);
    QList<cf::DefinitionFields> fields = twoFields();
    fields.append(field(QStringLiteral("cf-3"), QStringLiteral("abc")));
    CloudHost h(fields);
    // The labels are written straight into the page's columns before the settings open: 所在城市 for
    // city and 渠道 for cf-2, the two names that rows of the table expect to be taken.
    for (ClientColumn &c : h.page()->columns()) {
        if (c.id == u"city")
            c.customLabel = QStringLiteral("所在城市");
        if (c.id == u"cf-2")
            c.customLabel = QStringLiteral("渠道");
    }
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    if (edit)
        settings->editColumn(QStringLiteral("cf-1"));
    else
        settings->addCustomField();
    // findChild() also matches subclasses, so the common type finds the dialog whether it was
    // opened for adding or for editing.
    auto *dialog = topmostOf<CustomFieldDialog>();
    QVERIFY(dialog);
    // Nothing is said at opening, whatever the state.
    QCOMPARE(dialog->nameField()->error(), QString());
    // An add dialog opens with an empty name and cannot be submitted, yet shows no error; an edit
    // dialog opens with the field's name and can be submitted at once.
    QCOMPARE(dialog->submitButton()->isActive(), edit);
    QCOMPARE(dialog->nameEmpty(), !edit);
    type(dialog->nameField(), name);
    QCOMPARE(dialog->nameTaken(), taken);
    QCOMPARE(dialog->nameField()->error(), message);
    // The button follows the message: it is active exactly when the typed name gives no error.
    QCOMPARE(dialog->submitButton()->isActive(), message.isEmpty());
}

void CustomFieldDialogsTest::addOptionsByType_data()
{
    // `types` is the order in which the type chips are pressed, and `entry` is typed after the
    // first of them. `sent` is the JSON expected as field_options; it stays empty in rows that
    // expect a message, which end before anything is sent.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("message");
    const QByteArray three = R"(["电话咨询","官网","展会"])";
    const QStringList multi{QStringLiteral("checkbox")};
    QTest::newRow("hint's entry, 多选") << QStringLiteral("电话咨询 官网 展会") << multi << three << QString();
    // Splitting takes the ideographic space like a plain one, and two spaces in a row give no
    // empty option.
    QTest::newRow("ideographic space") << QStringLiteral("电话咨询\u3000官网  展会") << multi << three << QString();
    // The options were typed while 多选 was chosen, but a text field has none, so null is sent.
    QTest::newRow("to 文本") << QStringLiteral("电话咨询 官网 展会")
                           << QStringList{QStringLiteral("checkbox"), QStringLiteral("text")} << QByteArray("null")
                           << QString();
    // Going to text and back sends the three options again, so hiding the options field does not
    // clear what was typed in it.
    QTest::newRow("back to 多选") << QStringLiteral("电话咨询 官网 展会")
                                << QStringList{QStringLiteral("checkbox"), QStringLiteral("text"),
                                               QStringLiteral("checkbox")}
                                << three << QString();
    const QStringList select{QStringLiteral("select")};
    // Nothing is typed here, since type() makes no edit for an empty text in an empty field.
    // Choosing the type alone has to bring up the message.
    QTest::newRow("下拉选择, none") << QString() << select << QByteArray() << QStringLiteral("请至少填写一个选项");
    QTest::newRow("下拉选择, a repeat") << QStringLiteral("官网 官网") << select << QByteArray()
                                    << QStringLiteral("选项「官网」重复");
    QStringList many;
    // The numbers 0 to 100 make 101 different options, one over the limit of 100, so the message
    // cannot be the one about a repeat.
    for (int i = 0; i < 101; ++i)
        many.append(QString::number(i));
    QTest::newRow("下拉选择, 101") << many.join(QLatin1Char(' ')) << select << QByteArray()
                                << QStringLiteral("选项最多 100 个");
}

void CustomFieldDialogsTest::addOptionsByType()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, types);
    QFETCH(QByteArray, sent);
    QFETCH(QString, message);
    CloudHost h;
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    QVERIFY(press(settings->addButton()));
    auto *dialog = topmostOf<AddCustomFieldDialog>();
    QVERIFY(dialog);
    // A new field starts as text, and its options field stays hidden until a choice type is
    // picked.
    QCOMPARE(dialog->chosenType(), QStringLiteral("text"));
    QVERIFY(!dialog->optionsField()->isVisibleTo(dialog));
    type(dialog->nameField(), QStringLiteral("来源"));
    for (const QString &t : types) {
        dialog->chip(t)->activate();
        // Options are typed just once, after the first chip. Later chips only switch the type,
        // which shows whether the entry survives.
        if (t == types.first() && isChoiceFieldType(t))
            type(dialog->optionsField(), entry);
    }
    QVERIFY(dialog->chip(types.last())->isSelected());
    QCOMPARE(dialog->optionsField()->isVisibleTo(dialog), isChoiceFieldType(types.last()));
    QCOMPARE(dialog->optionsField()->error(), message);
    // Rows with a message stop here: the dialog cannot be submitted, so there is no request to
    // compare.
    if (!message.isEmpty()) {
        QVERIFY(!dialog->submitButton()->isActive());
        return;
    }
    QVERIFY(press(dialog->submitButton()));
    // The two fields of the host plus the new one make three.
    QVERIFY(waitUntil([&] { return h.page()->customFieldDefs().size() == 3; }));
    const QJsonObject body = lastBody(cf::definitionsPath);
    QCOMPARE(body.value(QStringLiteral("field_type")).toString(), types.last());
    // QJsonDocument parses only an array or an object at the top level, so a bare null would not
    // parse. Wrapped in brackets, null becomes [null], and element 0 is the value to compare with
    // the request.
    QCOMPARE(QJsonDocument::fromJson("[" + sent + "]").array().at(0), body.value(QStringLiteral("field_options")));
    const ClientColumn &added = h.page()->columns().back();
    QCOMPARE(added.defaultLabel, QStringLiteral("来源"));
    QVERIFY(added.isCustom && added.visible);
    QCOMPARE(added.width, 120.0);
    // The column keeps the options as JSON text; a null in the answer leaves it without a value.
    QCOMPARE(added.customOptions,
             sent == "null" ? std::nullopt : std::optional<QString>(QString::fromUtf8(sent)));
    QCOMPARE(storedIds().last(), added.id);
    QVERIFY(waitUntil([&] { return banners(h).contains(QStringLiteral("字段「来源」已添加")); }));
    // The add dialog has closed while the settings below it are still open, so there is a topmost
    // dialog to search.
    QVERIFY(!DialogRoute::topmost()->findChild<AddCustomFieldDialog *>());
}

void CustomFieldDialogsTest::editOpeningText_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QByteArray() << QString();
    // Array elements are joined with a space, and the number 1 is shown as text.
    QTest::newRow("array with a number") << QByteArray(R"(["a",1])") << QStringLiteral("a 1");
    // The quotes belong to the JSON, so the stored value is the string x y. It is no array and is
    // shown unchanged; the next row does the same with a string that holds a JSON object.
    QTest::newRow("not JSON") << QByteArray(R"("x y")") << QStringLiteral("x y");
    QTest::newRow("JSON, no array") << QByteArray(R"("{\"a\":1}")") << QStringLiteral(R"({"a":1})");
}

void CustomFieldDialogsTest::editOpeningText()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    CloudHost h({field(QStringLiteral("cf-1"), QStringLiteral("来源"), QStringLiteral("radio"), stored)});
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    settings->editColumn(QStringLiteral("cf-1"));
    auto *dialog = topmostOf<EditCustomFieldDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->optionsField()->text(), shown);
    QCOMPARE(dialog->chosenType(), QStringLiteral("radio"));
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("来源"));
}

void CustomFieldDialogsTest::editToTextKeepsOptionsAndClearsTheFilter()
{
    CloudHost h;
    // A label and a width of the user's own are set first, to show below that editing the
    // definition leaves both alone.
    for (ClientColumn &c : h.page()->columns()) {
        if (c.id == u"cf-1") {
            c.customLabel = QStringLiteral("来源");
            c.width = 222;
        }
    }
    ColumnFilterApply filter;
    filter.columnId = QStringLiteral("cf-1");
    filter.values = QStringList{QStringLiteral("官网")};
    QVERIFY(h.host->settle([&] { h.page()->applyColumnFilter(filter); }));
    QCOMPARE(h.page()->filters().activeCount(), 1);
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    settings->editColumn(QStringLiteral("cf-1"));
    auto *dialog = topmostOf<EditCustomFieldDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->optionsField()->text(), QStringLiteral("电话咨询 官网"));
    type(dialog->nameField(), QStringLiteral("获客渠道"));
    dialog->chip(QStringLiteral("text"))->activate();
    // The inner QVERIFY returns only from the lambda. Its failure is still recorded, but the test
    // function itself goes on.
    QVERIFY(h.host->settle([&] { QVERIFY(press(dialog->submitButton())); }));
    QVERIFY(waitUntil([&] { return banners(h).contains(QStringLiteral("字段「获客渠道」已更新")); }));
    const QJsonObject body = lastBody(cf::definitionPath(QStringLiteral("cf-1")));
    // The options are left out of the request instead of being sent as null. An empty body would
    // pass this check too; the field_type check after it rules that out.
    QVERIFY(!body.contains(QStringLiteral("field_options")));
    QCOMPARE(body.value(QStringLiteral("field_type")).toString(), QStringLiteral("text"));
    const ClientColumn *c = column(*h.page(), QStringLiteral("cf-1"));
    QVERIFY(c);
    // The new name becomes the default label. The user's own label 来源 stays beside it, and so do
    // the old options, although the type is now text.
    QCOMPARE(c->defaultLabel, QStringLiteral("获客渠道"));
    QCOMPARE(c->customType, std::optional<QString>(QStringLiteral("text")));
    QCOMPARE(c->customOptions, std::optional<QString>(QStringLiteral(R"(["电话咨询","官网"])")));
    QCOMPARE(c->customLabel, std::optional<QString>(QStringLiteral("来源")));
    QCOMPARE(c->width, 222.0);
    // An options filter means nothing on a text column: gone, and stored gone.
    QCOMPARE(h.page()->filters().activeCount(), 0);
    // The saved filter text has to lose the column's id as well, or the filter would come back
    // with the next page.
    QVERIFY(!PreferencesStore::instance().getString(clientListFiltersKey).value_or(QString()).contains(u"cf-1"));
    // The page's definitions and the fake server's names have to agree with the column on the new
    // name.
    QCOMPARE(h.page()->customFieldDefs().at(0).fieldName, QStringLiteral("获客渠道"));
    QCOMPARE(h.set.names().first(), QStringLiteral("获客渠道"));
}

void CustomFieldDialogsTest::addFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    // The reason from the answer's `detail` is added after the colon; without one, the toast ends
    // at the plain message, as in the next row.
    QTest::newRow("500 with a reason") << 500 << QByteArray(R"({"detail":"名称重复"})")
                                       << QStringLiteral("操作失败|添加失败：名称重复");
    // A success status is not enough: an answer that holds no definition is reported as a failure
    // too.
    QTest::newRow("2xx, no definition") << 200 << QByteArray("[]") << QStringLiteral("操作失败|添加失败");
}

void CustomFieldDialogsTest::addFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    CloudHost h;
    // Replaces the create route that the host has just set up, so it has to come after it.
    cf::routeCreate(fixture->backend(), status, body);
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    settings->addCustomField();
    auto *dialog = topmostOf<AddCustomFieldDialog>();
    QVERIFY(dialog);
    type(dialog->nameField(), QStringLiteral("来源"));
    const std::size_t before = h.page()->columns().size();
    QVERIFY(press(dialog->submitButton()));
    // Looks for the exact "title|message", so a toast with a missing or an extra reason does not
    // match.
    QVERIFY(waitUntil([&] { return shownBanners(&h.host->host.window).contains(toast); }));
    // After a failure the dialog can be used again: not saving, the button active, the typed name
    // kept and no column added.
    QVERIFY(!dialog->isSaving());
    QVERIFY(!dialog->submitButton()->isLoading());
    QVERIFY(dialog->submitButton()->isActive());
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("来源"));
    QCOMPARE(h.page()->columns().size(), before);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("添加自定义字段失败")), 1);
}

void CustomFieldDialogsTest::editFailureStaysOpenAndLocksWhileSaving_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void CustomFieldDialogsTest::editFailureStaysOpenAndLocksWhileSaving()
{
    QFETCH(bool, dark);
    CloudHost h(twoFields(), dark);
    // The reply waits until release() is called, which gives the test time to look at the dialog
    // while it is saving.
    auto hold = std::make_shared<ReplyHold>();
    fixture->backend().route("PUT", cf::definitionPath(QStringLiteral("cf-2")),
                             FakeReply::json(R"({"detail":"服务繁忙"})", 500).heldBy(hold));
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    settings->editColumn(QStringLiteral("cf-2"));
    auto *dialog = topmostOf<EditCustomFieldDialog>();
    QVERIFY(dialog);
    DialogRoute *route = dialog->route();
    type(dialog->nameField(), QStringLiteral("年度预算"));
    QVERIFY(press(dialog->submitButton()));
    // From here the request has reached the backend and its reply is held back, so the checks
    // below see the saving state without a race.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QVERIFY(dialog->isSaving());
    // The edit dialog locks itself instead of showing a loading button; the add dialog, in the
    // next test, does show one and can still be cancelled.
    QVERIFY(!dialog->submitButton()->isLoading());
    QVERIFY(!dialog->cancelButton()->isActive());
    auto *frame = qobject_cast<DialogFrame *>(route->content());
    QVERIFY(frame && frame->closeButton() && !frame->closeButton()->isActive());
    // Escape and a tap outside are ignored too.
    QTest::keyClick(route, Qt::Key_Escape);
    // The point (3, 3) is in the corner of the route, outside the dialog's panel.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!route->isFinished());
    QVERIFY(saveWindowPicture(&h.host->host.window, QStringLiteral("custom_field_edit_saving_") + paletteSuffix(dark) + QStringLiteral(".png")));
    hold->release();
    QVERIFY(waitUntil([&] { return banners(h).contains(QStringLiteral("保存失败：服务繁忙")); }));
    QVERIFY(!dialog->isSaving());
    QVERIFY(dialog->cancelButton()->isActive());
    QCOMPARE(column(*h.page(), QStringLiteral("cf-2"))->defaultLabel, QStringLiteral("预算"));
    // It is still the same dialog object on top, not one opened again after the failure.
    QVERIFY(DialogRoute::topmost()->findChild<EditCustomFieldDialog *>() == dialog);
}

void CustomFieldDialogsTest::addClosedMidSaveStillGivesTheColumn()
{
    CloudHost h;
    auto hold = std::make_shared<ReplyHold>();
    // The route answers with a definition of the test's own, so the id cf-9 can be looked for
    // later. The lambda holds a copy of the shared pointer, because it runs after this statement.
    fixture->backend().route("POST", cf::definitionsPath, [hold](const RecordedRequest &) {
        return FakeReply::json(cf::definitionJson(field(QStringLiteral("cf-9"), QStringLiteral("来源"))))
            .heldBy(hold);
    });
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    settings->addCustomField();
    // A QPointer turns null when the dialog is deleted, so the test can wait for that without
    // touching a dead object.
    QPointer<AddCustomFieldDialog> dialog = topmostOf<AddCustomFieldDialog>();
    QVERIFY(dialog);
    type(dialog->nameField(), QStringLiteral("来源"));
    QVERIFY(press(dialog->submitButton()));
    QVERIFY(dialog->submitButton()->isLoading());
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QVERIFY(press(dialog->cancelButton()));
    // The reply is released only after the dialog is really gone, so the answer arrives with
    // nobody left to receive it there. The page has to take the new column by itself.
    QVERIFY(waitUntil([&] { return !dialog; }));
    hold->release();
    QVERIFY(waitUntil([&] { return column(*h.page(), QStringLiteral("cf-9")) != nullptr; }));
    QCOMPARE(h.page()->customFieldDefs().size(), 3);
    QVERIFY(storedIds().contains(QStringLiteral("cf-9")));
    // A toast that should not come cannot be waited for, so the test leaves it 50 ms to appear.
    QTest::qWait(50);
    QVERIFY(!banners(h).contains(QStringLiteral("已添加")));
}

void CustomFieldDialogsTest::pictures()
{
    for (const bool dark : {true, false}) {
        CloudHost h(twoFields(), dark);
        ColumnSettings *settings = openSettings(*h.page());
        QVERIFY(settings);
        settings->addCustomField();
        auto *dialog = topmostOf<AddCustomFieldDialog>();
        QVERIFY(dialog);
        type(dialog->nameField(), QStringLiteral("客户来源"));
        dialog->chip(QStringLiteral("checkbox"))->activate();
        type(dialog->optionsField(), QStringLiteral("电话咨询 官网 展会"));
        // The name is that of cf-1, so the picture shows the error state, with the frame in the
        // danger colour.
        QVERIFY(dialog->nameTaken());
        QVERIFY(dialog->chip(QStringLiteral("checkbox"))->isSelected());
        QCOMPARE(dialog->nameField()->frameBorderColor(), AppPalette::of(dialog).danger);
        QVERIFY(saveWindowPicture(&h.host->host.window,
                                  QStringLiteral("custom_field_add_taken_") + paletteSuffix(dark) + QStringLiteral(".png")));
        closeAllDialogs();
    }
}

// ---------------------------------------------------------------- column settings

void ColumnSettingsTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    ApiClient::instance().session().tenantId = QStringLiteral("t1");
}

void ColumnSettingsTest::cleanup()
{
    closeAllDialogs();
    fixture.reset();
}

void ColumnSettingsTest::dragsMoveOneRow_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("firstFive");
    // Qt's moveRow() names the gap before a row, counted before the move. Moving 0 to 3 puts the
    // row in front of old row 3: name, level, stage, industry becomes level, stage, name,
    // industry, so the moved row ends at index 2.
    QTest::newRow("first into the gap after the third")
        << 0 << 3
        << QStringList{QStringLiteral("level"), QStringLiteral("stage"), QStringLiteral("name"),
                       QStringLiteral("industry"), QStringLiteral("size")};
    // Upwards nothing shifts the target: row 4 lands at index 0 and the four rows above it each
    // move down one.
    QTest::newRow("fifth to the top") << 4 << 0
                                      << QStringList{QStringLiteral("size"), QStringLiteral("name"),
                                                     QStringLiteral("level"), QStringLiteral("stage"),
                                                     QStringLiteral("industry")};
}

void ColumnSettingsTest::dragsMoveOneRow()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, firstFive);
    useLocalDataMode(true);
    MaintenanceListHost h;
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    // The drop's path: the view asks the model to move the dragged row.
    QVERIFY(settings->model()->moveRow(QModelIndex(), from, QModelIndex(), to));
    // The page, the saved columns and the dialog's model have to show the new order right after
    // the move, with no further step to confirm it.
    QCOMPARE(ids(h.page->columns()).mid(0, 5), firstFive);
    QCOMPARE(storedIds().mid(0, 5), firstFive);
    QCOMPARE(settings->model()->index(0).data(ColumnSettingsModel::ColumnRole).toString(), firstFive.first());
    // The table follows at once: its first data column after the two frame columns.
    QCOMPARE(h.page->table()->model()->columnAt(2)->id, visibleColumns(h.page->columns()).front().id);
}

void ColumnSettingsTest::onlyTheHandleDrags()
{
    useLocalDataMode(true);
    MaintenanceListHost h;
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    ColumnSettingsList *list = settings->list();
    QVERIFY(list->height() <= 400);
    // Index 1 is the row of the level column in the default order, which the checks on visibility
    // below rely on.
    const QRect row = list->visualRect(settings->model()->index(1));
    const ColumnSettingsRowParts parts = columnSettingsRowParts(row, false);
    // The press decides whether a drag may start, so dragEnabled() is read between press and
    // release, first on the label and then on the handle.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, parts.label.center());
    QVERIFY(!list->dragEnabled());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, parts.label.center());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, parts.handle.center());
    QVERIFY(list->dragEnabled());
    QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, parts.handle.center());
    // A tap on the checkbox hides the row's column.
    QVERIFY(column(*h.page, QStringLiteral("level"))->visible);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, parts.checkbox.center());
    QVERIFY(!column(*h.page, QStringLiteral("level"))->visible);
    // The pencil renames a built-in column.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, parts.edit.center());
    // The rename dialog may open after the click has returned, so it is waited for.
    QVERIFY(waitUntil([] { return topmostOf<RenameColumnDialog>() != nullptr; }));
}

void ColumnSettingsTest::showAllAndResetAsk_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("changed");
    QTest::newRow("show all, confirmed") << QStringLiteral("showAll") << QStringLiteral("confirmButton") << true;
    QTest::newRow("show all, cancelled") << QStringLiteral("showAll") << QStringLiteral("cancelButton") << false;
    QTest::newRow("reset, confirmed") << QStringLiteral("resetNames") << QStringLiteral("confirmButton") << true;
    // Escape counts as a refusal, just like the cancel button.
    QTest::newRow("reset, dismissed") << QStringLiteral("resetNames") << QStringLiteral("escape") << false;
}

void ColumnSettingsTest::showAllAndResetAsk()
{
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QFETCH(bool, changed);
    useLocalDataMode(true);
    MaintenanceListHost h;
    // Two columns get a label, one shown (name) and one hidden (size), so a reset has to reach
    // both and must not unhide the second.
    for (ClientColumn &c : h.page->columns()) {
        if (c.id == u"name" || c.id == u"size")
            c.customLabel = c.id + QStringLiteral("!");
    }
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    const bool showAll = action == u"showAll";
    // Neither button acts at once; each opens a question whose text is checked below.
    QVERIFY(press(showAll ? settings->showAllButton() : settings->resetButton()));
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QCOMPARE(dialogText(), showAll ? QStringLiteral("确认操作\n确定要显示所有列吗？这将恢复所有隐藏的列。")
                                   : QStringLiteral("确认重置\n确定要重置所有字段名称吗？这将恢复所有字段的默认名称，"
                                                    "并丢失您自定义的名称。"));
    if (answer == u"escape")
        QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
    else
        QVERIFY(pressInDialog(answer));
    // Waits for the question to go. The settings stay open under it, so topmost() still has a
    // dialog to give.
    QVERIFY(waitUntil([] { return !DialogRoute::topmost()->findChild<QObject *>(QStringLiteral("confirmButton")); }));
    // The answer lands when the dialog's await resumes, which a loaded machine may run later than the close.
    if (changed) {
        QVERIFY(waitUntil([&] {
            return showAll ? !std::any_of(h.page->columns().cbegin(), h.page->columns().cend(),
                                          [](const auto &c) { return !c.visible; })
                           : !column(*h.page, QStringLiteral("name"))->customLabel.has_value();
        }));
    } else {
        // A refused question changes nothing that could be waited for, so a short pause gives a
        // wrong change the chance to show.
        QTest::qWait(20);
    }
    const ClientColumns &columns = h.page->columns();
    if (showAll) {
        const bool allShown = std::all_of(columns.cbegin(), columns.cend(), [](const auto &c) { return c.visible; });
        QCOMPARE(allShown, changed);
        // The default list shows 12 columns. After a confirmed "show all" the saved list has to
        // show as many as the page has; after a refusal it is still 12.
        QCOMPARE(visibleColumns(*loadClientListColumns()).size(), changed ? columns.size() : std::size_t(12));
    } else {
        QCOMPARE(column(*h.page, QStringLiteral("size"))->customLabel.has_value(), !changed);
        QCOMPARE(column(*h.page, QStringLiteral("name"))->customLabel.has_value(), !changed);
        // Order and visibility stay.
        QVERIFY(!column(*h.page, QStringLiteral("size"))->visible);
    }
}

void ColumnSettingsTest::showAllWithNothingHiddenAsksNothing()
{
    useLocalDataMode(true);
    MaintenanceListHost h;
    // With nothing hidden there is nothing to restore, so pressing the button must open no
    // question.
    for (ClientColumn &c : h.page->columns())
        c.visible = true;
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    QVERIFY(press(settings->showAllButton()));
    // Gives a wrongly opened question time to appear before its absence is checked.
    QTest::qWait(50);
    QVERIFY(!DialogRoute::topmost()->findChild<QObject *>(QStringLiteral("confirmButton")));
}

void ColumnSettingsTest::rename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<std::optional<QString>>("label");
    QTest::addColumn<bool>("dark");
    // Going back to the default name, or typing only spaces as in the next row, removes the custom
    // label instead of storing one.
    QTest::newRow("its default name") << QStringLiteral("城市") << false << std::optional<QString>() << true;
    QTest::newRow("spaces") << QStringLiteral("   ") << false << std::optional<QString>() << true;
    // The test labels the industry column CRM 行业, so this differs from it only in case and is
    // refused. A refused row ends before its label is compared.
    QTest::newRow("another's shown name, other case")
        << QStringLiteral("crm 行业") << true << std::optional<QString>(QStringLiteral("所在地")) << true;
    QTest::newRow("the same, light palette")
        << QStringLiteral("crm 行业") << true << std::optional<QString>(QStringLiteral("所在地")) << false;
    // Keeping the name it already shows is no clash with itself, and the label stays.
    QTest::newRow("its own display name") << QStringLiteral("所在地") << false
                                          << std::optional<QString>(QStringLiteral("所在地")) << true;
    QTest::newRow("a new name, trimmed") << QStringLiteral(" 地区 ") << false
                                         << std::optional<QString>(QStringLiteral("地区")) << true;
}

void ColumnSettingsTest::rename()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QFETCH(std::optional<QString>, label);
    QFETCH(bool, dark);
    useLocalDataMode(true);
    MaintenanceListHost h(dark);
    for (ClientColumn &c : h.page->columns()) {
        if (c.id == u"city")
            c.customLabel = QStringLiteral("所在地");
        if (c.id == u"industry")
            c.customLabel = QStringLiteral("CRM 行业");
    }
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    settings->editColumn(QStringLiteral("city"));
    auto *dialog = topmostOf<RenameColumnDialog>();
    QVERIFY(dialog);
    // The field opens with the label shown now, while the dialog names the default one beside it.
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("所在地"));
    QVERIFY(dialogText().contains(QStringLiteral("原名称：城市")));
    type(dialog->nameField(), name);
    QCOMPARE(dialog->nameTaken(), taken);
    QCOMPARE(dialog->nameField()->error(), taken ? QStringLiteral("该名称已被其他字段使用") : QString());
    QCOMPARE(dialog->saveButton()->isActive(), !taken);
    // A taken name cannot be saved, so the test takes its picture and ends here.
    if (taken) {
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("rename_column_taken_") + paletteSuffix(dark) + QStringLiteral(".png")));
        return;
    }
    QVERIFY(press(dialog->saveButton()));
    QCOMPARE(column(*h.page, QStringLiteral("city"))->customLabel, label);
    // The label has to be in the saved columns too, not only on the page.
    QCOMPARE(findColumn(*loadClientListColumns(), QStringLiteral("city"))->customLabel, label);
    QVERIFY(waitUntil([] { return !topmostOf<RenameColumnDialog>(); }));
}

void ColumnSettingsTest::renameReachesTheOpenPopup()
{
    useLocalDataMode(true);
    MaintenanceListHost h;
    // The popup is opened before the rename, so it starts out with the old name.
    h.page->toggleFilterPopup(QStringLiteral("city"));
    QVERIFY(h.page->popup());
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    settings->editColumn(QStringLiteral("city"));
    auto *dialog = topmostOf<RenameColumnDialog>();
    QVERIFY(dialog);
    type(dialog->nameField(), QStringLiteral("地区"));
    QVERIFY(press(dialog->saveButton()));
    // Asks the page for its popup on each call, since the rename may put another one in its place.
    // While there is none, the title is empty and the wait goes on.
    const auto title = [&] {
        ColumnFilterPopup *popup = h.page->popup();
        return popup ? popup->column().displayLabel() : QString();
    };
    QVERIFY(waitUntil([&] { return title() == u"地区"; }));
    QCOMPARE(h.page->popupColumn(), std::optional<QString>(QStringLiteral("city")));
    const auto labels = h.page->popup()->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel *l) { return l->text() == u"筛选 地区"; }));
}

void ColumnSettingsTest::localModeHasNoAddAndStillCallsTheBackend()
{
    // A custom column stored earlier in the cloud, without a type.
    ClientColumns stored = defaultClientColumns();
    // Only id, name and the custom flag are set. The missing type makes the edit dialog further
    // down fall back to text.
    ClientColumn custom;
    custom.id = QStringLiteral("cf-9");
    custom.defaultLabel = QStringLiteral("来源");
    custom.isCustom = true;
    stored.push_back(custom);
    saveClientListColumns(stored);
    // The fake fields are set up although the page is about to run in local mode, because editing
    // and deleting the stored column still reach the backend.
    cf::CustomFieldSet set(fixture->backend(), {field(QStringLiteral("cf-9"), QStringLiteral("来源"))});
    useLocalDataMode(true);
    MaintenanceListHost h;
    QVERIFY(column(*h.page, QStringLiteral("cf-9")));
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    // In local mode the add button does not exist at all, while in cloud mode it exists and may be
    // inactive.
    QVERIFY(!settings->addButton());
    QVERIFY(!settings->loadingLine()->isVisibleTo(settings));
    QVERIFY(!settings->errorLine()->isVisibleTo(settings));
    QCOMPARE(rowState(settings, QStringLiteral("cf-9")), std::make_pair(true, true));
    settings->editColumn(QStringLiteral("cf-9"));
    auto *dialog = topmostOf<EditCustomFieldDialog>();
    QVERIFY(dialog);
    // No definition loaded: one is made from the column.
    QCOMPARE(dialog->chosenType(), QStringLiteral("text"));
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("来源"));
    type(dialog->nameField(), QStringLiteral("来源渠道"));
    QVERIFY(press(dialog->submitButton()));
    // The new name has to reach the column on the page and, by the next check, the definition in
    // the fake backend.
    QVERIFY(waitUntil([&] { return column(*h.page, QStringLiteral("cf-9"))->defaultLabel == u"来源渠道"; }));
    QCOMPARE(set.names(), QStringList{QStringLiteral("来源渠道")});
    QVERIFY(waitUntil([] { return !topmostOf<EditCustomFieldDialog>(); }));
    // The call returns while the question is still open, so the test can go on and answer it. The
    // result is held until the test ends but not read.
    auto deleting = settings->deleteCustomField(QStringLiteral("cf-9"));
    Q_UNUSED(deleting);
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return !column(*h.page, QStringLiteral("cf-9")); }));
    QVERIFY(set.names().isEmpty());
    QVERIFY(!storedIds().contains(QStringLiteral("cf-9")));
}

void ColumnSettingsTest::hidingClearsTheFilterAndEveryColumnMayGo()
{
    useLocalDataMode(true);
    MaintenanceListHost h;
    ColumnFilterApply filter;
    filter.columnId = QStringLiteral("city");
    // A filter on a hidden column would narrow the list with nothing on screen to show it, so
    // hiding city has to drop this filter, on the page and in the preferences.
    filter.values = QStringList{QStringLiteral("上海")};
    QVERIFY(h.settle([&] { h.page->applyColumnFilter(filter); }));
    QCOMPARE(h.page->filters().activeCount(), 1);
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    QVERIFY(h.settle([&] { settings->setVisible(QStringLiteral("city"), false); }));
    QCOMPARE(h.page->filters().activeCount(), 0);
    QVERIFY(!PreferencesStore::instance().getString(clientListFiltersKey).value_or(QString()).contains(u"上海"));
    // Loops over a copy, since setVisible() changes the page's own list during the loop.
    for (const ClientColumn &c : ClientColumns(h.page->columns()))
        settings->setVisible(c.id, false);
    QVERIFY(visibleColumns(*loadClientListColumns()).empty());
    // Selection, number and actions: the frame stays.
    QCOMPARE(h.page->table()->model()->columnCount(), 3);
    QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("column_settings_all_hidden.png")));
}

void ColumnSettingsTest::deletes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    QTest::newRow("200") << 200 << QByteArray("{}") << QStringLiteral("删除成功");
    QTest::newRow("204") << 204 << QByteArray() << QStringLiteral("删除成功");
    // A field the server no longer has is treated as deleted: the column goes and the user sees
    // the success text.
    QTest::newRow("404: gone already") << 404 << QByteArray(R"({"detail":"不存在"})") << QStringLiteral("删除成功");
    QTest::newRow("500 with a reason") << 500 << QByteArray(R"({"detail":"字段正在使用"})")
                                       << QStringLiteral("删除自定义字段失败：字段正在使用");
}

void ColumnSettingsTest::deletes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    CloudHost h;
    // Set after the host, so that this answer takes the place of the one the fake fields give.
    fixture->backend().route("DELETE", cf::definitionPath(QStringLiteral("cf-1")), FakeReply::json(body, status));
    ColumnFilterApply filter;
    filter.columnId = QStringLiteral("cf-1");
    filter.values = QStringList{QStringLiteral("官网")};
    QVERIFY(h.host->settle([&] { h.page()->applyColumnFilter(filter); }));
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    auto deleting = settings->deleteCustomField(QStringLiteral("cf-1"));
    Q_UNUSED(deleting);
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QCOMPARE(dialogText(),
             QStringLiteral("确认删除\n确定要删除自定义字段「客户来源」吗？删除后该字段将从所有客户中移除。"));
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return banners(h).contains(toast); }));
    // Of the four rows only the one with status 500 keeps the field. Column, saved order,
    // definitions and filter then stay together or go together: 2 definitions and 1 filter, or 1
    // and 0.
    const bool gone = status != 500;
    QCOMPARE(column(*h.page(), QStringLiteral("cf-1")) == nullptr, gone);
    QCOMPARE(storedIds().contains(QStringLiteral("cf-1")), !gone);
    QCOMPARE(h.page()->customFieldDefs().size(), gone ? 1 : 2);
    QCOMPARE(h.page()->filters().activeCount(), gone ? 0 : 1);
    QCOMPARE(PreferencesStore::instance().getString(clientListFiltersKey).value_or(QString()).contains(u"cf-1"),
             !gone);
    // The mark for a running deletion is cleared after a failure as well, or the row would stay
    // locked.
    QVERIFY(!settings->isDeleting(QStringLiteral("cf-1")));
    QCOMPARE(settings->model()->rowCount(), int(h.page()->columns().size()));
}

void ColumnSettingsTest::deleteTakesTheRightColumnAndRunsOnce()
{
    CloudHost h;
    auto hold = std::make_shared<ReplyHold>();
    const QString path = cf::definitionPath(QStringLiteral("cf-1"));
    fixture->backend().route("DELETE", path, FakeReply::json({}, 204).heldBy(hold));
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    // The second call comes while the first is still under way. It must add no request of its own,
    // which the count at the end of the test checks.
    auto first = settings->deleteCustomField(QStringLiteral("cf-1"));
    auto second = settings->deleteCustomField(QStringLiteral("cf-1"));
    Q_UNUSED(first);
    Q_UNUSED(second);
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    // The row's delete switch is off from the moment the question is open, not just while the
    // request runs.
    QCOMPARE(rowState(settings, QStringLiteral("cf-1")).second, false);
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    // A drag meanwhile: cf-1 moves to the top, cf-2 takes its old place.
    const auto position = [&](const QString &id) { return int(ids(h.page()->columns()).indexOf(id)); };
    // The move happens while the reply is held, so a row number remembered from before now belongs
    // to another column. The deletion has to find its column by id.
    settings->reorder(position(QStringLiteral("cf-1")), 0);
    hold->release();
    QVERIFY(waitUntil([&] { return !column(*h.page(), QStringLiteral("cf-1")); }));
    QVERIFY(column(*h.page(), QStringLiteral("cf-2")));
    // One of 21 columns is gone. As cf-1 had been moved to the front, name being first again shows
    // that cf-1 was the one taken out.
    QCOMPARE(h.page()->columns().size(), std::size_t(20));
    QCOMPARE(h.page()->columns().front().id, QStringLiteral("name"));
    QCOMPARE(fixture->backend().countTo(path), 1);
}

void ColumnSettingsTest::deleteWithTheDialogClosedStillChangesTheLists()
{
    CloudHost h;
    auto hold = std::make_shared<ReplyHold>();
    fixture->backend().route("DELETE", cf::definitionPath(QStringLiteral("cf-2")), FakeReply::json({}, 204).heldBy(hold));
    // Becomes null when the settings are deleted, which the test waits for after pressing the done
    // button.
    QPointer<ColumnSettings> settings = openSettings(*h.page());
    QVERIFY(settings);
    auto deleting = settings->deleteCustomField(QStringLiteral("cf-2"));
    Q_UNUSED(deleting);
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QVERIFY(press(settings->doneButton()));
    QVERIFY(waitUntil([&] { return !settings; }));
    // The reply comes after the dialog has been deleted, so the page has to update its columns,
    // its definitions and the saved list without it.
    hold->release();
    QVERIFY(waitUntil([&] { return !column(*h.page(), QStringLiteral("cf-2")); }));
    QCOMPARE(h.page()->customFieldDefs().size(), 1);
    QVERIFY(!storedIds().contains(QStringLiteral("cf-2")));
    // Leaves time for a toast that must not appear: with the settings closed, the deletion ends
    // silently.
    QTest::qWait(50);
    QVERIFY(!banners(h).contains(QStringLiteral("删除成功")));
}

void ColumnSettingsTest::loadingAndFailureStates_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void ColumnSettingsTest::loadingAndFailureStates()
{
    QFETCH(bool, dark);
    useLocalDataMode(false);
    FakeClientMaintenance clients(fixture->backend());
    clients.addClient(QStringLiteral("c1"), QStringLiteral("客户一"));
    // A custom column stored before, so that the failure keeps one to edit.
    ClientColumns stored = defaultClientColumns();
    ClientColumn custom;
    custom.id = QStringLiteral("cf-1");
    custom.defaultLabel = QStringLiteral("客户来源");
    custom.isCustom = true;
    custom.customType = QStringLiteral("select");
    stored.push_back(custom);
    saveClientListColumns(stored);
    // The route has to be in place before the host is built, because the page asks for its
    // definitions on start. The held reply keeps it in the loading state.
    auto hold = std::make_shared<ReplyHold>();
    fixture->backend().route("GET", cf::definitionsPath,
                             FakeReply::json(R"({"detail":"维护中"})", 500).heldBy(hold));
    MaintenanceListHost h(dark);
    QVERIFY(h.page->customFieldsLoading());
    ColumnSettings *settings = openSettings(*h.page);
    QVERIFY(settings);
    QVERIFY(settings->loadingLine()->isVisibleTo(settings));
    QVERIFY(dialogText().contains(QStringLiteral("正在加载自定义字段…")));
    QVERIFY(!settings->addButton()->isActive());
    // A custom column cannot be edited or deleted while its definition is still on the way; the
    // built-in city column can be renamed all the while.
    QCOMPARE(rowState(settings, QStringLiteral("cf-1")), std::make_pair(false, false));
    QCOMPARE(rowState(settings, QStringLiteral("city")).first, true);
    // Calls the method directly, past the disabled pencil, to show that it refuses by itself as
    // well.
    settings->editColumn(QStringLiteral("cf-1"));
    QVERIFY(!topmostOf<EditCustomFieldDialog>());
    QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("column_settings_loading_") + paletteSuffix(dark) + QStringLiteral(".png")));

    hold->release();
    QVERIFY(waitUntil([&] { return !h.page->customFieldsLoading(); }));
    QVERIFY(h.page->customColumnsFailed());
    QVERIFY(!settings->loadingLine()->isVisibleTo(settings));
    QVERIFY(settings->errorLine()->isVisibleTo(settings));
    QVERIFY(dialogText().contains(QStringLiteral("自定义字段加载失败")));
    // The name check cannot see what did not load: no add; the stored column still works.
    QVERIFY(!settings->addButton()->isActive());
    // Unlike adding, editing and deleting come back after the failure, because the stored column
    // carries enough to work with.
    QCOMPARE(rowState(settings, QStringLiteral("cf-1")), std::make_pair(true, true));
    QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("column_settings_error_") + paletteSuffix(dark) + QStringLiteral(".png")));

    // Sets up working routes for two fields in place of the failing one, so the retry can succeed.
    cf::CustomFieldSet set(fixture->backend(), twoFields());
    QVERIFY(press(settings->retryButton()));
    QVERIFY(waitUntil([&] { return !h.page->customColumnsFailed() && !h.page->customFieldsLoading(); }));
    QVERIFY(!settings->errorLine()->isVisibleTo(settings));
    QVERIFY(settings->addButton()->isActive());
    QCOMPARE(h.page->customFieldDefs().size(), 2);
    // The 19 built-in columns, cf-1 and cf-2 make 21: the stored cf-1 is matched with its
    // definition, not added a second time.
    QCOMPARE(settings->model()->rowCount(), 21);
}

void ColumnSettingsTest::changesSurviveANewPage()
{
    CloudHost h;
    ColumnSettings *settings = openSettings(*h.page());
    QVERIFY(settings);
    // Moves industry, fourth in the default order, to the front. Each change from here on has a
    // check on the second page below.
    settings->reorder(3, 0);
    settings->setVisible(QStringLiteral("level"), false);
    settings->editColumn(QStringLiteral("city"));
    auto *rename = topmostOf<RenameColumnDialog>();
    QVERIFY(rename);
    type(rename->nameField(), QStringLiteral("地区"));
    QVERIFY(press(rename->saveButton()));
    settings->addCustomField();
    auto *add = topmostOf<AddCustomFieldDialog>();
    QVERIFY(add);
    type(add->nameField(), QStringLiteral("渠道"));
    QVERIFY(press(add->submitButton()));
    // The 19 built-in columns, the two fields of the host and the new one make 22. The deletion
    // after this has to wait for the new column.
    QVERIFY(waitUntil([&] { return h.page()->columns().size() == 22; }));
    auto deleting = settings->deleteCustomField(QStringLiteral("cf-2"));
    Q_UNUSED(deleting);
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    QVERIFY(waitUntil([&] { return !column(*h.page(), QStringLiteral("cf-2")); }));
    // A copy, to compare with what the second page reads from the store.
    const ClientColumns expected = h.page()->columns();
    closeAllDialogs();

    ClientListPage second({}, &h.host->host.window);
    // The spy is connected before start(), so that a load finishing early is not missed.
    QSignalSpy settled(&second, &ClientListPage::loadFinished);
    auto starting = second.start();
    Q_UNUSED(starting);
    // Waits for the clients and for the custom fields, which load separately; comparing the
    // columns earlier could see a list still being matched with the definitions.
    QVERIFY(waitUntil([&] { return !settled.isEmpty() && !second.customFieldsLoading(); }));
    QCOMPARE(second.columns(), expected);
    QCOMPARE(second.columns().front().id, QStringLiteral("industry"));
    QCOMPARE(findColumn(second.columns(), QStringLiteral("city"))->displayLabel(), QStringLiteral("地区"));
    QVERIFY(!findColumn(second.columns(), QStringLiteral("level"))->visible);
    QCOMPARE(second.columns().back().defaultLabel, QStringLiteral("渠道"));
}

void ColumnSettingsTest::customColumnsStayWithTheirSpace()
{
    ApiClient::instance().session().tenantId = QStringLiteral("t1");
    ClientColumns stored = defaultClientColumns();
    ClientColumn custom;
    custom.id = QStringLiteral("cf-1");
    custom.defaultLabel = QStringLiteral("客户来源");
    custom.isCustom = true;
    stored.push_back(custom);
    saveClientListColumns(stored);
    // The 19 built-in columns and the one custom column.
    QCOMPARE(loadClientListColumns()->size(), std::size_t(20));

    // Another space sees none of them, and its own store keeps them.
    ApiClient::instance().session().tenantId = QStringLiteral("t2");
    ClientColumns other = *loadClientListColumns();
    // The second space has only the built-in columns, so cf-1 does not leak into it.
    QCOMPARE(other.size(), std::size_t(19));
    ClientColumn own;
    own.id = QStringLiteral("cf-7");
    own.defaultLabel = QStringLiteral("区域");
    own.isCustom = true;
    other.push_back(own);
    saveClientListColumns(other);

    ApiClient::instance().session().tenantId = QStringLiteral("t1");
    // Back in the first space, its own column is there again and the one saved for the second
    // space is not.
    const ClientColumns back = *loadClientListColumns();
    QVERIFY(findColumn(back, QStringLiteral("cf-1")));
    QVERIFY(!findColumn(back, QStringLiteral("cf-7")));

    // A field the space no longer has loses its column at the next load.
    CloudHost h({field(QStringLiteral("cf-2"), QStringLiteral("预算"))});
    // The server names only cf-2 for this space, so the load drops the stored cf-1 from the page
    // and from the saved list and adds cf-2.
    QVERIFY(!column(*h.page(), QStringLiteral("cf-1")));
    QVERIFY(column(*h.page(), QStringLiteral("cf-2")));
    QVERIFY(!storedIds().contains(QStringLiteral("cf-1")));
    // Dropping a column in one space must leave the other space's saved list alone.
    ApiClient::instance().session().tenantId = QStringLiteral("t2");
    QVERIFY(findColumn(*loadClientListColumns(), QStringLiteral("cf-7")));
}

void ColumnSettingsTest::pictures()
{
    for (const bool dark : {true, false}) {
        {
            // The inner block ends the host's life before the fixture is replaced below, since the
            // host uses that fixture's backend.
            CloudHost h(twoFields(), dark);
            for (ClientColumn &c : h.page()->columns()) {
                if (c.id == u"stage")
                    c.customLabel = QStringLiteral("阶段");
            }
            ColumnSettings *settings = openSettings(*h.page());
            QVERIFY(settings);
            // The custom columns stand behind the 19 built-in ones, at 19 and 20. Moving 19 to 1
            // shifts only the rows between, so the second is still at 20 for the next call. Both
            // are then near the top, inside the picture.
            settings->reorder(19, 1);
            settings->reorder(20, 2);
            QVERIFY(settings->addButton()->isActive());
            // With 21 rows the list has reached its greatest height of 400 and scrolls instead of
            // growing.
            QCOMPARE(settings->list()->height(), 400);
            auto *frame = qobject_cast<DialogFrame *>(settings->route()->content());
            QVERIFY(frame);
            QCOMPARE(frame->panelWidth(), 320);
            QVERIFY(saveWindowPicture(&h.host->host.window,
                                      QStringLiteral("column_settings_") + paletteSuffix(dark) + QStringLiteral(".png")));
            closeAllDialogs();
        }
        // One fixture at a time: the old one's teardown resets the shared client.
        fixture.reset();
        fixture = std::make_unique<SyncFixture>();
        ApiClient::instance().session().tenantId = QStringLiteral("t1");
        useLocalDataMode(true);
        MaintenanceListHost h(dark);
        ColumnSettings *settings = openSettings(*h.page);
        QVERIFY(settings);
        QVERIFY(saveWindowPicture(&h.host.window,
                                  QStringLiteral("column_settings_local_") + paletteSuffix(dark) + QStringLiteral(".png")));
        closeAllDialogs();
    }
}

} // namespace corvana::test
