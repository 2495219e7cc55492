/*
 * Shows which model the agent chat uses and lets the user switch it from a menu. load() fetches
 * models and bindings and falls back to a choice mirrored on the device when that fails. select()
 * saves a new choice to the backend or, while offline, records it as pending for a later load() to
 * sync. Both change the same few members and call refresh(), which renews what is drawn or
 * measured from them. The widget can be destroyed or a newer load can start while a coroutine
 * waits, so they check again after waiting.
 */
#include "app/agent/models/agent_model_selector.h"

#include "app/agent/models/local_model_store.h"
#include "app/agent/partners/autonomy_widgets.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/core/revision_notifier.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace corvana {

namespace {

const QString tag = QStringLiteral("AgentModelSelector");
// These two menu values stand beside model ids; choose() tests for them before it takes a value as
// an id.
const QString autoValue = QStringLiteral("__auto__");
const QString manageValue = QStringLiteral("__manage__");
constexpr int textCap = 120;

QFont buttonFont()
{
    return textStyle(13, QFont::Medium, {}).font;
}

// A failure is only logged, so that writing the mirror cannot disturb the selection itself. The id
// is taken by value because the coroutine outlives its caller.
QCoro::Task<> mirror(std::optional<QString> id)
{
    try {
        co_await local_models::setSelectedLocalModel(std::move(id));
    } catch (...) {
        Logger::warning(QStringLiteral("本地模型选择镜像写入失败: ") + describeException(std::current_exception()), tag);
    }
}

} // namespace

void mirrorLocalSelection(std::optional<QString> userModelId)
{
    // The task is dropped but keeps running; it refers to no widget, so the selector may be
    // destroyed meanwhile.
    auto running = mirror(std::move(userModelId));
}

AgentModelSelector::AgentModelSelector(bool enabled, QWidget *parent)
    : Clickable({}, parent)
    , m_enabled(enabled)
{
    setObjectName(QStringLiteral("agent_model_selector"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_badge = new LocalModeBadge(this);
    m_ring = new BusyRing(12, this);
    m_ring->hide();
    setAction([this] { openMenu(); });
    // Gives the button its text and geometry before the lists arrive.
    refresh();
    // The agent page is built before the entered space's mode is applied.
    connect(&modeChanged(), &RevisionNotifier::changed, this, [this] { refresh(); });
    // The lists are the space's: asked for once its tenant is in the session.
    whenSpaceApplied(this, [this] { auto loading = load(); });
}

AgentModelSelector::~AgentModelSelector() = default;

void AgentModelSelector::setComposerEnabled(bool enabled)
{
    m_enabled = enabled;
    refresh();
}

// Null for Auto and for an id that is not in the list, as happens offline, where the list is
// empty. The pointer goes into m_models and must not be kept across a load().
const UserModel *AgentModelSelector::selectedModel() const
{
    if (!m_selectedId)
        return nullptr;
    for (const UserModel &m : m_models)
        if (m.id == *m_selectedId)
            return &m;
    return nullptr;
}

QString AgentModelSelector::text() const
{
    if (const UserModel *m = selectedModel())
        return m->display_name;
    // Offline there is no list to take a name from, only the id.
    if (m_offline && m_selectedId)
        return QStringLiteral("本地模型（离线）");
    return QStringLiteral("Auto");
}

QString AgentModelSelector::tip() const
{
    QString tip;
    if (const UserModel *m = selectedModel())
        tip = QStringLiteral("模型：") + m->display_name + QStringLiteral("（不消耗积分）");
    else if (m_offline && m_selectedId)
        tip = QStringLiteral("本地模型直连（离线中；连接云端后恢复平台模型路由）");
    else
        tip = QStringLiteral("模型（Auto 为自动路由，使用平台模型，扣积分）");
    if (isLocalDataMode())
        tip = QStringLiteral("本地模式（对话由本机处理）") + QStringLiteral(" · ") + tip;
    return tip;
}

QList<MenuEntry> AgentModelSelector::menuEntries() const
{
    QList<MenuEntry> entries;
    MenuEntry autoEntry;
    autoEntry.value = autoValue;
    autoEntry.label = QStringLiteral("⚡ Auto（平台路由）");
    autoEntry.ticked = !m_selectedId;
    entries << autoEntry;
    for (const UserModel &m : m_models) {
        MenuEntry entry;
        entry.value = m.id;
        entry.label = m.display_name + QStringLiteral("（不消耗积分）");
        // Without a selection this is false for each model, and Auto carries the tick instead.
        entry.ticked = m_selectedId == m.id;
        entries << entry;
    }
    MenuEntry manage;
    manage.value = manageValue;
    manage.label = QStringLiteral("管理模型…");
    entries << manage;
    return entries;
}

// The entries are built from what is known now, so the menu opens without waiting for the network.
void AgentModelSelector::openMenu()
{
    if (!isActive())
        return;
    QPointer<AgentModelSelector> self(this);
    showAnchoredMenu(this, menuEntries(), [self](const QVariant &value) {
        if (self) {
            auto choosing = self->choose(value.toString());
        }
    });
    // What this load finds shows at the next opening.
    auto loading = load();
}

// Carries out a menu pick. After the management page the lists are loaded again, as models may
// have changed there; other values go to select().
QCoro::Task<> AgentModelSelector::choose(QString value)
{
    QPointer<AgentModelSelector> self(this);
    if (value == manageValue) {
        co_await AppRouter::pushNamed(QStringLiteral("/model-settings"));
        if (self)
            co_await self->load();
        co_return;
    }
    if (value == autoValue)
        co_await select(std::nullopt);
    else
        co_await select(value);
}

// Fetches the lists, settles the selection and on failure switches to the offline state. Only the
// newest call may change the lists and the selection: if a second load starts while the first
// holds generation 1, the counter is 2 and the first stops at its next check.
QCoro::Task<> AgentModelSelector::load()
{
    QPointer<AgentModelSelector> self(this);
    const int generation = ++m_generation;
    try {
        // Both requests are started before the first is awaited, so they run side by side.
        auto modelsCall = fetchUserModels();
        auto bindingsCall = fetchModelBindings();
        const std::optional<std::vector<UserModel>> models = co_await modelsCall;
        const std::optional<std::vector<ModelBinding>> bindings = co_await bindingsCall;
        // self is tested first, because m_generation belongs to the object that may be gone.
        if (!self || generation != m_generation)
            co_return;
        // An empty answer joins the thrown errors in the handler below and so leads to the offline
        // state.
        if (!models || !bindings)
            throw std::runtime_error("模型列表/能力绑定不可达（guardApiCall 返回 null）");
        m_offline = false;
        m_models.clear();
        // Disabled models are dropped, so a binding to one fails the lookup further down and the
        // selection falls back to Auto.
        for (const UserModel &m : *models)
            if (m.enabled)
                m_models.push_back(m);
        m_selectedId.reset();
        // Stands when the agent chat group has no binding; select() passes the current value on
        // with each online save.
        m_fallbackToPlatform = true;
        for (const ModelBinding &b : *bindings) {
            if (b.ability_group == QLatin1String(ModelBindingService::agentChatGroup)) {
                m_selectedId = b.user_model_id;
                m_fallbackToPlatform = b.fallback_to_platform;
                break;
            }
        }
        if (!selectedModel())
            m_selectedId.reset();
        // A choice made offline may still be pending; once synced, it overrides the binding just
        // read.
        const PendingSyncResult synced = co_await syncPendingModelSelection(m_fallbackToPlatform);
        if (!self || generation != m_generation)
            co_return;
        if (synced.synced)
            m_selectedId = synced.userModelId;
        // Keeps the device copy in step with the online choice, for the next time loading fails.
        mirrorLocalSelection(m_selectedId);
        refresh();
        co_return;
    } catch (...) {
        Logger::error(QStringLiteral("加载模型绑定失败，回退本地镜像"), tag, describeException(std::current_exception()));
    }
    // The fallback sits after the handler because co_await is not allowed inside one.
    std::optional<QString> local;
    try {
        local = co_await local_models::readSelectedLocalModelId();
    } catch (...) {
        Logger::warning(QStringLiteral("读取本地模型选择失败: ") + describeException(std::current_exception()), tag);
    }
    if (!self || generation != m_generation)
        co_return;
    // With the list cleared, the menu offers just Auto and the management entry. If the mirror
    // could not be read either, local is empty and the button shows Auto.
    m_offline = true;
    m_models.clear();
    m_selectedId = local;
    refresh();
}

// Applies a choice, no value meaning Auto. Online the selection changes only once the backend has
// accepted it; until then the button keeps the old name and shows the ring.
QCoro::Task<> AgentModelSelector::select(std::optional<QString> userModelId)
{
    // Two empty values compare equal, so picking Auto while on Auto does nothing.
    if (userModelId == m_selectedId)
        co_return;
    QPointer<AgentModelSelector> self(this);
    m_switching = true;
    refresh();
    if (m_offline) {
        recordPendingModelSelection(userModelId);
        m_switching = false;
        m_selectedId = userModelId;
        mirrorLocalSelection(userModelId);
        refresh();
        showInfoToast(this, QStringLiteral("离线已切换，联网后同步"));
        co_return;
    }
    bool saved = false;
    // Set when a handler has dealt with the error, so the check for an unsaved result does not add
    // a second toast.
    bool reported = false;
    try {
        saved = co_await saveModelBinding(QString::fromLatin1(ModelBindingService::agentChatGroup),
                                          m_fallbackToPlatform, userModelId);
    } catch (const ModelApiError &error) {
        reported = true;
        if (self)
            showErrorToast(this, error.message());
    } catch (...) {
        reported = true;
        Logger::error(QStringLiteral("保存模型绑定失败"), tag, describeException(std::current_exception()));
        if (self)
            showErrorToast(this, QStringLiteral("保存失败，请重试"));
    }
    if (!self)
        co_return;
    m_switching = false;
    if (saved)
        m_selectedId = userModelId;
    refresh();
    if (!saved) {
        if (!reported)
            showErrorToast(this, QStringLiteral("保存失败，请重试"));
        co_return;
    }
    mirrorLocalSelection(userModelId);
    if (!userModelId)
        co_return;
    // The choice is already saved at this point; a missing configuration only adds a hint.
    std::optional<LocalModelConfig> config;
    try {
        config = co_await local_models::load(*userModelId);
    } catch (...) {
        Logger::warning(QStringLiteral("读取本地模型配置失败: ") + describeException(std::current_exception()), tag);
    }
    if (!config && self) {
        ToastOptions options;
        options.description = QStringLiteral("本地直连需在「模型设置 → 我的模型」为该模型填写 API Key；未配置时自动使用平台模型（扣积分）。");
        showToast(this, QStringLiteral("该模型未配置本地 Key"), std::move(options));
    }
}

// To be called after a change to the selection, the data mode or the switching flag, since
// tooltip, width and child positions derive from them.
void AgentModelSelector::refresh()
{
    m_badge->setVisible(isLocalDataMode());
    m_ring->setVisible(m_switching);
    setToolTip(tip());
    setAccessibleName(text());
    refreshInteraction(false);
    updateGeometry();
    // Called directly because the badge can appear or vanish without a resize event having come
    // yet; the handler ignores its argument, so null will do.
    resizeEvent(nullptr);
    update();
}

// Margin, icon and gap make 32, then comes the text up to 120, then gap, arrow and margin make 30:
// a 60 px text gives 122, a 200 px one 182. The badge adds its width and 6.
QSize AgentModelSelector::sizeHint() const
{
    const QFontMetrics fm(buttonFont());
    int w = 10 + 16 + 6 + qMin(fm.horizontalAdvance(text()), textCap) + 6 + 14 + 10;
    if (isLocalDataMode())
        w += m_badge->sizeHint().width() + 6;
    return {w, 30};
}

void AgentModelSelector::resizeEvent(QResizeEvent *)
{
    int x = 32;
    // isHidden reports the badge's own setting even before the window is shown, when isVisible
    // would still be false.
    if (!m_badge->isHidden()) {
        m_badge->move(x, (height() - m_badge->sizeHint().height()) / 2);
        m_badge->resize(m_badge->sizeHint());
    }
    // The ring takes the arrow's place; paintEvent leaves the arrow out while switching.
    m_ring->move(width() - 24, (height() - 12) / 2);
}

void AgentModelSelector::paintEvent(QPaintEvent *)
{
    const AppPalette &pal = AppPalette::of(this);
    const bool on = isActive();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, isHovered() && on ? pal.surfaceHover : pal.surface);
    p.setPen(pal.border);
    p.drawPath(shape);
    // False offline even with a chosen local model, so the sparkle is drawn then.
    const bool own = selectedModel() != nullptr;
    paintGlyph(p, own ? Glyph::chip : Glyph::sparkle, QRectF(10, 7, 16, 16), own ? pal.accent : pal.textSecondary);
    int x = 32;
    if (!m_badge->isHidden())
        x += m_badge->sizeHint().width() + 6;
    const QFontMetrics fm(buttonFont());
    // The same cap as in sizeHint, so a long name is cut where the reserved width ends.
    const QString shown = fm.elidedText(text(), Qt::ElideRight, textCap);
    p.setFont(buttonFont());
    p.setPen(on || m_switching ? pal.textPrimary : pal.textTertiary);
    p.drawText(QRect(x, 0, fm.horizontalAdvance(shown) + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!m_switching)
        paintGlyph(p, Glyph::arrowDown, QRectF(width() - 24, 8, 14, 14), on ? pal.textSecondary : pal.textTertiary);
    if (showsFocusRing())
        paintFocusRing(p, shape, this);
}

} // namespace corvana

#include "moc_agent_model_selector.cpp"
