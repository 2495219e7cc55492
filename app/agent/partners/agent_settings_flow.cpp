/*
 * Holds the current partner's settings and moves them between the stores and the views. Loading
 * replaces them when the answer still belongs to the latest load. Both ways of changing them pass
 * the trust confirmation where it applies and end in persist(), which shows the new value at once
 * and then keeps the backend's answer or handles the failure. Views follow through changed(). The
 * object may be destroyed while a coroutine waits, so each one holds a QPointer to it and checks
 * that before touching members again.
 */
#include "app/agent/partners/agent_settings_flow.h"

#include "app/agent/partners/autonomy_widgets.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/ui_kit/toast.h"

namespace corvana {

namespace {

const QString kFlowTag = QStringLiteral("AgentWorkspace");
const QString saveFailed = QStringLiteral("保存失败，请重试");

} // namespace

AgentSettingsFlow::AgentSettingsFlow(QWidget *context, TrustGate gate, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_gate(gate ? std::move(gate) : TrustGate(&confirmTrustAutoMode))
{
}

void AgentSettingsFlow::setSaving(bool saving)
{
    // Signals even when the flag keeps its value; persist() relies on this one signal to announce
    // the settings it assigned just before.
    m_saving = saving;
    Q_EMIT changed();
}

QCoro::Task<> AgentSettingsFlow::load(QString partnerId, bool atStartup)
{
    QPointer<AgentSettingsFlow> self(this);
    // Numbers the loads so that a late answer can be recognised. If A is loaded as 1 and B as 2,
    // A's answer finds the counter at 2 and is dropped.
    const int generation = ++m_generation;
    m_partnerId = partnerId;
    std::optional<AgentSettings> loaded;
    if (isLocalDataMode()) {
        loaded = loadLocalAgentSettings(partnerId);
    } else {
        try {
            loaded = co_await getAgentSettings(partnerId);
            if (!loaded && !atStartup)
                Logger::warning(QStringLiteral("会话信任档为空，已回落谨慎默认 partner=") + partnerId, kFlowTag);
        } catch (...) {
            Logger::error(atStartup ? QStringLiteral("bootstrap 拉取会话信任档失败") : QStringLiteral("拉取会话信任档失败"),
                          kFlowTag, describeException(std::current_exception()));
        }
    }
    // A switch to another partner made meanwhile wins.
    if (!self || generation != m_generation)
        co_return;
    // No settings, whether from a failure or because nothing is stored, means the defaults:
    // "cautious", all switches off, trust allowed.
    m_settings = loaded.value_or(AgentSettings());
    m_trustAllowed = m_settings.trust_auto_allowed;
    Q_EMIT changed();
}

QCoro::Task<> AgentSettingsFlow::saveFromPanel(AgentSettings next, bool toast)
{
    // A save made while another is running is dropped, not queued.
    if (m_saving)
        co_return;
    if (m_partnerId.isEmpty()) {
        showErrorToast(m_context, QStringLiteral("请先选择搭档"));
        co_return;
    }
    QPointer<AgentSettingsFlow> self(this);
    // The same confirmation as the selector wherever trust can be chosen.
    if (isTrustMode(next.auto_mode) && !isTrustMode(m_settings.auto_mode)) {
        // Asked only when crossing from a non-trust level into a trust one; moving from "standard"
        // to "efficient" doesn't ask again. A refusal leaves the settings untouched.
        const bool yes = co_await m_gate(m_context);
        if (!self || !yes)
            co_return;
    }
    const AgentSettings previous = m_settings;
    co_await persist(next, previous, false, toast, QStringLiteral("保存设置失败"));
}

QCoro::Task<> AgentSettingsFlow::changePermission(AgentPermissionMode mode)
{
    if (mode == AgentPermissionMode::trustAuto && !m_trustAllowed)
        co_return;
    if (m_partnerId.isEmpty()) {
        showErrorToast(m_context, QStringLiteral("请先选择搭档"));
        co_return;
    }
    QPointer<AgentSettingsFlow> self(this);
    if (mode == AgentPermissionMode::trustAuto && m_settings.auto_mode == u"cautious") {
        const bool yes = co_await m_gate(m_context);
        if (!self || !yes)
            co_return;
    }
    const QString level = autoModeForPermission(mode, m_settings.auto_mode);
    // Checked after the confirmation because another save may have begun while the dialog was
    // open. An equal level also ends here: trustAuto on "efficient" changes nothing and sends
    // nothing.
    if (level == m_settings.auto_mode || m_saving)
        co_return;
    const AgentSettings previous = m_settings;
    co_await persist(m_settings.withAutoMode(level), previous, true, false, QStringLiteral("保存信任档位失败"));
}

QCoro::Task<> AgentSettingsFlow::persist(AgentSettings next, AgentSettings previous, bool levelOnly, bool toast,
                                         QString logText)
{
    // The parameters are values, not references, since they are still used after the suspension,
    // when the caller's objects may be gone.
    QPointer<AgentSettingsFlow> self(this);
    const QString partnerId = m_partnerId;
    // Shown before it is saved; `previous` is what a failed save goes back to.
    m_settings = next;
    setSaving(true);
    if (isLocalDataMode()) {
        saveLocalAgentSettings(partnerId, next);
        if (toast)
            showInfoToast(m_context, QStringLiteral("设置已保存"));
        setSaving(false);
        co_return;
    }
    AgentSettingsUpdate update;
    update.level = next.auto_mode;
    update.partnerId = partnerId;
    // "cautious" turns the save switches off; sent with the level, or the
    // backend keeps them on.
    if (!levelOnly || next.auto_mode == u"cautious") {
        // From "cautious" to "standard" through the selector only the level goes out, while a save
        // from the panel sends all three switches as well.
        update.saveFollowupAuto = next.save_followup_auto;
        update.saveWarReportAuto = next.save_war_report_auto;
        update.saveActionAuto = next.save_action_auto;
    }
    std::optional<AgentSettings> saved;
    std::optional<HttpError> httpError;
    bool failed = false;
    try {
        saved = co_await updateAgentSettings(update);
    } catch (const HttpError &error) {
        // The catch blocks touch only locals, because the flow may have been destroyed during the
        // wait. Acting on the outcome waits until `self` has been checked.
        httpError = error;
        Logger::error(logText, kFlowTag, error.toString());
    } catch (...) {
        failed = true;
        Logger::error(logText, kFlowTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (httpError)
        onSettingsSaveFailed(*httpError, previous);
    else if (failed || !saved)
        restore(previous, saveFailed);
    else {
        // The backend's answer replaces what was sent, so a value it adjusted shows up here,
        // together with its current word on whether trust is allowed.
        m_settings = *saved;
        m_trustAllowed = saved->trust_auto_allowed;
        if (toast)
            showInfoToast(m_context, QStringLiteral("设置已保存"));
    }
    setSaving(false);
}

void AgentSettingsFlow::restore(const AgentSettings &previous, const QString &text)
{
    m_settings = previous;
    Q_EMIT changed();
    showErrorToast(m_context, text);
}

void AgentSettingsFlow::onSettingsSaveFailed(const HttpError &error, const AgentSettings &previous)
{
    if (!m_context || !m_context->isVisible())
        return;
    restore(previous, apiErrorMessage(error, saveFailed));
}

} // namespace corvana

#include "moc_agent_settings_flow.cpp"
