/*
 * Shows the user's models as fetched from the cloud, or the ones stored on this device when that
 * fetch fails, beside a second tab for capability bindings. load() writes the state fields and
 * rebuild() turns them into one view, so a change of state shows only after rebuild() has run. The
 * card buttons start coroutines that test, switch, edit or delete a model and, once done, load
 * again instead of patching the list. The page can be destroyed during any wait, so its coroutines
 * hold a QPointer to it and check that before they touch members or show a toast.
 */
#include "app/agent/models/model_settings_page.h"

#include "app/agent/models/capability_bindings_tab.h"
#include "app/agent/models/local_model_store.h"
#include "app/agent/models/model_catalog.h"
#include "app/agent/models/model_widgets.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString pageTag = QStringLiteral("ModelSettings");

// The colour role is passed as a pointer to a palette member, not as a colour, so the style
// function reads it from whichever palette it is given.
StyledLabel *pageText(const QString &text, int size, int weight, QColor AppPalette::*role, QWidget *parent = nullptr)
{
    auto *label = new StyledLabel(text, [size, weight, role](const AppPalette &pal) {
        return textStyle(size, weight, pal.*role);
    }, parent);
    label->setWordWrap(true);
    return label;
}

// A text without a scheme, such as "myhost/v1", parses as a path with no host, and is then shown
// whole instead of as an empty line.
QString hostOf(const QString &baseUrl)
{
    const QString host = QUrl(baseUrl).host();
    return host.isEmpty() ? baseUrl : host;
}

} // namespace

// Only the masked form of the key goes into an entry, so the page's offline state holds no full
// key. A failed read throws through to load(), which catches it.
QCoro::Task<std::vector<LocalModelEntry>> readLocalModelEntries()
{
    const std::vector<local_models::StoredModel> stored = co_await local_models::listLocalModels();
    std::vector<LocalModelEntry> out;
    for (const local_models::StoredModel &s : stored) {
        LocalModelEntry e;
        e.id = s.id;
        e.model = s.config.model;
        e.protocol = s.config.protocol;
        e.baseUrl = s.config.baseUrl;
        e.supportsVision = s.config.supportsVision;
        e.maskedKey = maskApiKey(s.config.apiKey);
        out.push_back(std::move(e));
    }
    co_return out;
}

// Groups appear in the order their first model does, and models keep their order within a group.
// Custom models share one key whatever their provider_code: a model of vendor A, a custom one,
// then another of A give A with two models and custom with one. The group's name and builtin flag
// come from its first model.
std::vector<ModelGroup> groupUserModels(const std::vector<UserModel> &models,
                                        const QHash<QString, QString> &providerNames)
{
    std::vector<ModelGroup> groups;
    for (const UserModel &m : models) {
        const bool custom = m.provider_source == QLatin1String("custom");
        const QString key = custom ? QString::fromLatin1(customProviderCode) : m.provider_code;
        auto it = std::find_if(groups.begin(), groups.end(), [&key](const ModelGroup &g) { return g.key == key; });
        if (it == groups.end()) {
            ModelGroup g;
            g.key = key;
            g.builtin = m.provider_source == QLatin1String("builtin");
            // A builtin provider that is absent from the names, as when the catalog could not be
            // fetched, is shown by its code.
            g.name = g.builtin ? providerNames.value(key, key) : QStringLiteral("自定义 / 中转");
            groups.push_back(std::move(g));
            // push_back may move the vector's storage and leave `it` dangling, so it is pointed at
            // the new last group before use.
            it = std::prev(groups.end());
        }
        it->models.push_back(m);
    }
    return groups;
}

ModelSettingsPage::ModelSettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("model_settings_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    column->addWidget(pageText(QStringLiteral("接入自有模型 Key（BYOK）：桌面端本机直连 0 积分；企业端云端转发。"), 13, 400,
                               &AppPalette::textSecondary));
    m_tabs = new SegmentedTabs({QStringLiteral("我的模型"), QStringLiteral("能力绑定")}, 0,
                               [this](int index) { selectTab(index); });
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    // Pages are added in the order of the tabs, because selectTab() uses the tab index as the page
    // index.
    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);

    m_myModels = new QWidget;
    auto *mine = new QVBoxLayout(m_myModels);
    mine->setContentsMargins(0, 0, 0, 0);
    mine->setSpacing(12);
    // The task runs as soon as it is called and goes on after the local handle is gone, so the
    // click handler returns without waiting for the editor.
    m_add = new CorvanaButton(QStringLiteral("添加模型"), [this] { auto opening = openEditor(std::nullopt); },
                              CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_add->setObjectName(QStringLiteral("model_add_button"));
    m_add->setIcon(glyphIcon(Glyph::add));
    auto *addRow = new QHBoxLayout;
    addRow->addStretch(1);
    addRow->addWidget(m_add);
    mine->addLayout(addRow);
    QScrollArea *scroll = verticalScrollArea();
    auto *body = new QWidget;
    m_myModelsBody = new QVBoxLayout(body);
    m_myModelsBody->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    mine->addWidget(scroll, 1);
    m_stack->addWidget(m_myModels);

    m_bindingsHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_bindingsHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_bindingsHolder);

    // These calls come last: rebuild() uses m_add and m_myModelsBody, and load() calls rebuild()
    // before its first wait.
    rebuild();
    auto loading = load();
}

ModelSettingsPage::~ModelSettingsPage() = default;

CapabilityBindingsTab *ModelSettingsPage::bindingsTab() const
{
    return m_bindings;
}

// The bindings tab is built anew on each visit and dropped on leaving, so it carries nothing over
// from the previous visit. Selecting index 1 again while it is open replaces it too.
void ModelSettingsPage::selectTab(int index)
{
    m_tab = index;
    m_tabs->setSelectedIndex(index);
    if (m_bindings) {
        m_bindings->deleteLater();
        // deleteLater() leaves the old tab alive until the event loop runs, so the pointer is
        // cleared now to keep bindingsTab() from handing out a widget about to go.
        m_bindings = nullptr;
    }
    if (index == 1) {
        m_bindings = new CapabilityBindingsTab;
        m_bindingsHolder->layout()->addWidget(m_bindings);
    }
    m_stack->setCurrentIndex(index);
}

// Tries the cloud first and the device second. Loads may overlap, since any button can start one;
// each takes a new generation number and gives up after a wait if a later one has started. With
// loads 1 and 2 running, load 1 finds m_generation at 2 and leaves the state to load 2, whichever
// answer arrives first.
QCoro::Task<> ModelSettingsPage::load()
{
    QPointer<ModelSettingsPage> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    rebuild();
    bool fallback = false;
    try {
        // Both calls are made before either is awaited, so the catalog request need not wait for
        // the models to arrive.
        auto modelsCall = fetchUserModels();
        auto catalogCall = fetchModelProviderCatalog();
        const std::optional<std::vector<UserModel>> models = co_await modelsCall;
        const std::optional<ModelProviderCatalog> catalog = co_await catalogCall;
        // self is tested first because reading m_generation goes through the page, which may be
        // gone by now.
        if (!self || generation != m_generation)
            co_return;
        // No value means the fetch failed and leads to the device's models; an empty vector is a
        // good answer and leads to the empty view. A catalog without a value is tolerated, as it
        // only supplies names.
        if (!models) {
            fallback = true;
        } else {
            m_loading = false;
            m_offline = false;
            m_models = *models;
            m_providerNames.clear();
            if (catalog)
                for (const ModelProvider &p : catalog->builtin)
                    m_providerNames.insert(p.provider_code, p.name);
        }
    } catch (...) {
        Logger::error(QStringLiteral("加载用户模型失败"), pageTag, describeException(std::current_exception()));
        // co_await is not allowed inside a catch handler, so the failure is only flagged here and
        // the device is read after the try block.
        fallback = true;
    }
    if (!fallback) {
        if (self)
            rebuild();
        co_return;
    }
    std::vector<LocalModelEntry> local;
    try {
        local = co_await readLocalModelEntries();
    } catch (...) {
        // A failed read leaves `local` empty, so it ends in the same error view as a device with
        // no models.
        Logger::error(QStringLiteral("读取本机模型配置失败"), pageTag, describeException(std::current_exception()));
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    // Offline mode needs something to show: two stored models give the banner and two cards, none
    // gives the error view with its retry.
    m_offline = !local.empty();
    m_local = std::move(local);
    if (m_offline)
        m_error.reset();
    else
        m_error = QStringLiteral("加载失败，请重试");
    rebuild();
}

// The id is taken by value because rebuild() discards the card whose button handler holds the
// caller's copy. Three failures are told apart: a ModelApiError shows its own message, no result
// is reported as a network problem, and a result that is not ok shows the vendor test's error.
QCoro::Task<> ModelSettingsPage::testModel(QString id)
{
    QPointer<ModelSettingsPage> self(this);
    m_testingId = id;
    rebuild();
    std::optional<ModelTestResult> result;
    try {
        result = co_await testUserModel(id);
    } catch (const ModelApiError &error) {
        if (self) {
            m_testingId.reset();
            rebuild();
            showWarningToast(this, error.message());
        }
        co_return;
    }
    if (!self)
        co_return;
    // Cleared before rebuild(), since buildModelCard() compares this id to decide which card is
    // loading and has its buttons disabled.
    m_testingId.reset();
    rebuild();
    if (!result) {
        showErrorToast(this, QStringLiteral("测试请求失败，请检查网络"));
        co_return;
    }
    if (result->ok)
        showSuccessToast(this, QStringLiteral("连接成功（") + QString::number(result->latency_ms) + QStringLiteral("ms）"));
    else
        showErrorToast(this, QStringLiteral("连接失败：") + result->error.value_or(QStringLiteral("未知错误")));
    // The badge and error text on the card come from the fetched model, so the list is read again
    // after a failed test as well as a passed one.
    co_await load();
}

QCoro::Task<> ModelSettingsPage::setModelEnabled(QString id, bool enabled)
{
    QPointer<ModelSettingsPage> self(this);
    UserModelUpdate update;
    update.id = id;
    update.enabled = enabled;
    try {
        co_await updateUserModel(update);
    } catch (const ModelApiError &error) {
        if (self)
            showErrorToast(this, error.message());
    }
    // The reload also follows a ModelApiError, so the switch is drawn again from the fetched value
    // and not from what was clicked.
    if (self)
        co_await load();
}

// The cloud copy goes first and the device's entry only after that succeeds, so a failed deletion
// leaves the model usable from this device.
QCoro::Task<> ModelSettingsPage::deleteModel(UserModel model)
{
    QPointer<ModelSettingsPage> self(this);
    const bool confirmed = co_await showDiscardChangesDialog(
        this, QStringLiteral("取消"), QStringLiteral("删除"),
        QStringLiteral("确定删除「") + model.display_name + QStringLiteral("」吗？\n删除后相关绑定将回到 Auto（平台路由）。"), true,
        QStringLiteral("删除自定义模型"));
    if (!confirmed || !self)
        co_return;
    const bool deleted = co_await deleteUserModel(model.id);
    if (!deleted) {
        if (self)
            showErrorToast(this, QStringLiteral("删除失败，请重试"));
        co_return;
    }
    // The cloud copy is gone: the device's key goes too, whether or not the page is still open.
    try {
        co_await local_models::remove(model.id);
    } catch (...) {
        // A leftover local entry is only logged: the cloud deletion can't be taken back, so the
        // user is still told that the model was deleted.
        Logger::warning(QStringLiteral("本地模型条目清理失败: ") + describeException(std::current_exception()), pageTag);
    }
    if (!self)
        co_return;
    showSuccessToast(this, QStringLiteral("已删除"));
    co_await load();
}

// Without a model the editor opens to add one, otherwise to edit the given one. The list is loaded
// again however the dialog was closed.
QCoro::Task<> ModelSettingsPage::openEditor(std::optional<UserModel> model)
{
    QPointer<ModelSettingsPage> self(this);
    co_await showModelEditor(this, std::move(model));
    if (self)
        co_await load();
}

// Swaps the content for the view that fits the state. The order of the tests matters: loading wins
// over an error, an error over offline, and the empty view is reached only when the cloud list was
// read.
void ModelSettingsPage::rebuild()
{
    // Nothing to add to while the list could not be read.
    m_add->setEnabled(!m_loading && !m_offline && !m_error);
    // A reload keeps the last list on screen; only the first load shows the ring.
    if (m_loading && m_shownOnce && m_content)
        return;
    // rebuild() can be running inside a click on a button of the old content, such as test or
    // retry, so that content must outlive the call. Hiding it keeps it from showing beside the new
    // view until it is deleted.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    QWidget *content = nullptr;
    if (m_loading) {
        content = centredBusyView(nullptr);
    } else if (m_error) {
        content = new RetryErrorView(*m_error, [this] { auto loading = load(); });
    } else if (m_offline) {
        content = buildOffline();
    } else if (m_models.empty()) {
        content = new EmptyState(glyphIcon(Glyph::chip), QStringLiteral("还没有自定义模型"),
                                 QStringLiteral("点击右上角「添加模型」，选择厂商或自定义，保存后即可直连使用。"));
    } else {
        content = buildGroupedList();
    }
    m_content = content;
    // Stays false while the ring is shown and turns true with the first real view, which the early
    // return above then keeps during later loads.
    m_shownOnce = !m_loading;
    m_myModelsBody->addWidget(content);
    content->show();
}

QWidget *ModelSettingsPage::buildGroupedList()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const ModelGroup &group : groupUserModels(m_models, m_providerNames)) {
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(new ProviderAvatarMark(group.key, group.name, 24));
        header->addWidget(pageText(group.name, 15, 600, &AppPalette::textPrimary));
        header->addWidget(pageText(QString::number(group.models.size()) + QStringLiteral(" 个"), 12, 400,
                                   &AppPalette::textTertiary));
        header->addStretch(1);
        column->addLayout(header);
        for (const UserModel &m : group.models)
            column->addWidget(buildModelCard(m));
    }
    // The stretch takes the spare height, so a short list stays at the top instead of spreading
    // out.
    column->addStretch(1);
    return list;
}

// Builds a card from one state of the model; it is not updated afterwards but replaced by the next
// rebuild().
QWidget *ModelSettingsPage::buildModelCard(const UserModel &model)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new GlyphMark(Glyph::chip, 18, [](const AppPalette &pal) { return pal.accent; }));
    StyledLabel *name = pageText(model.display_name, 14, 600, &AppPalette::textPrimary);
    // pageText() turns wrapping on, so it is turned off again here to hold a long name to one line
    // beside the badge and switch.
    name->setWordWrap(false);
    name->setMaxLines(1);
    top->addWidget(name, 1);
    // Any other status gets no badge.
    if (model.last_test_status == QLatin1String("ok"))
        top->addWidget(new StatusBadge(QStringLiteral("连接正常"), CorvanaBadgeType::success));
    else if (model.last_test_status == QLatin1String("failed"))
        top->addWidget(new StatusBadge(QStringLiteral("连接失败"), CorvanaBadgeType::error));
    // The handlers capture copies: `model` refers into the temporary groups of buildGroupedList(),
    // which are gone by the time a button is clicked.
    const QString id = model.id;
    auto *toggle = new ToggleSwitch(model.enabled, [this, id](bool on) { auto switching = setModelEnabled(id, on); });
    toggle->setObjectName(QStringLiteral("model_enabled_") + id);
    top->addWidget(toggle);
    column->addLayout(top);
    StyledLabel *line = pageText(model.model_id + QStringLiteral(" · ") + model.provider_code + QStringLiteral(" · Key: ") +
                                     model.api_key_masked,
                                 12, 400, &AppPalette::textSecondary);
    line->setMaxLines(2);
    column->addWidget(line);
    if (!model.supports_tools) {
        StyledLabel *noTools = pageText(
            QStringLiteral("未开启 Function Calling，无法用于 Agent 对话（可在「编辑 → 高级设置」中开启）"), 12, 400,
            &AppPalette::danger);
        noTools->setObjectName(QStringLiteral("model_no_tools"));
        column->addWidget(noTools);
    }
    // value_or() makes a missing error count as empty, so the dereference below is reached only
    // when there is a value.
    if (model.last_test_status == QLatin1String("failed") && !model.last_test_error.value_or(QString()).isEmpty()) {
        StyledLabel *failure = pageText(*model.last_test_error, 12, 400, &AppPalette::danger);
        failure->setObjectName(QStringLiteral("model_test_error"));
        failure->setMaxLines(4);
        column->addWidget(failure);
    }
    // An empty m_testingId equals no id, so with no test running every card has its buttons
    // enabled. During a test only the matching card's three buttons are disabled; its switch is
    // not.
    const bool testing = m_testingId == id;
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto *test = new CorvanaButton(QStringLiteral("测试连接"), [this, id] { auto testing = testModel(id); },
                                   CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    test->setObjectName(QStringLiteral("model_test_") + id);
    test->setLoading(testing);
    const UserModel copy = model;
    auto *edit = new CorvanaButton(QStringLiteral("编辑"), [this, copy] { auto opening = openEditor(copy); },
                                   CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
    edit->setObjectName(QStringLiteral("model_edit_") + id);
    auto *remove = new CorvanaButton(QStringLiteral("删除"), [this, copy] { auto deleting = deleteModel(copy); },
                                     CorvanaButtonVariant::danger, CorvanaButtonSize::small);
    remove->setObjectName(QStringLiteral("model_delete_") + id);
    for (CorvanaButton *b : {test, edit, remove})
        b->setEnabled(!testing);
    actions->addWidget(test);
    actions->addWidget(edit);
    actions->addStretch(1);
    actions->addWidget(remove);
    column->addLayout(actions);
    auto *card = new CorvanaCard(body);
    card->setObjectName(QStringLiteral("model_card_") + id);
    return card;
}

// The cards here carry no buttons or switch, as those actions go through the cloud; retry runs
// load(), which returns to the full list once the cloud answers.
QWidget *ModelSettingsPage::buildOffline()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *banner = new QWidget;
    banner->setObjectName(QStringLiteral("model_offline_banner"));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->addWidget(new TintedNote(
                             Glyph::cloudOff,
                             QStringLiteral("云端不可达，当前显示本机已配置的模型。本机直连不受影响；新增、编辑、删除与测试连接需联网后操作。"),
                             &AppPalette::warning),
                         1);
    auto *retry = new CorvanaButton(QStringLiteral("重试"), [this] { auto loading = load(); },
                                    CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    retry->setObjectName(QStringLiteral("model_offline_retry"));
    bannerRow->addWidget(retry);
    column->addWidget(banner);
    // m_local has at least one entry here, because load() sets m_offline only when the device read
    // returned some.
    for (const LocalModelEntry &e : m_local) {
        auto *body = new QWidget;
        auto *card = new QVBoxLayout(body);
        card->setContentsMargins(0, 0, 0, 0);
        card->setSpacing(4);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(new GlyphMark(Glyph::chip, 18, [](const AppPalette &pal) { return pal.accent; }));
        StyledLabel *name = pageText(e.model, 14, 600, &AppPalette::textPrimary);
        name->setWordWrap(false);
        name->setMaxLines(1);
        top->addWidget(name, 1);
        if (e.supportsVision)
            top->addWidget(new StatusBadge(QStringLiteral("支持视觉"), CorvanaBadgeType::info));
        card->addLayout(top);
        card->addWidget(pageText(e.protocol + QStringLiteral(" · ") + hostOf(e.baseUrl), 12, 400, &AppPalette::textSecondary));
        card->addWidget(pageText(QStringLiteral("Key: ") + e.maskedKey, 12, 400, &AppPalette::textSecondary));
        auto *frame = new CorvanaCard(body);
        frame->setObjectName(QStringLiteral("local_model_card_") + e.id);
        column->addWidget(frame);
    }
    column->addStretch(1);
    return view;
}

} // namespace corvana

#include "moc_model_settings_page.cpp"
