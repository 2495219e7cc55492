#pragma once

#include "app/core/json.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace corvana {

class PreferencesStore;

// Typed view of the general preferences, each key with its default in one
// place. Loading never fails: a value stored with another type gives that
// setting's default and one warning; a JSON map that does not decode is
// logged and left empty.
class SettingsService : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static SettingsService &instance();

    // Once per process: takes the store, loads, marks loaded, notifies.
    void init();
    // Alias used by start-up.
    void ensureLoaded() { init(); }
    void load();
    // True when the stored text was a JSON object and replaced `target`.
    bool loadJsonMap(const QString &key, Json &target);

    [[nodiscard]] bool isInitialised() const { return m_initialised; }
    [[nodiscard]] const QString &serverUrl() const { return m_serverUrl; }
    [[nodiscard]] bool autoArchive() const { return m_autoArchive; }
    [[nodiscard]] bool schedulerEnabled() const { return m_schedulerEnabled; }
    [[nodiscard]] const QString &scheduleTime() const { return m_scheduleTime; }
    [[nodiscard]] bool showNotifications() const { return m_showNotifications; }
    [[nodiscard]] const Json &columnSettings() const { return m_columnSettings; }
    [[nodiscard]] const QHash<QString, QString> &hotkeyConfig() const { return m_hotkeyConfig; }

    void setScheduleTime(const QString &time);
    void setAutoArchive(bool on);
    void setSchedulerEnabled(bool on);
    void setShowNotifications(bool on);

    // Tests: back to the values of a fresh instance, without a store.
    void resetForTests();

Q_SIGNALS:
    void changed();

private:
    SettingsService() = default;

    PreferencesStore *m_prefs = nullptr;
    QString m_serverUrl;
    bool m_autoArchive = false;
    bool m_schedulerEnabled = false;
    QString m_scheduleTime = QStringLiteral("09:00");
    bool m_showNotifications = true;
    Json m_columnSettings = Json::object();
    QHash<QString, QString> m_hotkeyConfig;
    bool m_initialised = false;
};

// Points the shared HTTP client and ApiClient at `url` (each only when it exists).
void applyServerUrl(const QString &url);

// Start-up: a stored "server_url" that is not empty and differs from the
// default replaces the base URL. True when it did.
bool applyStoredServerUrl();

} // namespace corvana
