#include "tests/agent/partners_models/model_pages_test.h"

#include "app/agent/models/capability_bindings_tab.h"
#include "app/agent/models/local_model_store.h"
#include "app/agent/models/model_editor_dialog.h"
#include "app/agent/models/model_id_list.h"
#include "app/agent/models/model_settings_page.h"
#include "app/agent/models/model_widgets.h"
#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_llm_routes.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace corvana::test;
namespace routes = corvana::test::agent_config_routes;

namespace {

Json pageJson(const char *text)
{
    return *json::parse(QByteArray(text));
}

// A themed window the screens sit in.
struct PageHost
{
    explicit PageHost(bool dark = false)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        root.resize(1000, 760);
    }
    template<typename W>
    W *add(W *widget)
    {
        layout->addWidget(widget);
        root.show();
        return widget;
    }
    [[nodiscard]] QStringList banners() const
    {
        QStringList out;
        for (auto *b : root.findChildren<NoticeBanner *>())
            if (!b->isRemoved())
                out.append(b->title() + QLatin1Char('|') + b->message());
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *b : top->findChildren<NoticeBanner *>())
                if (!b->isRemoved() && !out.contains(b->title() + QLatin1Char('|') + b->message()))
                    out.append(b->title() + QLatin1Char('|') + b->message());
        return out;
    }
    [[nodiscard]] bool bannerHas(const QString &text) const
    {
        for (const QString &b : banners())
            if (b.contains(text))
                return true;
        return false;
    }
    void clearBanners()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *b : top->findChildren<NoticeBanner *>())
                b->remove();
    }

    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    QVBoxLayout *layout = nullptr;
};

Json userModel(const QString &id, const QString &name, const QString &code, const char *source = "builtin")
{
    Json m = routes::modelJson(id, name);
    m["provider_code"] = json::toStd(code);
    m["provider_source"] = source;
    m["api_key_masked"] = "sk-****abcd";
    return m;
}

template<typename T>
T *named(QWidget *root, const QString &name)
{
    for (T *w : root->findChildren<T *>(name))
        if (!w->isHidden() && w->isVisibleTo(root))
            return w;
    return nullptr;
}

StyledLabel *visibleLabel(QWidget *root, const QString &text)
{
    for (StyledLabel *l : root->findChildren<StyledLabel *>())
        if (l->plainText() == text && l->isVisibleTo(root))
            return l;
    return nullptr;
}

// Answers the confirmation on top with its last action (the confirm).
bool confirmTopDialog(bool confirm = true)
{
    if (!waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<DialogFrame *>(); }))
        return false;
    auto *button = DialogRoute::topmost()->findChild<Clickable *>(confirm ? QStringLiteral("confirmButton")
                                                                          : QStringLiteral("cancelButton"));
    if (!button)
        return false;
    button->activate();
    return true;
}

void routeCatalog(FakeBackend &backend)
{
    routes::routeModelProviders(
        backend, Json::array({routes::providerJson(QStringLiteral("deepseek"), QStringLiteral("DeepSeek"),
                                                   QStringLiteral("https://api.deepseek.com/v1")),
                              routes::providerJson(QStringLiteral("zhipu"), QStringLiteral("智谱 AI"),
                                                   QStringLiteral("https://open.bigmodel.cn/api/paas/v4")),
                              routes::providerJson(QStringLiteral("anthropic"), QStringLiteral("Anthropic"),
                                                   QStringLiteral("https://api.anthropic.com"), false)}));
}

// The device's copy of a model: its key in the keychain and its id in the list.
void storeDeviceModel(const QString &id, const QString &model)
{
    LocalModelConfig stored;
    stored.baseUrl = QStringLiteral("https://api.deepseek.com/v1");
    stored.apiKey = QStringLiteral("sk-local-key-12345");
    stored.model = model;
    stored.protocol = QStringLiteral("openai_chat");
    runTask(local_models::save(id, stored));
}

ModelEditorDialog *openEditor(QWidget *context, std::optional<UserModel> model, std::optional<QCoro::Task<>> &task)
{
    task.emplace(showModelEditor(context, std::move(model)));
    if (!waitUntil([] {
            auto *route = DialogRoute::topmost();
            auto *d = route ? route->findChild<ModelEditorDialog *>() : nullptr;
            return d && !d->isCatalogLoading();
        }))
        return nullptr;
    auto *dialog = DialogRoute::topmost()->findChild<ModelEditorDialog *>();
    QCoreApplication::processEvents(); // the baseline is taken after the next frame
    return dialog;
}

void saveShot(QWidget *w, const QString &name, bool dark)
{
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(artifactPath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")))));
}

} // namespace

void ModelPagesTest::grouping()
{
    std::vector<UserModel> models;
    for (const char *text : {R"({"id":"1","provider_code":"deepseek","provider_source":"builtin"})",
                             R"({"id":"2","provider_code":"anthropic","provider_source":"custom"})",
                             R"({"id":"3","provider_code":"zhipu","provider_source":"builtin"})",
                             R"({"id":"4","provider_code":"openai_responses"})",
                             R"({"id":"5","provider_code":"deepseek","provider_source":"builtin"})",
                             R"({"id":"6","provider_code":"nobody","provider_source":"builtin"})"})
        models.push_back(UserModel::fromJson(pageJson(text)));
    // A later duplicate vendor key wins, as the page builds its map.
    QHash<QString, QString> names;
    names.insert(QStringLiteral("deepseek"), QStringLiteral("深度求索"));
    names.insert(QStringLiteral("zhipu"), QStringLiteral("智谱"));
    const auto groups = groupUserModels(models, names);
    QCOMPARE(groups.size(), std::size_t(4));
    QCOMPARE(groups.at(0).name, QStringLiteral("深度求索"));
    QCOMPARE(groups.at(0).models.size(), std::size_t(2));
    QCOMPARE(groups.at(0).models.at(1).id, QStringLiteral("5"));
    QCOMPARE(groups.at(1).key, QStringLiteral("__custom__"));
    QCOMPARE(groups.at(1).name, QStringLiteral("自定义 / 中转"));
    QCOMPARE(groups.at(1).models.size(), std::size_t(2));
    QCOMPARE(groups.at(2).name, QStringLiteral("智谱"));
    QCOMPARE(groups.at(3).name, QStringLiteral("nobody"));

    PartnersModelsFixture fx;
    routes::routeModels(fx.backend, Json::array({userModel(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("deepseek"))}));
    routes::routeModelProviders(fx.backend, Json::array({routes::providerJson(QStringLiteral("deepseek"), QStringLiteral("旧名")),
                                                         routes::providerJson(QStringLiteral("deepseek"), QStringLiteral("新名"))}));
    PageHost host;
    auto *page = host.add(new ModelSettingsPage);
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    QCOMPARE(page->providerNames().value(QStringLiteral("deepseek")), QStringLiteral("新名"));
    QVERIFY(visibleLabel(page, QStringLiteral("新名")));
    QVERIFY(visibleLabel(page, QStringLiteral("1 个")));
}

void ModelPagesTest::pageCardsAndServerTest()
{
    PartnersModelsFixture fx;
    Json noTools = userModel(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("deepseek"));
    noTools["supports_tools"] = false;
    Json failed = userModel(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("deepseek"));
    failed["last_test_status"] = "failed";
    failed["last_test_error"] = "401 invalid key";
    routes::routeModels(fx.backend, Json::array({noTools, failed}));
    routeCatalog(fx.backend);
    PageHost host;
    auto *page = host.add(new ModelSettingsPage);
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    QVERIFY(page->addButton()->isEnabled());
    QWidget *cardA = named<QWidget>(page, QStringLiteral("model_card_a"));
    QWidget *cardB = named<QWidget>(page, QStringLiteral("model_card_b"));
    QVERIFY(cardA && cardB);
    QVERIFY(named<QWidget>(cardA, QStringLiteral("model_no_tools")));
    QVERIFY(!named<QWidget>(cardB, QStringLiteral("model_no_tools")));
    auto *error = named<StyledLabel>(cardB, QStringLiteral("model_test_error"));
    QVERIFY(error);
    QCOMPARE(error->plainText(), QStringLiteral("401 invalid key"));
    QCOMPARE(error->currentStyle().color, AppPalette::light().danger);
    QVERIFY(visibleLabel(cardB, QStringLiteral("连接失败")) == nullptr); // the badge paints its label
    QVERIFY(visibleLabel(page, QStringLiteral("2 个")));

    const QString testPath = routes::userModelsPath + QStringLiteral("/a/test");
    struct Case
    {
        FakeReply reply;
        QString banner;
    };
    const QList<Case> cases{
        {FakeReply::json(QByteArray(R"({"ok":true})")), QStringLiteral("连接成功（0ms）")},
        {FakeReply::json(QByteArray(R"({"ok":false})")), QStringLiteral("连接失败：未知错误")},
        {FakeReply::json(QByteArray("{}"), 429), QStringLiteral("测试过于频繁，请一分钟后再试")},
        {FakeReply::json(QByteArray("{}"), 500), QStringLiteral("测试请求失败，请检查网络")},
    };
    for (const Case &c : cases) {
        host.clearBanners();
        fx.backend.route("POST", testPath, c.reply);
        auto testing = page->testModel(QStringLiteral("a"));
        QCOMPARE(page->testingId().value_or(QString()), QStringLiteral("a"));
        QVERIFY(!named<CorvanaButton>(page, QStringLiteral("model_edit_a"))->isEnabled());
        QVERIFY(named<ToggleSwitch>(page, QStringLiteral("model_enabled_a"))->isEnabled());
        QVERIFY(waitUntil([&] { return testing.isReady(); }));
        QVERIFY2(host.bannerHas(c.banner), qPrintable(host.banners().join(QLatin1Char('\n'))));
        QVERIFY(!page->testingId());
    }
}

void ModelPagesTest::pageSwitchAndDelete()
{
    PartnersModelsFixture fx;
    routes::routeModels(fx.backend, Json::array({userModel(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("deepseek"))}));
    routes::routeModelWrites(fx.backend, userModel(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("deepseek")));
    routeCatalog(fx.backend);
    PageHost host;
    auto *page = host.add(new ModelSettingsPage);
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    const int listLoads = fx.backend.countTo(routes::userModelsPath);
    named<ToggleSwitch>(page, QStringLiteral("model_enabled_a"))->activate();
    QVERIFY(waitUntil([&] { return fx.backend.countTo(routes::userModelsPath) > listLoads && !page->isLoading(); }));
    const auto puts = fx.backend.requestsTo(routes::userModelsPath + QStringLiteral("/a"));
    QCOMPARE(puts.size(), 1);
    QVERIFY(*json::parse(puts.at(0).body) == pageJson(R"({"enabled":false})"));

    // Delete: the device entry goes with the model.
    storeDeviceModel(QStringLiteral("a"), QStringLiteral("A"));
    QVERIFY(fx.keychain->items.contains(QStringLiteral("local_llm_a_api_key")));
    UserModel a = page->models().at(0);
    auto deleting = page->deleteModel(a);
    QVERIFY(confirmTopDialog());
    QVERIFY(waitUntil([&] { return deleting.isReady(); }));
    QVERIFY(host.bannerHas(QStringLiteral("已删除")));
    for (const char *suffix : {"_base_url", "_api_key", "_model", "_protocol"})
        QVERIFY(!fx.keychain->items.contains(QStringLiteral("local_llm_a") + QString::fromLatin1(suffix)));
    QVERIFY(!runTaskValue(local_models::readLocalModelIds()).contains(QStringLiteral("a")));

    // A model never stored on the device still deletes.
    host.clearBanners();
    auto again = page->deleteModel(a);
    QVERIFY(confirmTopDialog());
    QVERIFY(waitUntil([&] { return again.isReady(); }));
    QVERIFY(host.bannerHas(QStringLiteral("已删除")));

    host.clearBanners();
    fx.backend.route("DELETE", routes::userModelsPath + QStringLiteral("/a"), FakeReply::json(QByteArray("{}"), 500));
    auto failing = page->deleteModel(a);
    QVERIFY(confirmTopDialog());
    QVERIFY(waitUntil([&] { return failing.isReady(); }));
    QVERIFY(host.bannerHas(QStringLiteral("删除失败，请重试")));

    // Cancelling asks nothing of the backend.
    const int deletes = fx.backend.countTo(routes::userModelsPath + QStringLiteral("/a"));
    auto cancelled = page->deleteModel(a);
    QVERIFY(confirmTopDialog(false));
    QVERIFY(waitUntil([&] { return cancelled.isReady(); }));
    QCOMPARE(fx.backend.countTo(routes::userModelsPath + QStringLiteral("/a")), deletes);
}

void ModelPagesTest::pageClosedMidDeleteStillForgetsTheKey()
{
    PartnersModelsFixture fx;
    const Json a = userModel(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("deepseek"));
    routes::routeModels(fx.backend, Json::array({a}));
    routes::routeModelWrites(fx.backend, a);
    auto hold = std::make_shared<ReplyHold>();
    fx.backend.route("DELETE", routes::userModelsPath + QStringLiteral("/a"), FakeReply::json(QByteArray(), 204).heldBy(hold));
    routeCatalog(fx.backend);
    storeDeviceModel(QStringLiteral("a"), QStringLiteral("A"));
    QVERIFY(runTaskValue(local_models::readLocalModelIds()).contains(QStringLiteral("a")));

    PageHost host;
    QPointer<ModelSettingsPage> page = host.add(new ModelSettingsPage);
    QVERIFY(waitUntil([&] { return !page->isLoading(); }));
    auto *remove = named<CorvanaButton>(page, QStringLiteral("model_delete_a"));
    QVERIFY(remove);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    QVERIFY(confirmTopDialog());
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    // The settings page goes while the delete is out.
    delete page.data();
    hold->release();
    QVERIFY(waitUntil([&] { return !fx.keychain->items.contains(QStringLiteral("local_llm_a_api_key")); }));
    QVERIFY(waitUntil([&] { return !runTaskValue(local_models::readLocalModelIds()).contains(QStringLiteral("a")); }));
    for (const char *suffix : {"_base_url", "_api_key", "_model", "_protocol"})
        QVERIFY(!fx.keychain->items.contains(QStringLiteral("local_llm_a") + QString::fromLatin1(suffix)));
}

void ModelPagesTest::pageOfflineAndOlderLoad()
{
    PartnersModelsFixture fx;
    routes::routeModels(fx.backend, Json::array(), 503);
    {
        PageHost host;
        auto *page = host.add(new ModelSettingsPage);
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        QVERIFY(!page->isOffline());
        QCOMPARE(page->errorText().value_or(QString()), QStringLiteral("加载失败，请重试"));
        QVERIFY(!page->addButton()->isEnabled());
    }
    LocalModelConfig stored;
    stored.baseUrl = QStringLiteral("https://api.deepseek.com/v1");
    stored.apiKey = QStringLiteral("sk-local-key-12345");
    stored.model = QStringLiteral("deepseek-chat");
    stored.protocol = QStringLiteral("openai_chat");
    stored.supportsVision = true;
    runTask(local_models::save(QStringLiteral("m1"), stored));
    {
        PageHost host;
        auto *page = host.add(new ModelSettingsPage);
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        QVERIFY(page->isOffline());
        QVERIFY(!page->errorText());
        QVERIFY(!page->addButton()->isEnabled());
        QVERIFY(named<QWidget>(page, QStringLiteral("model_offline_banner")));
        QWidget *card = named<QWidget>(page, QStringLiteral("local_model_card_m1"));
        QVERIFY(card);
        QVERIFY(visibleLabel(card, QStringLiteral("openai_chat · api.deepseek.com")));
        QVERIFY(visibleLabel(card, QStringLiteral("Key: sk-****2345")));
        // No card actions offline.
        QVERIFY(!named<CorvanaButton>(page, QStringLiteral("model_test_m1")));
    }

    // A slower older answer never overwrites a newer one.
    auto gate = std::make_shared<ReplyHold>();
    fx.backend.routeSequence("GET", routes::userModelsPath,
                             {FakeReply::json(json::dumpBytes(Json::array({userModel(QStringLiteral("old"), QStringLiteral("旧"),
                                                                                     QStringLiteral("deepseek"))})))
                                  .heldBy(gate),
                              FakeReply::json(json::dumpBytes(Json::array({userModel(QStringLiteral("new"), QStringLiteral("新"),
                                                                                     QStringLiteral("deepseek"))})))});
    PageHost host;
    auto *page = host.add(new ModelSettingsPage);
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    auto second = page->load();
    QVERIFY(waitUntil([&] { return second.isReady(); }));
    QCOMPARE(page->models().at(0).id, QStringLiteral("new"));
    gate->release();
    // The held answer arrives after the newer one; once its catalogue call is
    // asked too, both of the older load's answers are in.
    const int catalogCalls = fx.backend.countTo(routes::providersPath);
    QVERIFY(waitUntil([&] { return gate->waiting() == 0; }));
    auto third = page->load();
    QVERIFY(waitUntil([&] { return third.isReady() && fx.backend.countTo(routes::providersPath) > catalogCalls; }));
    QCOMPARE(page->models().at(0).id, QStringLiteral("new"));
}

void ModelPagesTest::editorChooserAndVendorNotice()
{
    {
        bool picked = false;
        RecommendedModelChooser exact(QStringLiteral("zhipu"), QStringLiteral("glm-5.3"),
                                      [&](std::optional<RecommendedModel>) { picked = true; });
        QCOMPARE(exact.cards().size(), 2);
        QVERIFY(exact.cards().at(0)->isSelected());
        QVERIFY(!exact.isManualSelected());
        RecommendedModelChooser spaced(QStringLiteral("zhipu"), QStringLiteral("glm-5.3 "), {});
        QVERIFY(!spaced.cards().at(0)->isSelected());
        QVERIFY(spaced.isManualSelected());
        RecommendedModelChooser none(QStringLiteral("openai"), QString(), {});
        QVERIFY(none.cards().isEmpty());
        QVERIFY(!none.manualCard());
        QVERIFY(none.isHidden());
        exact.cards().at(1)->activate();
        QVERIFY(picked);
    }

    PartnersModelsFixture fx;
    routeCatalog(fx.backend);
    PageHost host;
    auto *context = host.add(new QWidget);
    std::optional<QCoro::Task<>> task;
    // A built-in model whose vendor left the catalogue.
    UserModel gone = UserModel::fromJson(pageJson(
        R"({"id":"u1","provider_code":"qianfan","provider_source":"builtin","model_id":"ernie-4","display_name":"ernie-4"})"));
    ModelEditorDialog *editor = openEditor(context, gone, task);
    QVERIFY(editor);
    QCOMPARE(editor->vendorNotice(),
             QStringLiteral("模型厂商「qianfan」不在当前可用目录中，编辑已禁用；如需调整请删除后重新添加。"));
    QVERIFY(editor->noticeLabel()->isVisibleTo(editor));
    QCOMPARE(editor->noticeLabel()->currentStyle().color, AppPalette::light().warning);
    QVERIFY(!editor->form().vendor);
    QVERIFY(visibleLabel(editor, QStringLiteral("← 从左侧选择模型厂商")));
    QVERIFY(visibleLabel(editor, QStringLiteral("qianfan")));
    QCOMPARE(editor->saveButton()->label(), QStringLiteral("保存修改"));
    runTask(editor->runTest());
    QCOMPARE(editor->run().errorText(), QStringLiteral("请先从左侧选择厂商"));
    runTask(editor->runSave());
    QCOMPARE(editor->run().errorText(), QStringLiteral("请先从左侧选择厂商"));
    QCOMPARE(editor->errorLabel()->plainText(), QStringLiteral("请先从左侧选择厂商"));
    QCOMPARE(editor->errorLabel()->currentStyle().color, AppPalette::light().danger);
    QCOMPARE(fx.backend.countTo(routes::userModelsPath + QStringLiteral("/u1")), 0);
    runTask(editor->attemptClose());
    QVERIFY(waitUntil([&] { return task->isReady(); }));

    // Add mode: tiles of the available vendors, then the relay; a pick fills the name.
    editor = openEditor(context, std::nullopt, task);
    QVERIFY(editor);
    QCOMPARE(editor->vendorTiles(), (QStringList{QStringLiteral("deepseek"), QStringLiteral("zhipu"), QStringLiteral("__custom__")}));
    editor->selectVendor(QStringLiteral("zhipu"));
    QVERIFY(editor->chooser());
    QCOMPARE(editor->form().baseUrl, QStringLiteral("https://open.bigmodel.cn/api/paas/v4"));
    editor->pickRecommended(recommendedModelsFor(QStringLiteral("zhipu")).at(0));
    QCOMPARE(editor->form().modelName, QStringLiteral("glm-5.3"));
    QCOMPARE(editor->form().modelType, QStringLiteral("text"));
    QVERIFY(editor->chooser()->cards().at(0)->isSelected());
    // The entry's base URL is not applied.
    QCOMPARE(editor->form().baseUrl, QStringLiteral("https://open.bigmodel.cn/api/paas/v4"));
    editor->pickRecommended(std::nullopt);
    QVERIFY(editor->form().modelName.isEmpty());
    editor->finishCloseForTests();
    QVERIFY(waitUntil([&] { return task->isReady(); }));
}

void ModelPagesTest::editorGuessAndUnsavedCheck()
{
    PartnersModelsFixture fx;
    routeCatalog(fx.backend);
    PageHost host;
    auto *context = host.add(new QWidget);
    std::optional<QCoro::Task<>> task;

    // A vendor alone asks nothing.
    ModelEditorDialog *editor = openEditor(context, std::nullopt, task);
    QVERIFY(editor);
    editor->selectVendor(QStringLiteral("deepseek"));
    QCoreApplication::processEvents();
    QVERIFY(!editor->isDirty());
    auto closing = editor->attemptClose();
    QVERIFY(waitUntil([&] { return task->isReady(); }));

    // A typed key asks; "继续编辑" keeps the dialog.
    editor = openEditor(context, std::nullopt, task);
    editor->selectVendor(QStringLiteral("deepseek"));
    QCoreApplication::processEvents();
    editor->typeModelName(QStringLiteral("deepseek-chat"));
    editor->typeApiKey(QStringLiteral("sk-ant-123456789"));
    QCOMPARE(editor->form().vendor->provider_code, QStringLiteral("deepseek")); // a model name is typed: no guess
    auto asking = editor->attemptClose();
    QVERIFY(waitUntil([&] {
        auto *route = DialogRoute::topmost();
        auto *frame = route ? route->findChild<DialogFrame *>() : nullptr;
        return frame && frame->titleLabel() && frame->titleLabel()->text() == QStringLiteral("放弃未保存的更改？");
    }));
    QVERIFY(confirmTopDialog(false));
    QVERIFY(waitUntil([&] { return asking.isReady(); }));
    QVERIFY(!task->isReady());
    auto discarding = editor->attemptClose();
    QVERIFY(waitUntil([&] {
        auto *frame = DialogRoute::topmost() ? DialogRoute::topmost()->findChild<DialogFrame *>() : nullptr;
        return frame && frame->titleLabel()->text() == QStringLiteral("放弃未保存的更改？");
    }));
    QVERIFY(confirmTopDialog(true));
    QVERIFY(waitUntil([&] { return task->isReady(); }));

    // With an empty name the key's prefix switches to anthropic, though it has no tile,
    // and the switch retakes the baseline.
    editor = openEditor(context, std::nullopt, task);
    editor->selectVendor(QStringLiteral("deepseek"));
    QCoreApplication::processEvents();
    editor->typeApiKey(QStringLiteral("sk-ant-123456789"));
    QCOMPARE(editor->form().vendor->provider_code, QStringLiteral("anthropic"));
    QCOMPARE(editor->form().baseUrl, QStringLiteral("https://api.anthropic.com"));
    QCoreApplication::processEvents();
    QVERIFY(!editor->isDirty());
    // OpenRouter's prefix never switches, whatever the URL.
    editor->selectVendor(QStringLiteral("zhipu"));
    QCoreApplication::processEvents();
    editor->typeApiKey(QStringLiteral("sk-or-v1-abc"));
    editor->typeBaseUrl(QStringLiteral("https://api.deepseek.com/v1"));
    QCOMPARE(editor->form().vendor->provider_code, QStringLiteral("zhipu"));
    // A host switches with a plain key.
    editor->typeApiKey(QStringLiteral("sk-plain"));
    QCOMPARE(editor->form().vendor->provider_code, QStringLiteral("deepseek"));
    // The relay never guesses.
    editor->selectVendor(QStringLiteral("__custom__"));
    editor->typeBaseUrl(QStringLiteral("https://open.bigmodel.cn/v4"));
    QCOMPARE(editor->form().vendor->provider_code, QStringLiteral("__custom__"));
    editor->finishCloseForTests();
    QVERIFY(waitUntil([&] { return task->isReady(); }));

    // Edit mode never guesses.
    UserModel m = UserModel::fromJson(pageJson(
        R"({"id":"u1","provider_code":"zhipu","provider_source":"builtin","model_id":"glm-4","display_name":"glm-4"})"));
    editor = openEditor(context, m, task);
    QCOMPARE(editor->form().vendor->provider_code, QStringLiteral("zhipu"));
    QCOMPARE(editor->form().baseUrl, QStringLiteral("https://open.bigmodel.cn/api/paas/v4"));
    editor->typeModelName(QString());
    editor->typeApiKey(QStringLiteral("sk-ant-1234"));
    QCOMPARE(editor->form().vendor->provider_code, QStringLiteral("zhipu"));
    editor->finishCloseForTests();
    QVERIFY(waitUntil([&] { return task->isReady(); }));
}

void ModelPagesTest::editorModelList()
{
    PartnersModelsFixture fx;
    routes::routeModelProviders(fx.backend, Json::array({routes::providerJson(QStringLiteral("deepseek"), QStringLiteral("DeepSeek"),
                                                                              fx.backend.baseUrl() + QStringLiteral("/v1"))}));
    llm_routes::routeModels(fx.backend, llm_routes::modelsPath,
                            FakeReply::json(llm_routes::modelListBody({QStringLiteral("m-c"), QStringLiteral("m-a"),
                                                                       QStringLiteral("qwen-vl-plus"), QStringLiteral("m-a"),
                                                                       QStringLiteral("m-b")})));
    PageHost host;
    auto *context = host.add(new QWidget);
    std::optional<QCoro::Task<>> task;
    ModelEditorDialog *editor = openEditor(context, std::nullopt, task);
    QVERIFY(editor);
    editor->selectVendor(QStringLiteral("deepseek"));
    editor->typeApiKey(QStringLiteral("sk-list-key"));
    runTask(editor->fetchModelList());
    QCOMPARE(editor->listModel()->ids(), (QStringList{QStringLiteral("m-a"), QStringLiteral("m-b"), QStringLiteral("m-c"),
                                                      QStringLiteral("qwen-vl-plus")}));
    QVERIFY(editor->listView());
    QVERIFY(!editor->chooser());
    QCOMPARE(editor->listModel()->index(3).data(ModelIdListModel::visionRole).toBool(), true);
    QCOMPARE(fx.backend.requestsTo(llm_routes::modelsPath).at(0).header("authorization"), QByteArray("Bearer sk-list-key"));

    editor->toggleModelId(QStringLiteral("m-b"));
    editor->toggleModelId(QStringLiteral("m-a"));
    QCOMPARE(editor->form().selectedIds, (QStringList{QStringLiteral("m-b"), QStringLiteral("m-a")}));
    QCOMPARE(editor->form().modelName, QStringLiteral("m-a"));
    QCOMPARE(editor->selectionBadge(), QStringLiteral("已选 2 个（保存时批量添加）"));
    editor->toggleModelId(QStringLiteral("qwen-vl-plus"));
    QCOMPARE(editor->form().modelType, QStringLiteral("vision"));
    QCOMPARE(editor->form().selectedIds.size(), 3);
    editor->setSearchText(QStringLiteral(" M- "));
    QCOMPARE(editor->listFilter()->rowCount(), 3);
    editor->setSearchText(QString());
    // Typing a name drops the selection: no batch.
    editor->typeModelName(QStringLiteral("m-custom"));
    QVERIFY(editor->form().selectedIds.isEmpty());
    QVERIFY(editor->listModel()->selection().isEmpty());
    QVERIFY(editor->selectionBadge().isEmpty());

    // A refused key shows the list's own text under the list.
    llm_routes::routeModels(fx.backend, llm_routes::modelsPath, FakeReply::json(QByteArray("{}"), 401));
    runTask(editor->fetchModelList());
    QCOMPARE(editor->listError(), QStringLiteral("鉴权失败（401）：API Key 无效或无权限"));
    QVERIFY(editor->listModel()->ids().isEmpty());
    editor->finishCloseForTests();
    QVERIFY(waitUntil([&] { return task->isReady(); }));
}

void ModelPagesTest::editorClosedMidSaveWaitsForTheSave()
{
    PartnersModelsFixture fx;
    routeCatalog(fx.backend);
    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("好"))});
    auto hold = std::make_shared<ReplyHold>();
    Json created = userModel(QStringLiteral("new1"), QStringLiteral("relay-m1"), QStringLiteral("openai_compat"), "custom");
    fx.backend.route("POST", routes::userModelsPath, FakeReply::json(json::dumpBytes(created), 201).heldBy(hold));
    PageHost host;
    auto *context = host.add(new QWidget);
    std::optional<QCoro::Task<>> task;
    ModelEditorDialog *editor = openEditor(context, std::nullopt, task);
    QVERIFY(editor);
    QPointer<ModelEditorDialog> alive(editor);
    editor->selectVendor(QStringLiteral("__custom__"));
    editor->typeBaseUrl(fx.backend.baseUrl() + QStringLiteral("/v1"));
    editor->typeApiKey(QStringLiteral("sk-relay-0123456789"));
    editor->typeModelName(QStringLiteral("relay-m1"));
    QCoreApplication::processEvents();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton, {}, editor->saveButton()->rect().center());
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));

    // The close icon and Escape while the create is out: the editor stays, nothing asks.
    DialogRoute *route = DialogRoute::topmost();
    auto *frame = route->findChild<DialogFrame *>();
    QVERIFY(frame && frame->closeButton() && frame->closeButton()->isVisible());
    QVERIFY(!frame->closeButton()->isEnabled());
    QTest::mouseClick(frame->closeButton(), Qt::LeftButton, {}, frame->closeButton()->rect().center());
    editor->setFocus();
    QTest::keyClick(route, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(DialogRoute::topmost(), route);
    QVERIFY(alive);
    QVERIFY(!task->isReady());

    // The save ends: the key is on the device and the editor closes.
    hold->release();
    QVERIFY(waitUntil([&] { return task->isReady(); }));
    QVERIFY(fx.keychain->items.contains(QStringLiteral("local_llm_new1_api_key")));
    QVERIFY(runTaskValue(local_models::readLocalModelIds()).contains(QStringLiteral("new1")));
}

void ModelPagesTest::editorFitsTheDefaultWindow()
{
    PartnersModelsFixture fx;
    routeCatalog(fx.backend);
    PageHost host;
    host.root.resize(1200, 800);
    auto *context = host.add(new QWidget);
    std::optional<QCoro::Task<>> task;
    ModelEditorDialog *editor = openEditor(context, std::nullopt, task);
    QVERIFY(editor);
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QVERIFY(frame);
    auto *scroll = frame->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // Left and right inside the visible body, beside its scroll bar (the body scrolls up and down).
    const auto insideFrame = [scroll](QWidget *w) {
        const int left = w->mapTo(scroll->viewport(), QPoint(0, 0)).x();
        return left >= 0 && left + w->width() <= scroll->viewport()->width();
    };
    for (const QString &vendor : {QStringLiteral("zhipu"), QStringLiteral("__custom__")}) {
        editor->selectVendor(vendor);
        editor->setAdvancedOpen(true);
        QCoreApplication::processEvents();
        saveShot(&host.root, QStringLiteral("model-editor-1200x800-") + vendor.mid(vendor.startsWith(u'_') ? 2 : 0), false);
        auto *key = named<QWidget>(editor, QStringLiteral("editor_api_key"));
        QVERIFY(key);
        auto *keyEdit = key->findChild<QLineEdit *>();
        QVERIFY(keyEdit);
        // The form column holds a whole key field beside the vendor pane.
        QVERIFY2(key->width() >= 400, qPrintable(QString::number(key->width())));
        QVERIFY(keyEdit->width() >= 300);
        QVERIFY(insideFrame(key));
        auto *fetch = named<CorvanaButton>(editor, QStringLiteral("editor_fetch_models"));
        QVERIFY(fetch);
        QVERIFY(fetch->width() >= fetch->sizeHint().width());
        QVERIFY(insideFrame(fetch));
        // No line of the form is cut: one-line texts get their width, wrapped ones their height.
        for (StyledLabel *label : editor->findChildren<StyledLabel *>()) {
            if (!label->isVisibleTo(editor) || label->plainText().isEmpty())
                continue;
            QVERIFY2(insideFrame(label), qPrintable(label->plainText()));
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->plainText()));
            else
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->plainText()));
        }
        for (auto *field : editor->findChildren<FormTextField *>())
            if (field->isVisibleTo(editor))
                QVERIFY2(field->width() >= 400 && insideFrame(field), qPrintable(field->objectName()));
    }
    editor->finishCloseForTests();
    QVERIFY(waitUntil([&] { return task->isReady(); }));
}

void ModelPagesTest::bindingsOnline()
{
    PartnersModelsFixture fx;
    Json off = userModel(QStringLiteral("off"), QStringLiteral("停用"), QStringLiteral("deepseek"));
    off["enabled"] = false;
    Json noTools = userModel(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("deepseek"));
    noTools["supports_tools"] = false;
    routes::routeModels(fx.backend, Json::array({userModel(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("deepseek")),
                                                 off, noTools}));
    routes::routeModelAbilities(fx.backend, Json::array({routes::abilityJson(QStringLiteral("agent_chat"), QStringLiteral("Agent 智能对话"), "tools"),
                                                         routes::abilityJson(QStringLiteral("summary"), QStringLiteral("摘要")),
                                                         routes::abilityJson(QStringLiteral("ocr"), QStringLiteral("识别"), "vision")}));
    routes::routeBindings(fx.backend, pageJson(R"([{"ability_group":"agent_chat","user_model_id":"a","user_model_name":"A"},
                                                   {"ability_group":"ocr","user_model_id":"off"}])"));
    routes::routeBindingSave(fx.backend);
    routes::routeAdvancedBindings(fx.backend, Json::array());
    runTask(local_models::writeSelectedLocalModelId(QStringLiteral("a")));
    PageHost host;
    auto *tab = host.add(new CapabilityBindingsTab);
    QVERIFY(waitUntil([&] { return !tab->isLoading(); }));
    QVERIFY(!tab->isOffline());
    const AbilityGroup &chat = tab->groups().at(0);
    const AbilityGroup &summary = tab->groups().at(1);
    const AbilityGroup &ocr = tab->groups().at(2);
    QCOMPARE(tab->shownValue(chat).value_or(QStringLiteral("none")), QStringLiteral("a"));
    // A group on a switched-off model shows Auto.
    QCOMPARE(tab->shownValue(ocr).value_or(QStringLiteral("none")), QString());
    QVERIFY(!tab->shownValue(summary));
    QCOMPARE(tab->followNote(summary), QStringLiteral("当前跟随 Agent 对话：A"));
    QVERIFY(tab->followNote(ocr).isEmpty());
    QVERIFY(named<QWidget>(tab, QStringLiteral("binding_follow_summary")));
    QVERIFY(named<ToggleSwitch>(tab, QStringLiteral("binding_fallback_agent_chat")));
    QVERIFY(!named<ToggleSwitch>(tab, QStringLiteral("binding_fallback_summary")));
    auto *summaryBox = named<FormDropdown>(tab, QStringLiteral("binding_dropdown_summary"));
    QCOMPARE(summaryBox->shownText(), QStringLiteral("未配置（跟随 Agent 对话）"));
    const auto options = bindingOptionsFor(chat, tab->models());
    QCOMPARE(options.size(), std::size_t(3)); // Auto, A and x: the switched-off one is not offered
    QCOMPARE(options.at(2).label, QStringLiteral("x（不支持）"));
    QVERIFY(!options.at(2).enabled);

    // An option that does not meet "tools": nothing saved.
    runTask(tab->chooseModel(QStringLiteral("agent_chat"), QStringLiteral("x")));
    QVERIFY(host.bannerHas(QStringLiteral("「x（不支持）」不满足该能力组要求（需要模型支持 Function Calling）")));
    QCOMPARE(fx.backend.countTo(routes::bindingsPath), 1); // the load's GET only

    // Auto for "agent_chat" sends null and removes the device's choice.
    runTask(tab->chooseModel(QStringLiteral("agent_chat"), QString()));
    const auto sent = fx.backend.requestsTo(routes::bindingsPath);
    QCOMPARE(sent.at(1).method, QByteArray("PUT"));
    QVERIFY(*json::parse(sent.at(1).body) ==
             pageJson(R"({"bindings":[{"ability_group":"agent_chat","user_model_id":null,"fallback_to_platform":true}]})"));
    QVERIFY(waitUntil([&] { return !fx.keychain->items.contains(QStringLiteral("local_llm_selected_model_id")); }));

    // With "agent_chat" on Auto no group shows the note.
    routes::routeBindings(fx.backend, pageJson(R"([{"ability_group":"agent_chat","user_model_id":null}])"));
    runTask(tab->load());
    QVERIFY(tab->followNote(summary).isEmpty());
}

void ModelPagesTest::bindingsOffline()
{
    PartnersModelsFixture fx;
    routes::routeModels(fx.backend, Json::array(), 503);
    LocalModelConfig stored;
    stored.baseUrl = QStringLiteral("https://api.deepseek.com/v1");
    stored.apiKey = QStringLiteral("sk-local-key-12345");
    stored.model = QStringLiteral("deepseek-chat");
    stored.protocol = QStringLiteral("openai_chat");
    runTask(local_models::save(QStringLiteral("m1"), stored));
    runTask(local_models::writeSelectedLocalModelId(QStringLiteral("m1")));
    PageHost host;
    auto *tab = host.add(new CapabilityBindingsTab);
    QVERIFY(waitUntil([&] { return !tab->isLoading(); }));
    QVERIFY(tab->isOffline());
    QCOMPARE(named<FormDropdown>(tab, QStringLiteral("binding_offline_dropdown"))->shownText(), QStringLiteral("deepseek-chat"));
    // The entry already chosen: nothing happens.
    runTask(tab->chooseOffline(QStringLiteral("m1")));
    QVERIFY(!readPendingModelSelection());
    QVERIFY(!host.bannerHas(QStringLiteral("离线已切换，联网后同步")));
    // Auto: pending "__auto__" and the device's choice removed.
    runTask(tab->chooseOffline(QString()));
    QCOMPARE(readPendingModelSelection().value_or(QString()), QStringLiteral("__auto__"));
    QVERIFY(host.bannerHas(QStringLiteral("离线已切换，联网后同步")));
    QVERIFY(waitUntil([&] { return !fx.keychain->items.contains(QStringLiteral("local_llm_selected_model_id")); }));
    QVERIFY(!tab->localSelectedId());

    // Online again: the load sends the choice and shows it at once.
    routes::routeModels(fx.backend, Json::array({userModel(QStringLiteral("m1"), QStringLiteral("deepseek-chat"), QStringLiteral("deepseek"))}));
    routes::routeModelAbilities(fx.backend, Json::array({routes::abilityJson(QStringLiteral("agent_chat"), QStringLiteral("Agent 智能对话"), "tools")}));
    routes::routeBindings(fx.backend, pageJson(R"([{"ability_group":"agent_chat","user_model_id":"m1","fallback_to_platform":false}])"));
    routes::routeBindingSave(fx.backend);
    routes::routeAdvancedBindings(fx.backend, Json::array());
    runTask(tab->load());
    QVERIFY(!tab->isOffline());
    const auto puts = fx.backend.requestsTo(routes::bindingsPath);
    QCOMPARE(puts.last().method, QByteArray("PUT"));
    QVERIFY(*json::parse(puts.last().body) ==
             pageJson(R"({"bindings":[{"ability_group":"agent_chat","user_model_id":null,"fallback_to_platform":false}]})"));
    QVERIFY(!tab->bindings().at(QStringLiteral("agent_chat")).user_model_id);
    QCOMPARE(tab->shownValue(tab->groups().at(0)).value_or(QStringLiteral("none")), QString());
    QVERIFY(!readPendingModelSelection());
}

void ModelPagesTest::advancedRows_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("fallbackSwitch");
    QTest::addColumn<QByteArray>("saved"); // empty: nothing saved
    QTest::addColumn<QString>("banner");
    QTest::newRow("deleted model, follow the group")
        << QByteArray(R"({"ability_id":"ocr_card","group":"summary","group_name":"摘要","user_model_id":"gone"})") << QString()
        << QStringList{QStringLiteral("跟随组级设置"), QStringLiteral("已删除的模型"), QStringLiteral("视觉"), QStringLiteral("文本")}
        << true << true << QByteArray(R"({"ability_id":"ocr_card","user_model_id":null,"fallback_to_platform":true})") << QString();
    QTest::newRow("switched-off model")
        << QByteArray(R"({"ability_id":"r2","group":"summary","user_model_id":"off","fallback_to_platform":false})") << QStringLiteral("t")
        << QStringList{QStringLiteral("跟随组级设置"), QStringLiteral("已停用的模型"), QStringLiteral("视觉"), QStringLiteral("文本")}
        << true << true << QByteArray(R"({"ability_id":"r2","user_model_id":"t","fallback_to_platform":false})") << QString();
    QTest::newRow("screenshot_ocr refuses a text model")
        << QByteArray(R"({"ability_id":"r3","group":"screenshot_ocr"})") << QStringLiteral("t")
        << QStringList{QStringLiteral("跟随组级设置"), QStringLiteral("视觉"), QStringLiteral("文本（不兼容）")} << false << false
        << QByteArray() << QStringLiteral("「文本」不满足该能力要求（需要图片输入）");
    QTest::newRow("agent_chat refuses a model without tools")
        << QByteArray(R"({"ability_id":"r4","group":"agent_chat"})") << QStringLiteral("v")
        << QStringList{QStringLiteral("跟随组级设置"), QStringLiteral("视觉（不兼容）"), QStringLiteral("文本")} << false << false
        << QByteArray() << QStringLiteral("「视觉」不满足该能力要求（需要 Function Calling）");
    QTest::newRow("another group accepts all")
        << QByteArray(R"({"ability_id":"r5","group":"summary"})") << QStringLiteral("v")
        << QStringList{QStringLiteral("跟随组级设置"), QStringLiteral("视觉"), QStringLiteral("文本")} << false << false
        << QByteArray(R"({"ability_id":"r5","user_model_id":"v","fallback_to_platform":true})") << QString();
}

void ModelPagesTest::advancedRows()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, choice);
    QFETCH(QStringList, labels);
    QFETCH(bool, stale);
    QFETCH(bool, fallbackSwitch);
    QFETCH(QByteArray, saved);
    QFETCH(QString, banner);
    PartnersModelsFixture fx;
    Json rowJson = *json::parse(row);
    routes::routeAdvancedBindings(fx.backend, Json::array({rowJson}));
    std::vector<UserModel> models;
    models.push_back(UserModel::fromJson(pageJson(R"({"id":"v","display_name":"视觉","supports_vision":true,"supports_tools":false})")));
    models.push_back(UserModel::fromJson(pageJson(R"({"id":"t","display_name":"文本"})")));
    models.push_back(UserModel::fromJson(pageJson(R"({"id":"off","display_name":"停用","enabled":false})")));
    PageHost host;
    auto *section = host.add(new AdvancedBindingsSection(models));
    QVERIFY(!section->isExpanded());
    QVERIFY(section->badgeText().isEmpty());
    section->toggle();
    QVERIFY(waitUntil([&] { return section->rows().has_value(); }));
    const AdvancedModelBinding r = section->rows()->items.at(0);
    QStringList shown;
    for (const QVariant &v : section->optionValues(r))
        shown << section->optionLabel(r, v.toString());
    QCOMPARE(shown, labels);
    QCOMPARE(named<QWidget>(section, QStringLiteral("advanced_stale_") + r.ability_id) != nullptr, stale);
    QCOMPARE(named<ToggleSwitch>(section, QStringLiteral("advanced_fallback_") + r.ability_id) != nullptr, fallbackSwitch);
    QCOMPARE(section->badgeText(), r.user_model_id ? QStringLiteral("已配置 1 项") : QString());
    if (stale) {
        auto *note = named<StyledLabel>(section, QStringLiteral("advanced_stale_") + r.ability_id);
        QCOMPARE(note->currentStyle().color, AppPalette::light().warning);
        auto *box = named<FormDropdown>(section, QStringLiteral("advanced_dropdown_") + r.ability_id);
        QVERIFY(box->shownText() == QStringLiteral("已删除的模型") || box->shownText() == QStringLiteral("已停用的模型"));
    }
    runTask(section->choose(r.ability_id, choice));
    const auto puts = [&] {
        QList<RecordedRequest> out;
        for (const RecordedRequest &q : fx.backend.requestsTo(routes::advancedPath))
            if (q.method == "PUT")
                out << q;
        return out;
    }();
    if (saved.isEmpty()) {
        QVERIFY(puts.isEmpty());
        QVERIFY2(host.bannerHas(banner), qPrintable(host.banners().join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(puts.size(), 1);
        Json expected = Json::object();
        expected["bindings"] = Json::array({*json::parse(saved)});
        QVERIFY(*json::parse(puts.at(0).body) == expected);
        QVERIFY(!section->savingId());
    }
}

void ModelPagesTest::advancedLoadFailure()
{
    PartnersModelsFixture fx;
    routes::routeAdvancedBindings(fx.backend, Json::array(), 500);
    PageHost host;
    auto *section = host.add(new AdvancedBindingsSection({}));
    section->toggle();
    QVERIFY(waitUntil([&] { return !section->isLoading() && named<QWidget>(section, QStringLiteral("advanced_load_failed")); }));
    QVERIFY(!section->rows());
    routes::routeAdvancedBindings(fx.backend, Json::array({routes::advancedJson(QStringLiteral("a1"), QStringLiteral("summary"), Json("m"))}));
    named<CorvanaButton>(section, QStringLiteral("advanced_retry"))->activate();
    QVERIFY(waitUntil([&] { return section->rows().has_value(); }));
    QCOMPARE(section->badgeText(), QStringLiteral("已配置 1 项"));
    // Collapsing and expanding again reuses the rows.
    const int gets = fx.backend.countTo(routes::advancedPath);
    section->toggle();
    section->toggle();
    QCOMPARE(fx.backend.countTo(routes::advancedPath), gets);
}

void ModelPagesTest::pictures()
{
    for (const bool dark : {false, true}) {
        const AppPalette &pal = dark ? AppPalette::dark() : AppPalette::light();
        PartnersModelsFixture fx;
        routeCatalog(fx.backend);
        Json noTools = userModel(QStringLiteral("a"), QStringLiteral("deepseek-chat"), QStringLiteral("deepseek"));
        noTools["supports_tools"] = false;
        noTools["last_test_status"] = "ok";
        Json failed = userModel(QStringLiteral("b"), QStringLiteral("glm-4-plus"), QStringLiteral("zhipu"));
        failed["last_test_status"] = "failed";
        failed["last_test_error"] = "[HTTP 401] invalid api key";
        Json custom = userModel(QStringLiteral("c"), QStringLiteral("relay-gpt"), QStringLiteral("openai_compat"), "custom");
        routes::routeModels(fx.backend, Json::array({noTools, failed, custom}));
        {
            PageHost host(dark);
            auto *page = host.add(new PageFrame(QStringLiteral("模型设置"), new ModelSettingsPage, true));
            auto *body = page->findChild<ModelSettingsPage *>();
            QVERIFY(waitUntil([&] { return !body->isLoading(); }));
            QVERIFY(body->addButton()->isVisible() && body->addButton()->isEnabled());
            QCOMPARE(named<StyledLabel>(body, QStringLiteral("model_no_tools"))->currentStyle().color, pal.danger);
            saveShot(&host.root, QStringLiteral("model-settings"), dark);

            // The editor adding, with the chooser.
            std::optional<QCoro::Task<>> task;
            ModelEditorDialog *editor = openEditor(body, std::nullopt, task);
            QVERIFY(editor);
            editor->selectVendor(QStringLiteral("zhipu"));
            editor->pickRecommended(recommendedModelsFor(QStringLiteral("zhipu")).at(0));
            QCoreApplication::processEvents();
            QVERIFY(editor->chooser()->isVisible());
            QVERIFY(editor->saveButton()->isEnabled());
            saveShot(&host.root, QStringLiteral("model-editor-recommended"), dark);
            // The fetched list with a selection.
            llm_routes::routeModels(fx.backend, QStringLiteral("/v4/models"),
                                    FakeReply::json(llm_routes::modelListBody({QStringLiteral("glm-4-plus"), QStringLiteral("glm-4v"),
                                                                               QStringLiteral("glm-5.3"), QStringLiteral("glm-5.3-flash")})));
            editor->typeBaseUrl(fx.backend.baseUrl() + QStringLiteral("/v4"));
            editor->typeApiKey(QStringLiteral("sk-shot-key"));
            runTask(editor->fetchModelList());
            editor->toggleModelId(QStringLiteral("glm-4v"));
            editor->toggleModelId(QStringLiteral("glm-5.3"));
            QCoreApplication::processEvents();
            QVERIFY(editor->listView()->isVisible());
            QCOMPARE(named<StatusBadge>(editor, QStringLiteral("editor_selection_badge"))->label(),
                     QStringLiteral("已选 2 个（保存时批量添加）"));
            saveShot(&host.root, QStringLiteral("model-editor-list"), dark);
            editor->finishCloseForTests();
            QVERIFY(waitUntil([&] { return task->isReady(); }));

            // Editing a model whose vendor left the catalogue.
            UserModel gone = UserModel::fromJson(pageJson(
                R"({"id":"u1","provider_code":"qianfan","provider_source":"builtin","model_id":"ernie-4","display_name":"ernie-4"})"));
            editor = openEditor(body, gone, task);
            QVERIFY(editor->noticeLabel()->isVisible());
            QCOMPARE(editor->noticeLabel()->currentStyle().color, pal.warning);
            saveShot(&host.root, QStringLiteral("model-editor-notice"), dark);
            editor->finishCloseForTests();
            QVERIFY(waitUntil([&] { return task->isReady(); }));

            // Bindings online: the follow note and the fallback switch, the advanced section with a stale row.
            routes::routeModelAbilities(fx.backend, Json::array({routes::abilityJson(QStringLiteral("agent_chat"), QStringLiteral("Agent 智能对话"), "tools"),
                                                                 routes::abilityJson(QStringLiteral("summary"), QStringLiteral("摘要与报告"))}));
            routes::routeBindings(fx.backend, pageJson(R"([{"ability_group":"agent_chat","user_model_id":"c","user_model_name":"relay-gpt"}])"));
            routes::routeAdvancedBindings(fx.backend, Json::array({routes::advancedJson(QStringLiteral("ocr_card"), QStringLiteral("summary"), Json("gone")),
                                                                   routes::advancedJson(QStringLiteral("daily"), QStringLiteral("summary"), Json())}));
            body->selectTab(1);
            QVERIFY(waitUntil([&] { return body->bindingsTab() && !body->bindingsTab()->isLoading(); }));
            CapabilityBindingsTab *tab = body->bindingsTab();
            QVERIFY(named<StyledLabel>(tab, QStringLiteral("binding_follow_summary")));
            QVERIFY(named<ToggleSwitch>(tab, QStringLiteral("binding_fallback_agent_chat"))->isEnabled());
            saveShot(&host.root, QStringLiteral("model-bindings"), dark);
            tab->advanced()->toggle();
            QVERIFY(waitUntil([&] { return tab->advanced()->rows().has_value(); }));
            QCoreApplication::processEvents();
            auto *stale = named<StyledLabel>(tab, QStringLiteral("advanced_stale_ocr_card"));
            QVERIFY(stale);
            QCOMPARE(stale->currentStyle().color, pal.warning);
            if (auto *scroll = tab->findChild<QScrollArea *>())
                scroll->ensureWidgetVisible(stale);
            saveShot(&host.root, QStringLiteral("model-bindings-advanced"), dark);
        }
        {
            // Empty tab 0.
            routes::routeModels(fx.backend, Json::array());
            PageHost host(dark);
            auto *body = host.add(new ModelSettingsPage);
            QVERIFY(waitUntil([&] { return !body->isLoading(); }));
            QVERIFY(visibleLabel(body, QStringLiteral("还没有自定义模型")) || body->findChild<EmptyState *>());
            saveShot(&host.root, QStringLiteral("model-settings-empty"), dark);
        }
        {
            // Offline: tab 0 and the bindings tab.
            routes::routeModels(fx.backend, Json::array(), 503);
            LocalModelConfig stored;
            stored.baseUrl = QStringLiteral("https://api.deepseek.com/v1");
            stored.apiKey = QStringLiteral("sk-local-key-12345");
            stored.model = QStringLiteral("deepseek-chat");
            stored.protocol = QStringLiteral("openai_chat");
            stored.supportsVision = true;
            runTask(local_models::save(QStringLiteral("m1"), stored));
            PageHost host(dark);
            auto *body = host.add(new ModelSettingsPage);
            QVERIFY(waitUntil([&] { return !body->isLoading(); }));
            QVERIFY(body->isOffline());
            QVERIFY(!body->addButton()->isEnabled());
            saveShot(&host.root, QStringLiteral("model-settings-offline"), dark);
            body->selectTab(1);
            QVERIFY(waitUntil([&] { return body->bindingsTab() && body->bindingsTab()->isOffline(); }));
            saveShot(&host.root, QStringLiteral("model-bindings-offline"), dark);
        }
    }
}
