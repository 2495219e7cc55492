#pragma once

#include "app/agent/partners/agent_settings.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

class HttpError;

// The selected partner's autonomy settings as the workspace drives them:
// load on every partner switch (a late answer for another partner is
// dropped), save from the panel, change from a permission selector (with the
// trust confirmation), and the rollback of a failed save.
class AgentSettingsFlow : public QObject
{
    Q_OBJECT
public:
    using TrustGate = std::function<QCoro::Task<bool>(QWidget *)>;

    // `context` carries the toasts and the confirmation; the gate defaults to
    // confirmTrustAutoMode.
    explicit AgentSettingsFlow(QWidget *context, TrustGate gate = {}, QObject *parent = nullptr);

    [[nodiscard]] const AgentSettings &settings() const { return m_settings; }
    [[nodiscard]] bool settingsSaving() const { return m_saving; }
    [[nodiscard]] bool trustAutoAllowed() const { return m_trustAllowed; }
    [[nodiscard]] const QString &partnerId() const { return m_partnerId; }

    QCoro::Task<> load(QString partnerId, bool atStartup = false);
    QCoro::Task<> saveFromPanel(AgentSettings next, bool toast = true);
    QCoro::Task<> changePermission(AgentPermissionMode mode);
    void onSettingsSaveFailed(const HttpError &error, const AgentSettings &previous);

Q_SIGNALS:
    void changed();

private:
    void setSaving(bool saving);
    void restore(const AgentSettings &previous, const QString &text);
    // Sends or stores `next`; the level alone when `levelOnly`.
    QCoro::Task<> persist(AgentSettings next, AgentSettings previous, bool levelOnly, bool toast, QString logText);

    QPointer<QWidget> m_context;
    TrustGate m_gate;
    QString m_partnerId;
    AgentSettings m_settings;
    bool m_saving = false;
    bool m_trustAllowed = true;
    int m_generation = 0;
};

} // namespace corvana
