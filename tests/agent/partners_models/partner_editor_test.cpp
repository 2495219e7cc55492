/*
 * Drives the partner form, the create panel, the edit dialog, the prompt optimiser and the avatar
 * picker as real widgets against a fake backend. Opening a dialog returns a task that finishes
 * only when the dialog closes, so a test starts it, finds the content through
 * DialogRoute::topmost(), works the widgets, and awaits the task last: a Partner after a
 * successful save, no value otherwise. The fixture is created before the EditorHost, so the
 * widgets are gone before the backend is. The file chooser is a process-wide hook; tests that set
 * it put an empty one back at their end.
 */
#include "tests/agent/partners_models/partner_editor_test.h"

#include "app/agent/partners/create_partner_panel.h"
#include "app/agent/partners/partner_config_form.h"
#include "app/agent/partners/partner_edit_dialog.h"
#include "app/agent/partners/partner_editor_api.h"
#include "app/agent/partners/partner_tables.h"
#include "app/agent/partners/prompt_optimizer.h"
#include "app/core/api_client.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/snack_bar.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/support/fake_agent_config_routes.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace corvana::test;
namespace editorRoutes = corvana::test::agent_config_routes;

namespace {

// A window over the fixture with a palette, for the editor's dialogs.
struct EditorHost
{
    // The root window is shown at a fixed 1280 by 800, so the dialogs laid out over it and the
    // grabs in pictures() do not depend on the desktop.
    explicit EditorHost(bool dark = false)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light), provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        root.resize(1280, 800);
        root.show();
    }
    ~EditorHost()
    {
        // A test that returns early from a failed check may leave dialogs open, so whatever is on
        // top is deleted until nothing is left. The loop ends because a deleted route is no longer
        // reported as topmost.
        while (DialogRoute *route = DialogRoute::topmost())
            delete route;
    }

    // Collects from every top-level window, whichever one a notice was attached to. A banner adds
    // its title and its message as two entries, so contains() on the result matches a whole text
    // and not a part of it. Banners already removed are left out, even if their widget still
    // exists.
    [[nodiscard]] QStringList notices() const
    {
        QStringList out;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (auto *b : top->findChildren<NoticeBanner *>())
                if (!b->isRemoved())
                    out << b->title() << b->message();
            for (auto *t : top->findChildren<ToastView *>())
                out.append(t->message());
            for (auto *s : top->findChildren<SnackBar *>())
                out.append(s->message());
        }
        return out;
    }
    void clearNotices()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (auto *b : top->findChildren<NoticeBanner *>())
                b->remove();
            for (auto *t : top->findChildren<ToastView *>())
                delete t;
            for (auto *s : top->findChildren<SnackBar *>())
                delete s;
        }
    }

    // Looks only at the topmost route. The result is null when no dialog is open, and also when
    // another kind of dialog lies over the wanted one, so a non-null answer proves that the panel
    // is in front.
    template<typename Panel>
    [[nodiscard]] static Panel *shown()
    {
        DialogRoute *route = DialogRoute::topmost();
        return route ? qobject_cast<Panel *>(route->content()) : nullptr;
    }

    // The order of these members matters: provider is constructed with pointers to controller and
    // root, so it is declared after both and destroyed before them.
    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
};

Json requestBody(const RecordedRequest &r)
{
    return Json::parse(r.body.toStdString());
}

// Keeps the order in which the object iterates. createTemplates compares it with a list that is
// not alphabetical, so the order of the fields in a request is checked along with their names.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// An unknown id falls through to the first preset, so a mistyped id shows up as a wrong name or
// prompt in later comparisons. The returned reference points into the preset list.
const PartnerPreset &presetById(const QString &id)
{
    for (const PartnerPreset &p : partnerPresets())
        if (p.id == id)
            return p;
    return partnerPresets().front();
}

// The path has to match exactly, and the query is kept apart from it. Requests to partnersPath
// therefore do not include those to its optimize-prompt or avatar/upload sub-paths.
QList<RecordedRequest> requestsWith(const FakeBackend &backend, const QByteArray &method, const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : backend.requests())
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

// With nullopt the field stays as partnerJson made it; with a value it is overwritten. An empty
// tool list would be written as an empty array, which is not the same as nullopt.
Json storedPartner(const QString &id, std::optional<QString> avatar, std::optional<QStringList> tools)
{
    Json p = editorRoutes::partnerJson(id, QStringLiteral("老王"));
    if (avatar)
        p["avatar"] = json::toStd(*avatar);
    if (tools) {
        Json list = Json::array();
        for (const QString &t : *tools)
            list.push_back(json::toStd(t));
        p["tool_ids_json"] = list;
    }
    p["partner_kind"] = "followup_coach";
    return p;
}

// Opens the edit dialog over `host` and waits until it has loaded.
PartnerEditDialog *openLoadedEditor(EditorHost &host, const QString &id, std::optional<QCoro::Task<std::optional<Partner>>> &task)
{
    // The caller owns the task, because its result comes only once the dialog closes. The optional
    // lets the caller declare it first and have it started here.
    task.emplace(PartnerEditDialog::open(&host.root, id));
    PartnerEditDialog *dialog = nullptr;
    // "Not loading" is also true after a failed load, so callers that need the data check
    // partner() too. If the wait runs out, the returned pointer may be null or belong to a dialog
    // that is still loading.
    waitUntil([&] {
        dialog = EditorHost::shown<PartnerEditDialog>();
        return dialog && !dialog->isLoading();
    });
    return dialog;
}

} // namespace

// ---- form ----

void PartnerEditorTest::formSelectionModes()
{
    PartnersModelsFixture fx;
    EditorHost host;
    auto *name = PartnerConfigForm::makeNameField(false);
    auto *prompt = PartnerConfigForm::makePromptField();
    ToolSelection selection;
    PartnerConfigForm *form = nullptr;
    PartnerConfigForm::Actions actions;
    // The form does not change the selection itself. An action computes the next one, and the
    // owner hands it back through setState. form is captured by reference because it is assigned
    // only after the actions that use it are built.
    auto apply = [&](ToolSelection next) {
        selection = std::move(next);
        PartnerConfigForm::State state;
        state.avatar = QStringLiteral("preset_1");
        state.selection = selection;
        form->setState(state);
    };
    actions.toggleAllTools = [&] { apply(tool_selection::toggleAllTools(selection)); };
    actions.toggleTool = [&](QString id) { apply(tool_selection::toggleTool(selection, id)); };
    form = new PartnerConfigForm(name, prompt, actions, &host.root);
    form->resize(640, 900);
    form->show();
    name->setText(QStringLiteral("小王"));
    prompt->setText(QStringLiteral("跟进专家"));
    form->textsChanged();

    // Every tool: no count, no groups, no warning, valid.
    QVERIFY(form->toolCount()->isHidden());
    QVERIFY(form->groupHeaders().isEmpty());
    QVERIFY(form->emptyWarning()->isHidden());
    QVERIFY(!form->allToolsNote()->isHidden());
    QCOMPARE(form->modeButton()->label(), QStringLiteral("自定义选择"));
    QVERIFY(form->isValid());

    // Leaves "every tool", which is a selection without a value, for a custom one that starts as
    // an empty list. The two look alike but mean opposite things: the empty list shows 0/48, opens
    // nine groups and makes the form invalid.
    form->modeButton()->activate();
    QCOMPARE(form->toolCount()->text(), QStringLiteral("已选 0/48"));
    QCOMPARE(form->groupHeaders().size(), 9);
    QCOMPARE(form->groupHeaders().last()->accessibleName(), QStringLiteral("其它，已选 0/1"));
    QVERIFY(!form->emptyWarning()->isHidden());
    QVERIFY(!form->isValid());
    QCOMPARE(form->modeButton()->label(), QStringLiteral("启用全部"));

    // One chosen tool is enough to drop the warning and make the form valid again. Chips and
    // headers are asked for anew after each action, so the test does not rely on the form keeping
    // the same widgets.
    form->toolChips().first()->activate();
    QCOMPARE(*selection, QStringList{QStringLiteral("search_clients")});
    QVERIFY(form->toolChips().first()->isSelected());
    QVERIFY(form->emptyWarning()->isHidden());
    QVERIFY(form->isValid());

    // Going back to "every tool" discards the single choice and leaves no list at all.
    form->modeButton()->activate();
    QVERIFY(!selection.has_value());
    QVERIFY(form->groupHeaders().isEmpty());
}

void PartnerEditorTest::formGroupHeaderAndSelectAll()
{
    PartnersModelsFixture fx;
    EditorHost host;
    // Three of these ids belong to the client group of eight and web_search lies outside it, so
    // the header reads 3/8 while four tools are chosen in all.
    ToolSelection selection = QStringList{QStringLiteral("search_clients"), QStringLiteral("list_clients"),
                                          QStringLiteral("save_client"), QStringLiteral("web_search")};
    PartnerConfigForm *form = nullptr;
    PartnerConfigForm::Actions actions;
    auto apply = [&](ToolSelection next) {
        selection = std::move(next);
        PartnerConfigForm::State state;
        state.selection = selection;
        form->setState(state);
    };
    actions.toggleGroup = [&](QString key) { apply(tool_selection::toggleGroup(selection, key)); };
    actions.selectAll = [&] { apply(tool_selection::selectAll(selection)); };
    actions.selectNone = [&] { apply(tool_selection::selectNone()); };
    form = new PartnerConfigForm(PartnerConfigForm::makeNameField(false), PartnerConfigForm::makePromptField(), actions,
                                 &host.root);
    // The form starts without a state of its own, so the initial selection is handed to it in the
    // same way as any later change.
    apply(selection);
    form->show();

    // Read as a checkbox: its label and count, mixed while partly chosen.
    ToolGroupHeader *clients = form->groupHeaders().first();
    QCOMPARE(clients->accessibleName(), QStringLiteral("客户，已选 3/8"));
    QCOMPARE(clients->checkState(), Qt::PartiallyChecked);
    // Screen readers see this interface and not the drawn header. A partly chosen group has to
    // report itself as mixed and not as checked.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(clients);
    QVERIFY(a11y);
    QCOMPARE(a11y->role(), QAccessible::CheckBox);
    QVERIFY(a11y->state().checkStateMixed);
    QVERIFY(!a11y->state().checked);

    // Activating a partly chosen group completes it first: eight client tools plus web_search make
    // 9. Only the next activation empties the group, and web_search survives both.
    clients->activate();
    QCOMPARE(form->groupHeaders().first()->checkState(), Qt::Checked);
    QCOMPARE(tool_selection::catalogueCount(selection), 9);
    QVERIFY(selection->contains(QStringLiteral("web_search")));
    QVERIFY(QAccessible::queryAccessibleInterface(form->groupHeaders().first())->state().checked);
    form->groupHeaders().first()->activate();
    QCOMPARE(*selection, QStringList{QStringLiteral("web_search")});
    QCOMPARE(form->groupHeaders().first()->checkState(), Qt::Unchecked);

    // "全选" keeps an id the catalogue does not know and counts 48.
    apply(QStringList{QStringLiteral("legacy_tool")});
    // "legacy_tool" is added to the 48 known ids, so the list has 49 entries while the label still
    // says 48/48. It also keeps its place at the front.
    form->selectAllButton()->activate();
    QCOMPARE(selection->size(), 49);
    QCOMPARE(selection->first(), QStringLiteral("legacy_tool"));
    QCOMPARE(form->toolCount()->text(), QStringLiteral("已选 48/48"));
    // Clearing the selection removes the unknown id as well, which selecting all had kept.
    form->selectNoneButton()->activate();
    QVERIFY(selection->isEmpty());
}

void PartnerEditorTest::formTextRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("promptLength");
    QTest::addColumn<bool>("nameError");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("optimise");
    QTest::newRow("filled") << QStringLiteral("小王") << 10 << false << true << QString() << true;
    // The name holds only blanks, among them the wide U+3000 space and a tab, and counts as
    // missing. The optimiser stays available because the prompt has text.
    QTest::newRow("spaces only") << QStringLiteral(" \u3000\t ") << 10 << true << false << QString() << true;
    QTest::newRow("3799") << QStringLiteral("小王") << 3799 << false << true << QString() << true;
    // The counter appears from 3800 characters on; at 3799, one row above, it is still hidden.
    QTest::newRow("3800") << QStringLiteral("小王") << 3800 << false << true << QStringLiteral("3800/4000") << true;
    QTest::newRow("beyond 4000") << QStringLiteral("小王") << 4100 << false << true << QStringLiteral("4000/4000") << true;
    // The optimise button needs one of the two texts, while a valid form needs both. With neither
    // it is off; the next row has a name only, so it is on although the form is invalid.
    QTest::newRow("both empty") << QString() << 0 << true << false << QString() << false;
    QTest::newRow("name only") << QStringLiteral("小王") << 0 << false << false << QString() << true;
}

void PartnerEditorTest::formTextRules()
{
    QFETCH(QString, name);
    QFETCH(int, promptLength);
    QFETCH(bool, nameError);
    QFETCH(bool, valid);
    QFETCH(QString, counter);
    QFETCH(bool, optimise);
    PartnersModelsFixture fx;
    EditorHost host;
    auto *nameField = PartnerConfigForm::makeNameField(false);
    auto *promptField = PartnerConfigForm::makePromptField();
    auto *form = new PartnerConfigForm(nameField, promptField, {}, &host.root);
    form->show();
    nameField->setText(name);
    promptField->setText(QString(promptLength, QLatin1Char('x')));
    form->textsChanged();
    // The field itself cuts long input: 4100 characters go in and 4000 are kept, which is also why
    // the counter in that row ends at 4000/4000.
    QCOMPARE(promptField->text().size(), std::min(promptLength, 4000));
    QCOMPARE(!form->nameError()->isHidden(), nameError);
    QCOMPARE(form->isValid(), valid);
    // A hidden counter is read as an empty string, so one column covers both its visibility and
    // its text.
    QCOMPARE(form->promptCounter()->isHidden() ? QString() : form->promptCounter()->text(), counter);
    QCOMPARE(form->optimizeButton()->isActive(), optimise);
    // Never while one runs.
    PartnerConfigForm::State running;
    // The texts are left as they were, so in the rows where the button was active, only the
    // running flag can have switched it off.
    running.optimising = true;
    form->setState(running);
    QVERIFY(!form->optimizeButton()->isActive());
    QCOMPARE(form->optimizeButton()->label(), QStringLiteral("优化中…"));
}

// ---- create ----

void PartnerEditorTest::createTemplates_data()
{
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tier");
    // The template's id is not always the kind that is posted: "knowledge" is created as a
    // "custom" partner.
    QTest::newRow("knowledge") << QStringLiteral("knowledge") << QStringLiteral("custom") << QStringLiteral("baseline");
    QTest::newRow("data_insight") << QStringLiteral("data_insight") << QStringLiteral("data_insight")
                                  << QStringLiteral("enhanced");
    QTest::newRow("general") << QStringLiteral("general") << QStringLiteral("general") << QStringLiteral("baseline");
}

void PartnerEditorTest::createTemplates()
{
    QFETCH(QString, templateId);
    QFETCH(QString, kind);
    QFETCH(QString, tier);
    PartnersModelsFixture fx;
    editorRoutes::routePartnerCreate(fx.backend, editorRoutes::partnerJson(QStringLiteral("p9"), QStringLiteral("新搭档")));
    EditorHost host;
    // The panel is there as soon as open() returns, so no wait is needed. The task itself stays
    // pending until the panel closes.
    auto opening = CreatePartnerPanel::open(&host.root);
    auto *panel = EditorHost::shown<CreatePartnerPanel>();
    QVERIFY(panel);
    QCOMPARE(panel->titleLabel()->text(), QStringLiteral("选择角色模板"));
    QCOMPARE(panel->templateCards().size(), 7);
    QCOMPARE(panel->templateCards().first()->size(), QSize(176, 148));
    QVERIFY(panel->height() <= 560);
    // Goes through the card's own activation, where other tests call chooseTemplate directly, so
    // the path from a click to the second step is covered here.
    for (TemplateCard *card : panel->templateCards())
        if (card->templateId() == templateId)
            card->activate();
    QCOMPARE(panel->step(), CreatePartnerStep::configuration);
    QCOMPARE(panel->titleLabel()->text(), QStringLiteral("配置角色"));
    const PartnerPreset &preset = presetById(templateId);
    QCOMPARE(panel->nameField()->text(), *preset.defaultName);
    QCOMPARE(panel->promptField()->text(), preset.systemPrompt);
    QVERIFY(!panel->form()->templateHint()->isHidden());
    QCOMPARE(panel->form()->templateHint()->text(),
             QStringLiteral("基于「") + preset.name + QStringLiteral("」模板预填，可自由编辑"));
    QCOMPARE(panel->form()->avatarButton()->emoji(), preset.emoji);
    panel->createButton()->activate();
    // Finishes because the successful create closes the panel. The id "p9" comes from the
    // backend's reply, which shows that the returned partner is the stored one and not a copy of
    // the form.
    const std::optional<Partner> created = runTaskValue(std::move(opening));
    QVERIFY(created);
    QCOMPARE(created->id, QStringLiteral("p9"));

    const auto posts = requestsWith(fx.backend, "POST", editorRoutes::partnersPath);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    const Json body = requestBody(posts[0]);
    // Every tool: no "tool_ids_json"; the keys in the service's order.
    QCOMPARE(keysOf(body), (QStringList{QStringLiteral("display_name"), QStringLiteral("system_prompt"),
                                        QStringLiteral("avatar"), QStringLiteral("partner_kind"),
                                        QStringLiteral("depth_tier")}));
    QCOMPARE(json::toQString(body["partner_kind"].get<std::string>()), kind);
    QCOMPARE(json::toQString(body["depth_tier"].get<std::string>()), tier);
    QCOMPARE(json::toQString(body["avatar"].get<std::string>()), preset.avatarPreset);
}

void PartnerEditorTest::createSameTemplateKeepsEdits()
{
    PartnersModelsFixture fx;
    editorRoutes::routePartnerCreate(fx.backend, editorRoutes::partnerJson(QStringLiteral("p9"), QStringLiteral("阿明")));
    EditorHost host;
    auto opening = CreatePartnerPanel::open(&host.root);
    auto *panel = EditorHost::shown<CreatePartnerPanel>();
    QVERIFY(panel);
    // The name is typed before any template is chosen. The custom template brings no default name
    // and so must leave this one alone.
    panel->nameField()->setText(QStringLiteral("阿明"));
    panel->chooseTemplate(presetById(QStringLiteral("custom")));
    // The custom template: no prompt, no hint, the typed name kept, no tool.
    QCOMPARE(panel->nameField()->text(), QStringLiteral("阿明"));
    QVERIFY(panel->promptField()->text().isEmpty());
    QVERIFY(panel->form()->templateHint()->isHidden());
    // The custom template starts with an empty list, not with "every tool", so the user has to
    // pick at least one.
    QVERIFY(panel->selection() && panel->selection()->isEmpty());
    QVERIFY(!panel->form()->emptyWarning()->isHidden());
    QVERIFY(!panel->createButton()->isEnabled());
    // A name and a prompt are not enough: the button stays off until a tool is chosen two lines
    // further down.
    panel->promptField()->setText(QStringLiteral("擅长写方案"));
    QVERIFY(!panel->createButton()->isEnabled());
    panel->form()->toolChips().first()->activate();
    QVERIFY(panel->createButton()->isEnabled());

    // Back and the same template again: every edit stays.
    panel->backButton()->activate();
    QCOMPARE(panel->step(), CreatePartnerStep::templateSelection);
    panel->chooseTemplate(presetById(QStringLiteral("custom")));
    QCOMPARE(panel->promptField()->text(), QStringLiteral("擅长写方案"));
    QCOMPARE(*panel->selection(), QStringList{QStringLiteral("search_clients")});
    // Another template overwrites them.
    panel->backToTemplates();
    panel->chooseTemplate(presetById(QStringLiteral("copywriter")));
    QCOMPARE(panel->nameField()->text(), QStringLiteral("方案策划师"));
    // The copywriter template sets the selection back to "every tool", which is the state without
    // a list.
    QVERIFY(!panel->selection().has_value());
    panel->backToTemplates();
    panel->chooseTemplate(presetById(QStringLiteral("custom")));
    // The custom template again brings no name, so the one from the copywriter template stays in
    // the field.
    QCOMPARE(panel->nameField()->text(), QStringLiteral("方案策划师"));
    // The blanks at both ends have to be gone from the request body below.
    panel->promptField()->setText(QStringLiteral("  写方案  "));
    // Choosing all tools by hand sends the 48 ids as a list. The "every tool" state would have
    // left tool_ids_json out of the create request.
    panel->form()->selectAllButton()->activate();
    panel->createButton()->activate();
    const std::optional<Partner> created = runTaskValue(std::move(opening));
    QVERIFY(created);
    const Json body = requestBody(requestsWith(fx.backend, "POST", editorRoutes::partnersPath).first());
    QCOMPARE(body["system_prompt"].get<std::string>(), std::string("写方案"));
    QCOMPARE(body["tool_ids_json"].size(), std::size_t(48));
    QCOMPARE(body["partner_kind"].get<std::string>(), std::string("custom"));
}

void PartnerEditorTest::createAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("notice");
    const QByteArray partner = json::dumpBytes(editorRoutes::partnerJson(QStringLiteral("p9"), QStringLiteral("小王")));
    QTest::newRow("201 is a success") << 201 << partner << true << QString();
    QTest::newRow("200") << 200 << partner << true << QString();
    // A 2xx status alone does not count as success: the answer also has to be an object, and an
    // array is treated like a server failure.
    QTest::newRow("200 without object") << 200 << QByteArray("[]") << false << QStringLiteral("创建搭档失败，请稍后重试");
    // The backend's detail is appended to the message for this status; without a detail the
    // general text is used.
    QTest::newRow("422 detail") << 422 << QByteArray(R"({"detail":"名称已存在"})") << false
                                << QStringLiteral("创建搭档失败：名称已存在");
    QTest::newRow("500 without detail") << 500 << QByteArray("{}") << false << QStringLiteral("创建搭档失败，请稍后重试");
}

void PartnerEditorTest::createAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, created);
    QFETCH(QString, notice);
    PartnersModelsFixture fx;
    fx.backend.route("POST", editorRoutes::partnersPath, FakeReply::json(answer, status));
    EditorHost host;
    auto opening = CreatePartnerPanel::open(&host.root);
    auto *panel = EditorHost::shown<CreatePartnerPanel>();
    panel->chooseTemplate(presetById(QStringLiteral("general")));
    panel->createButton()->activate();
    // On success the task finishes with the partner and the panel is gone, so the checks on a
    // surviving panel below do not apply.
    if (created) {
        const std::optional<Partner> partner = runTaskValue(std::move(opening));
        QVERIFY(partner);
        return;
    }
    // The opening task is not awaited in the failing rows, as it ends only when the panel closes.
    // If the notice does not come, the failure prints those that did.
    QVERIFY2(waitUntil([&] { return host.notices().contains(notice); }, std::chrono::seconds(2)),
             qPrintable(host.notices().join(QLatin1Char('|'))));
    // The panel stays with everything as it was; a second press is possible.
    QCOMPARE(EditorHost::shown<CreatePartnerPanel>(), panel);
    QCOMPARE(panel->nameField()->text(), QStringLiteral("小序"));
    QVERIFY(!panel->isCreating());
    QVERIFY(panel->createButton()->isActive());
}

void PartnerEditorTest::createCannotCloseWhileRunning()
{
    PartnersModelsFixture fx;
    // The backend keeps the reply back until release(), which freezes the panel in its creating
    // state for as long as the checks need.
    auto hold = std::make_shared<ReplyHold>();
    fx.backend.route("POST", editorRoutes::partnersPath,
                     FakeReply::json(json::dumpBytes(editorRoutes::partnerJson(QStringLiteral("p9"), QStringLiteral("小序"))),
                                     201)
                         .heldBy(hold));
    EditorHost host;
    auto opening = CreatePartnerPanel::open(&host.root);
    auto *panel = EditorHost::shown<CreatePartnerPanel>();
    panel->chooseTemplate(presetById(QStringLiteral("general")));
    panel->createButton()->activate();
    // The request has to have reached the backend first; otherwise the checks could run before the
    // creation has really begun.
    QVERIFY(waitUntil([&] { return hold->waiting() > 0; }));
    QVERIFY(panel->isCreating());
    QVERIFY(!panel->backButton()->isEnabled());
    QVERIFY(!panel->closeButton()->isEnabled());
    // Three attempts to disturb the running creation: a close request, the Escape key and a second
    // press on create. The panel has to stay, and the count of one POST at the end shows that the
    // second press sent nothing.
    panel->requestClose();
    QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
    panel->createButton()->activate();
    QCOMPARE(EditorHost::shown<CreatePartnerPanel>(), panel);
    hold->release();
    const std::optional<Partner> created = runTaskValue(std::move(opening));
    QVERIFY(created);
    QCOMPARE(requestsWith(fx.backend, "POST", editorRoutes::partnersPath).size(), 1);
}

void PartnerEditorTest::createUploadedAvatarThenPreset()
{
    PartnersModelsFixture fx;
    editorRoutes::routePartnerCreate(fx.backend, editorRoutes::partnerJson(QStringLiteral("p9"), QStringLiteral("小序")));
    editorRoutes::routeAvatarUpload(fx.backend, QStringLiteral("/uploads/avatars/a1.png"));
    const QString file = fx.env.path(QStringLiteral("me.png"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // These bytes are not a picture. That is enough here, since the test looks at whether the
    // button wants an image and at the URL it sends, not at any pixels.
    out.write(QByteArray(100, 'x'));
    out.close();
    // Stands in for the system's file dialog and answers at once with the prepared file.
    setOpenFileChooser([file](QWidget *, const FilePickerRequest &) { return QStringList{file}; });
    EditorHost host;
    auto opening = CreatePartnerPanel::open(&host.root);
    auto *panel = EditorHost::shown<CreatePartnerPanel>();
    panel->chooseTemplate(presetById(QStringLiteral("general")));
    panel->form()->avatarButton()->activate();
    QVERIFY(waitUntil([&] { return !panel->picker()->isHidden(); }));
    // upload() runs from the chooser through the request to the reply. Once it is done, the avatar
    // is the URL given by the backend, and the create request below must carry that URL and not
    // the local path.
    QVERIFY(runTask(panel->picker()->upload()));
    QVERIFY(panel->form()->avatarButton()->wantsImage());
    panel->createButton()->activate();
    QVERIFY(runTaskValue(std::move(opening)));
    QCOMPARE(requestBody(requestsWith(fx.backend, "POST", editorRoutes::partnersPath).last())["avatar"].get<std::string>(),
             std::string("/uploads/avatars/a1.png"));

    // The first panel closed when its creation succeeded, so a second one is opened and the
    // pointer is set anew.
    auto again = CreatePartnerPanel::open(&host.root);
    panel = EditorHost::shown<CreatePartnerPanel>();
    panel->chooseTemplate(presetById(QStringLiteral("general")));
    QVERIFY(runTask(panel->picker()->upload()));
    // A preset chosen after an upload wins over it. The circles count from 0, so index 2 is
    // "preset_3".
    panel->picker()->presetCircles()[2]->activate();
    panel->createButton()->activate();
    QVERIFY(runTaskValue(std::move(again)));
    QCOMPARE(requestBody(requestsWith(fx.backend, "POST", editorRoutes::partnersPath).last())["avatar"].get<std::string>(),
             std::string("preset_3"));
    // The hook would otherwise keep answering with a file from this test's fixture.
    setOpenFileChooser({});
}

// ---- edit ----

void PartnerEditorTest::editLoadFailureAndRetry()
{
    PartnersModelsFixture fx;
    const QString path = editorRoutes::partnersPath + QStringLiteral("/p1");
    // The helper returns after this failure as well, since a failed load also ends the loading
    // state.
    fx.backend.route("GET", path, FakeReply::json(QByteArrayLiteral(R"({"detail":"down"})"), 500));
    EditorHost host;
    std::optional<QCoro::Task<std::optional<Partner>>> opening;
    PartnerEditDialog *dialog = openLoadedEditor(host, QStringLiteral("p1"), opening);
    QVERIFY(dialog);
    QVERIFY(!dialog->failureView()->isHidden());
    QVERIFY(dialog->saveButton()->isHidden());
    QCOMPARE(dialog->dismissButton()->label(), QStringLiteral("关闭"));
    // The route has to be replaced before the retry, or the second request would get the 500
    // again.
    editorRoutes::routePartner(fx.backend, storedPartner(QStringLiteral("p1"), std::nullopt, std::nullopt));
    dialog->retryButton()->activate();
    // isLoading() was already false before the retry, so the partner is tested too; on its own the
    // flag would not tell the new state from the old one.
    QVERIFY(waitUntil([&] { return !dialog->isLoading() && dialog->partner(); }));
    QVERIFY(dialog->failureView()->isHidden());
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("老王"));
    QCOMPARE(dialog->nameField()->counterText(), QStringLiteral("2/100"));
    QCOMPARE(dialog->dismissButton()->label(), QStringLiteral("取消"));
    // One request for the failed load and one for the retry: nothing is repeated behind the user's
    // back.
    QCOMPARE(requestsWith(fx.backend, "GET", path).size(), 2);
    dialog->dismissButton()->activate();
    // Dismissing the dialog finishes the task without a partner, so the caller can tell it from a
    // save.
    QVERIFY(!runTaskValue(std::move(*opening)));
}

void PartnerEditorTest::editSaves_data()
{
    QTest::addColumn<QString>("stored");     // "none", "preset_2", or "http…"
    QTest::addColumn<QString>("change");     // what the test does
    QTest::addColumn<QStringList>("keys");   // of the PATCH body; empty: no request
    QTest::newRow("nothing") << QStringLiteral("preset_2") << QStringLiteral("") << QStringList();
    QTest::newRow("no avatar, nothing") << QStringLiteral("none") << QStringLiteral("") << QStringList();
    // A partner stored without an avatar must not gain one by the way: the avatar key is sent only
    // when the user picks one, as in the "picks one" row.
    QTest::newRow("no avatar, tools") << QStringLiteral("none") << QStringLiteral("tool")
                                      << QStringList{QStringLiteral("tool_ids_json")};
    QTest::newRow("tools in another order") << QStringLiteral("preset_2") << QStringLiteral("reorder") << QStringList();
    // In the rows that send a request, tool_ids_json is in the body even if only the texts or the
    // avatar changed. The other fields are sent only when they differ.
    QTest::newRow("all tools") << QStringLiteral("preset_2") << QStringLiteral("all")
                               << QStringList{QStringLiteral("tool_ids_json")};
    QTest::newRow("no avatar, picks one") << QStringLiteral("none") << QStringLiteral("preset")
                                          << QStringList{QStringLiteral("avatar"), QStringLiteral("tool_ids_json")};
    QTest::newRow("name and prompt") << QStringLiteral("preset_2") << QStringLiteral("texts")
                                     << QStringList{QStringLiteral("display_name"), QStringLiteral("system_prompt"),
                                                    QStringLiteral("tool_ids_json")};
}

void PartnerEditorTest::editSaves()
{
    QFETCH(QString, stored);
    QFETCH(QString, change);
    QFETCH(QStringList, keys);
    PartnersModelsFixture fx;
    const std::optional<QString> avatar = stored == u"none" ? std::nullopt : std::optional<QString>(stored);
    Json partner = storedPartner(QStringLiteral("p1"), avatar,
                                 QStringList{QStringLiteral("search_clients"), QStringLiteral("web_search")});
    editorRoutes::routePartner(fx.backend, partner);
    // The update answers 201: any 2xx object is a success.
    fx.backend.route("PATCH", editorRoutes::partnersPath + QStringLiteral("/p1"),
                     FakeReply::json(json::dumpBytes(partner), 201));
    EditorHost host;
    std::optional<QCoro::Task<std::optional<Partner>>> opening;
    PartnerEditDialog *dialog = openLoadedEditor(host, QStringLiteral("p1"), opening);
    QVERIFY(dialog && dialog->partner());
    if (stored == u"none") {
        // No avatar stays none: the form shows "⭐" and no circle is chosen.
        QCOMPARE(dialog->form()->avatarButton()->emoji(), QStringLiteral("⭐"));
        for (Clickable *circle : dialog->picker()->presetCircles())
            QVERIFY(circle->accessibleName() != dialog->avatar());
        QVERIFY(dialog->avatar().isEmpty());
    }
    // The chips follow the catalogue and not the stored list, so this toggles the second tool of
    // the catalogue.
    if (change == u"tool")
        dialog->form()->toolChips()[1]->activate();
    else if (change == u"reorder") {
        // The same ids, added the other way round.
        dialog->form()->toolChips().first()->activate();
        // Switching the first tool off leaves web_search alone; switching it on again appends it.
        // The ids are now in the other order, but the set is the same, and saving must see no
        // change.
        dialog->form()->toolChips().first()->activate();
        QCOMPARE(*dialog->selection(), (QStringList{QStringLiteral("web_search"), QStringLiteral("search_clients")}));
    }
    else if (change == u"all")
        dialog->form()->modeButton()->activate();
    else if (change == u"preset")
        dialog->picker()->presetCircles()[4]->activate();
    else if (change == u"texts") {
        // The new name is padded to show that it is trimmed: the body must contain it without the
        // blanks.
        dialog->nameField()->setText(QStringLiteral(" 王经理 "));
        dialog->promptField()->setText(QStringLiteral("新的提示"));
    }
    dialog->saveButton()->activate();
    const std::optional<Partner> saved = runTaskValue(std::move(*opening));
    const auto patches = requestsWith(fx.backend, "PATCH", editorRoutes::partnersPath + QStringLiteral("/p1"));
    // Saving without a change closes the dialog, sends nothing and yields no partner, just as a
    // cancel does.
    if (keys.isEmpty()) {
        QVERIFY(!saved);
        QCOMPARE(patches.size(), 0);
        return;
    }
    QVERIFY(saved);
    QCOMPARE(patches.size(), 1);
    const Json body = requestBody(patches[0]);
    QCOMPARE(keysOf(body), keys);
    if (change == u"all")
        QVERIFY(body["tool_ids_json"].is_null());
    if (change == u"preset")
        QCOMPARE(body["avatar"].get<std::string>(), std::string("preset_5"));
    if (change == u"texts")
        QCOMPARE(body["display_name"].get<std::string>(), std::string("王经理"));
}

void PartnerEditorTest::editUploadedAvatarSelected()
{
    PartnersModelsFixture fx;
    // The stored path is not one of the presets. The picker therefore has to show the preview and
    // the button an image right after loading, without any upload in this session.
    editorRoutes::routePartner(fx.backend, storedPartner(QStringLiteral("p1"), QStringLiteral("/uploads/avatars/x.png"),
                                                        std::nullopt));
    EditorHost host;
    std::optional<QCoro::Task<std::optional<Partner>>> opening;
    PartnerEditDialog *dialog = openLoadedEditor(host, QStringLiteral("p1"), opening);
    QVERIFY(dialog && dialog->partner());
    QVERIFY(dialog->form()->avatarButton()->wantsImage());
    QVERIFY(dialog->picker()->uploadCircle()->accessibleName() == QStringLiteral("上传头像"));
    QVERIFY(!dialog->picker()->preview()->isHidden());
    // Nothing was edited, so closing ends the task without a partner.
    dialog->requestClose();
    QVERIFY(!runTaskValue(std::move(*opening)));
}

void PartnerEditorTest::editSaveErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("notice");
    // Only the 422 passes its detail on to the user. The detail "boom" of the 500 below is
    // replaced by the general text, and a 200 that is not an object counts as a failure.
    QTest::newRow("422 detail") << 422 << QByteArray(R"({"detail":"名称过长"})") << QStringLiteral("保存失败：名称过长");
    QTest::newRow("500") << 500 << QByteArray(R"({"detail":"boom"})") << QStringLiteral("保存失败，请稍后重试");
    QTest::newRow("200 array") << 200 << QByteArray("[]") << QStringLiteral("保存失败，请稍后重试");
}

void PartnerEditorTest::editSaveErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, notice);
    PartnersModelsFixture fx;
    editorRoutes::routePartner(fx.backend, storedPartner(QStringLiteral("p1"), QStringLiteral("preset_2"), std::nullopt));
    fx.backend.route("PATCH", editorRoutes::partnersPath + QStringLiteral("/p1"), FakeReply::json(answer, status));
    EditorHost host;
    std::optional<QCoro::Task<std::optional<Partner>>> opening;
    PartnerEditDialog *dialog = openLoadedEditor(host, QStringLiteral("p1"), opening);
    // Saving needs a real change; with untouched fields no request would go out and no error could
    // come back.
    dialog->nameField()->setText(QStringLiteral("新名字"));
    dialog->saveButton()->activate();
    QVERIFY(waitUntil([&] { return host.notices().contains(notice); }));
    // After the failure the dialog is still in front, holds the typed name and is no longer
    // saving, so the user can try again.
    QCOMPARE(EditorHost::shown<PartnerEditDialog>(), dialog);
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("新名字"));
    QVERIFY(!dialog->isSaving());
    dialog->requestClose();
    QVERIFY(!runTaskValue(std::move(*opening)));
}

// ---- optimiser ----

void PartnerEditorTest::optimiser_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("choice"); // the result dialog's button; empty: no dialog expected
    QTest::addColumn<QString>("prompt");  // the field afterwards
    QTest::addColumn<QString>("notice");
    const QByteArray ok = QByteArrayLiteral(R"({"optimized_prompt":"更好的提示"})");
    QTest::newRow("replace") << 200 << ok << QStringLiteral("使用优化版") << QStringLiteral("更好的提示")
                             << QStringLiteral("已替换为优化后的提示词");
    // Merging keeps the draft exactly as it is in the field, blanks included, and adds the new
    // text after an empty line.
    QTest::newRow("merge") << 200 << ok << QStringLiteral("合并") << QStringLiteral(" 草稿 \n\n更好的提示")
                           << QStringLiteral("已合并，请手动调整");
    QTest::newRow("keep") << 200 << ok << QStringLiteral("保留原始") << QStringLiteral(" 草稿 ")
                          << QStringLiteral("已保留原始提示词");
    // "close" is not a button's label but this test's word for the corner button. It keeps the
    // draft and, unlike the button that keeps the original, shows no notice.
    QTest::newRow("close") << 200 << ok << QStringLiteral("close") << QStringLiteral(" 草稿 ") << QString();
    // A 200 without the expected field is a failure: no result dialog opens and the draft stays.
    QTest::newRow("no optimized_prompt") << 200 << QByteArray("{}") << QString() << QStringLiteral(" 草稿 ")
                                         << QStringLiteral("AI 优化失败，请稍后重试");
    QTest::newRow("503") << 503 << QByteArray("{}") << QString() << QStringLiteral(" 草稿 ")
                         << QStringLiteral("AI 服务暂不可用，请检查 AI 配置后重试");
    QTest::newRow("400") << 400 << QByteArray("{}") << QString() << QStringLiteral(" 草稿 ")
                         << QStringLiteral("请输入更多内容后再优化");
    QTest::newRow("429") << 429 << QByteArray("{}") << QString() << QStringLiteral(" 草稿 ")
                         << QStringLiteral("操作过于频繁，请稍后再试");
    // For this status the backend's detail is shown as it stands, without a prefix.
    QTest::newRow("500 reads the server") << 500 << QByteArray(R"({"detail":"模型配置错误"})") << QString()
                                          << QStringLiteral(" 草稿 ") << QStringLiteral("模型配置错误");
    // Status 0 stands for no server at all; the test then points the client at a port where
    // nothing is expected to listen.
    QTest::newRow("refused") << 0 << QByteArray() << QString() << QStringLiteral(" 草稿 ")
                             << QStringLiteral("网络连接失败，请稍后重试");
}

void PartnerEditorTest::optimiser()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, choice);
    QFETCH(QString, prompt);
    QFETCH(QString, notice);
    PartnersModelsFixture fx;
    if (status == 0)
        ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    else
        fx.backend.route("POST", editorRoutes::partnersPath + QStringLiteral("/optimize-prompt"),
                         FakeReply::json(answer, status));
    EditorHost host;
    auto opening = CreatePartnerPanel::open(&host.root);
    auto *panel = EditorHost::shown<CreatePartnerPanel>();
    panel->chooseTemplate(presetById(QStringLiteral("followup_coach")));
    // The blanks around the draft serve two checks: the field keeps them unless the text is
    // replaced, while the request carries the trimmed draft.
    panel->promptField()->setText(QStringLiteral(" 草稿 "));
    panel->form()->optimizeButton()->activate();
    // The label changes as soon as the button is pressed, before any reply can have arrived.
    QVERIFY(panel->form()->optimizeButton()->label() == QStringLiteral("优化中…"));
    if (!choice.isEmpty()) {
        // The result opens as a second dialog over the panel, so it is the topmost route and is
        // recognised by its object name.
        QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->content()->objectName()
                                                                     == QStringLiteral("prompt_optimize_result"); }));
        auto *result = qobject_cast<PartnerPanel *>(DialogRoute::topmost()->content());
        QCOMPARE(result->width(), 580);
        if (choice == u"close") {
            result->closeButton()->activate();
        } else {
            for (CorvanaButton *b : result->findChildren<CorvanaButton *>())
                if (b->label() == choice)
                    b->activate();
        }
    }
    // The label returns only when the whole run is over, including the user's choice in the result
    // dialog. Reading the prompt earlier could see the old text.
    QVERIFY(waitUntil([&] { return panel->form()->optimizeButton()->label() == QStringLiteral("优化"); }));
    QCOMPARE(panel->promptField()->text(), prompt);
    // A row without a notice demands that nothing at all is shown, not just that one particular
    // text is missing.
    if (notice.isEmpty())
        QVERIFY(host.notices().join(QString()).isEmpty());
    else
        QVERIFY2(waitUntil([&] { return host.notices().contains(notice); }), qPrintable(host.notices().join(QLatin1Char(0x7c))));
    // In the refused case the request never reached the fake backend, so there is nothing recorded
    // to look at. The display name in the other rows comes from the chosen template.
    if (status != 0) {
        const auto posts = requestsWith(fx.backend, "POST", editorRoutes::partnersPath + QStringLiteral("/optimize-prompt"));
        QCOMPARE(posts.size(), 1);
        const Json body = requestBody(posts[0]);
        QCOMPARE(body["draft_prompt"].get<std::string>(), std::string("草稿"));
        QCOMPARE(body["partner_kind"].get<std::string>(), std::string("followup_coach"));
        QCOMPARE(body["display_name"].get<std::string>(), std::string("销售教练"));
    }
    panel->requestClose();
    QVERIFY(!runTaskValue(std::move(opening)));
}

void PartnerEditorTest::optimiserEmptyAndClosedHost()
{
    PartnersModelsFixture fx;
    auto hold = std::make_shared<ReplyHold>();
    fx.backend.route("POST", editorRoutes::partnersPath + QStringLiteral("/optimize-prompt"),
                     FakeReply::json(QByteArrayLiteral(R"({"optimized_prompt":"x"})")).heldBy(hold));
    EditorHost host;
    // A separate child of the root, so it can be deleted while the window stays. The QPointer
    // turns null at that moment, which lets the coroutine notice that its host is gone.
    auto *holder = new QWidget(&host.root);
    QPointer<QWidget> hostGuard(holder);
    // Both texts empty: no request, the error message.
    const PromptOptimizeOutcome empty = runTaskValue(optimizeDraftPrompt(hostGuard, [] { return QString(); }, QString(),
                                                                         QString(), QStringLiteral("custom")));
    QCOMPARE(empty.message.value_or(QString()), QStringLiteral("请先输入角色名称或草稿提示词"));
    QVERIFY(empty.isError);
    // With neither a name nor a draft there is nothing to optimise, so the message is given before
    // any request is made.
    QVERIFY(fx.backend.requests().isEmpty());

    // The host closes while the request runs: nothing shown, nothing changed.
    auto running = optimizeDraftPrompt(hostGuard, [] { return QStringLiteral("草稿"); }, QStringLiteral("草稿"),
                                       QString(), QStringLiteral("custom"));
    QVERIFY(waitUntil([&] { return hold->waiting() > 0; }));
    // The order matters: the request is already waiting, the host goes away, and only then does
    // the reply arrive. The outcome must be empty and no result dialog may open over a host that
    // no longer exists.
    delete holder;
    hold->release();
    const PromptOptimizeOutcome late = runTaskValue(std::move(running));
    QVERIFY(!late.text && !late.message);
    QVERIFY(!DialogRoute::topmost());
}

// ---- avatar ----

void PartnerEditorTest::avatarUpload_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("notice");
    // The limit is inclusive: 1024 * 1024 = 1048576 bytes are still sent, and one byte more is
    // refused before any request.
    QTest::newRow("exactly 1 MiB") << QStringLiteral("a.png") << 1048576 << 200 << true << QString();
    QTest::newRow("one byte more") << QStringLiteral("a.png") << 1048577 << 200 << false
                                   << QStringLiteral("图片大小不能超过 1MB");
    QTest::newRow("upper-case extension") << QStringLiteral("PHOTO.PNG") << 10 << 200 << true << QString();
    QTest::newRow("jpeg") << QStringLiteral("me.jpeg") << 10 << 200 << true << QString();
    QTest::newRow("failed upload") << QStringLiteral("a.jpg") << 10 << 500 << true << QStringLiteral("头像上传失败，请重试");
}

void PartnerEditorTest::avatarUpload()
{
    QFETCH(QString, fileName);
    QFETCH(int, bytes);
    QFETCH(int, status);
    QFETCH(bool, sent);
    QFETCH(QString, notice);
    PartnersModelsFixture fx;
    editorRoutes::routeAvatarUpload(fx.backend, QStringLiteral("/uploads/avatars/new.png"), status);
    const QString file = fx.env.path(fileName);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(bytes, 'x'));
    out.close();
    QString filter;
    // The lambda holds a reference to the local filter, so the chooser must be reset before this
    // function ends.
    setOpenFileChooser([file, &filter](QWidget *, const FilePickerRequest &request) {
        filter = request.nameFilter;
        return QStringList{file};
    });
    EditorHost host;
    // Records each report of the picker: the avatar, whether it is a custom one, and the uploaded
    // URL.
    QList<std::tuple<QString, bool, std::optional<QString>>> changes;
    auto *picker = new PartnerAvatarPicker([&changes](QString a, bool c, std::optional<QString> u) { changes.append({a, c, u}); },
                                           &host.root);
    picker->setState(QStringLiteral("preset_1"), false, std::nullopt);
    picker->show();
    // The task runs to its end in the failing rows too. Whether the upload worked shows in the
    // recorded changes and the notice.
    QVERIFY(runTask(picker->upload()));
    // Name filters can be case-sensitive, so both spellings have to be listed for a file such as
    // PHOTO.PNG to be selectable.
    for (const char *ext : {"*.jpg", "*.jpeg", "*.png", "*.JPG", "*.JPEG", "*.PNG"})
        QVERIFY(filter.contains(QLatin1String(ext)));
    const auto uploads = requestsWith(fx.backend, "POST", editorRoutes::partnersPath + QStringLiteral("/avatar/upload"));
    QCOMPARE(uploads.size(), sent ? 1 : 0);
    // The backend expects the picture in the multipart field named "file".
    if (sent)
        QVERIFY(uploads[0].body.contains("name=\"file\""));
    QVERIFY(!picker->isUploading());
    if (notice.isEmpty()) {
        // A successful upload is reported exactly once, with the backend's path and the custom
        // flag set.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(std::get<0>(changes[0]), QStringLiteral("/uploads/avatars/new.png"));
        QVERIFY(std::get<1>(changes[0]));
    } else {
        // A refused or failed upload reports no change, so the owner keeps the avatar it had. The
        // message stays for 4000 ms.
        QVERIFY(changes.isEmpty());
        QVERIFY(host.notices().contains(notice));
        auto *snack = host.root.window()->findChild<SnackBar *>();
        QVERIFY(snack);
        QCOMPARE(snack->timer()->interval(), 4000);
    }
    setOpenFileChooser({});
}

void PartnerEditorTest::avatarPresetHidesPreview()
{
    PartnersModelsFixture fx;
    EditorHost host;
    QString avatar = QStringLiteral("/uploads/avatars/x.png");
    bool custom = true;
    std::optional<QString> uploaded = avatar;
    PartnerAvatarPicker *picker = nullptr;
    // Plays the part of the owner: it takes over what the picker reports and hands it back through
    // setState. A report without an uploaded URL leaves the earlier one in place. picker is
    // declared beforehand because the lambda uses it.
    picker = new PartnerAvatarPicker([&](QString a, bool c, std::optional<QString> u) {
        avatar = a;
        custom = c;
        if (u)
            uploaded = u;
        picker->setState(avatar, custom, uploaded);
    }, &host.root);
    picker->setState(avatar, custom, uploaded);
    picker->show();
    QVERIFY(!picker->preview()->isHidden());
    picker->presetCircles()[1]->activate();
    QCOMPARE(avatar, QStringLiteral("preset_2"));
    QVERIFY(!custom);
    // The uploaded URL is still known after the preset was chosen; only the preview is hidden, as
    // the avatar in use is now the preset.
    QCOMPARE(uploaded.value_or(QString()), QStringLiteral("/uploads/avatars/x.png"));
    QVERIFY(picker->preview()->isHidden());
}

// ---- pictures ----

void PartnerEditorTest::pictures()
{
    // Each theme gets its own fixture and window, so the second round does not see the routes or
    // dialogs of the first.
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        PartnersModelsFixture fx;
        editorRoutes::routeOptimizePrompt(fx.backend, Json{{"optimized_prompt", "你是销售教练。先给结论，再列依据和下一步。"}});
        editorRoutes::routeAvatarUpload(fx.backend, QStringLiteral("/uploads/avatars/me.png"));
        // A real picture is needed here, unlike in the upload tests, because the preview has to
        // decode it before the picture is taken.
        QImage face(64, 64, QImage::Format_RGB32);
        face.fill(QColor(0x3b, 0x82, 0xf6));
        const QString file = fx.env.path(QStringLiteral("me.png"));
        QVERIFY(face.save(file));
        // Reads the file for each request and replaces the JSON content type, since the reply is
        // built with the JSON helper.
        fx.backend.route("GET", QStringLiteral("/uploads/avatars/me.png"), [file](const RecordedRequest &) {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            FakeReply r = FakeReply::json(in.readAll());
            r.contentType = "image/png";
            return r;
        });
        setOpenFileChooser([file](QWidget *, const FilePickerRequest &) { return QStringList{file}; });
        EditorHost host(dark);
        // Pending events are handled first, so the grab shows the layout that belongs to the
        // latest change.
        auto shot = [&](const QString &name) {
            QCoreApplication::processEvents();
            QVERIFY(host.root.grab().save(artifactPath(name + suffix)));
        };

        auto opening = CreatePartnerPanel::open(&host.root);
        auto *panel = EditorHost::shown<CreatePartnerPanel>();
        // Checks that the chosen theme has really reached the dialog; otherwise both rounds could
        // save the same picture.
        QCOMPARE(panel->titleLabel()->palette().color(QPalette::WindowText), palette.textPrimary);
        shot(QStringLiteral("partner-create-templates"));
        panel->chooseTemplate(presetById(QStringLiteral("followup_coach")));
        // Switching to a custom selection starts with no tool, and activating the first group then
        // picks all of its tools. The picture shows open groups without the warning.
        panel->form()->modeButton()->activate();
        panel->form()->groupHeaders().first()->activate();
        // A fixed wait, not one for a condition: the form gets 350 ms to settle before it is
        // checked and grabbed.
        QTest::qWait(350);
        QVERIFY(panel->form()->emptyWarning()->isHidden());
        shot(QStringLiteral("partner-create-config"));
        panel->form()->avatarButton()->activate();
        QVERIFY(runTask(panel->picker()->upload()));
        QTest::qWait(300);
        // The upload being done does not mean that the picture is loaded: the preview still has to
        // fetch it from the route above.
        QVERIFY(waitUntil([&] { return panel->picker()->preview()->showsImage(); }));
        panel->picker()->scroll(0, 0);
        shot(QStringLiteral("partner-avatar-picker"));
        panel->form()->optimizeButton()->activate();
        QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->content()->objectName()
                                                                     == QStringLiteral("prompt_optimize_result"); }));
        shot(QStringLiteral("partner-optimize-result"));
        qobject_cast<PartnerPanel *>(DialogRoute::topmost()->content())->closeButton()->activate();
        // The optimiser run ends only after its result dialog has closed, so the panel is not
        // closed before the label is back.
        QVERIFY(waitUntil([&] { return panel->form()->optimizeButton()->label() == QStringLiteral("优化"); }));
        panel->requestClose();
        QVERIFY(!runTaskValue(std::move(opening)));

        // Holding the reply back keeps the dialog in its loading state long enough for a picture.
        // The same reply, a 500, then gives the failed view, and the retry gives the loaded one,
        // so one dialog passes through all three states.
        auto hold = std::make_shared<ReplyHold>();
        fx.backend.route("GET", editorRoutes::partnersPath + QStringLiteral("/p1"),
                         FakeReply::json(QByteArrayLiteral("{}"), 500).heldBy(hold));
        auto editing = PartnerEditDialog::open(&host.root, QStringLiteral("p1"));
        auto *dialog = EditorHost::shown<PartnerEditDialog>();
        QVERIFY(!dialog->loadingView()->isHidden());
        shot(QStringLiteral("partner-edit-loading"));
        hold->release();
        QVERIFY(waitUntil([&] { return !dialog->isLoading(); }));
        QVERIFY(!dialog->failureView()->isHidden());
        shot(QStringLiteral("partner-edit-failed"));
        // Replaces the failing route before the retry is pressed.
        editorRoutes::routePartner(fx.backend, storedPartner(QStringLiteral("p1"), QStringLiteral("preset_3"),
                                                            QStringList{QStringLiteral("search_clients")}));
        dialog->retryButton()->activate();
        QVERIFY(waitUntil([&] { return dialog->partner().has_value() && !dialog->isLoading(); }));
        QTest::qWait(50);
        QVERIFY(dialog->saveButton()->isVisible());
        shot(QStringLiteral("partner-edit-loaded"));
        dialog->requestClose();
        QVERIFY(!runTaskValue(std::move(editing)));
        // The file belongs to this round's fixture, so the chooser must not outlive it.
        setOpenFileChooser({});
    }
}

#include "moc_partner_editor_test.cpp"
