#include "app/core/settings_service.h"

#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"

namespace corvana {

namespace {

const QString kServerUrl = QStringLiteral("server_url");
const QString kAutoArchive = QStringLiteral("auto_archive");
const QString kSchedulerEnabled = QStringLiteral("scheduler_enabled");
const QString kScheduleTime = QStringLiteral("schedule_time");
const QString kShowNotifications = QStringLiteral("show_notifications");
const QString kColumnSettings = QStringLiteral("column_settings");
const QString kHotkeyConfig = QStringLiteral("hotkey_config");

// A value of another type costs only its own setting, never the others
// (a lost "server_url" would silently switch the backend).
void wrongType(const QString &key)
{
    Logger::warning(QStringLiteral("偏好设置类型不符，使用默认值: ") + key, QStringLiteral("SettingsService"));
}

QString readText(const PreferencesStore &prefs, const QString &key, const QString &fallback)
{
    if (!prefs.containsKey(key))
        return fallback;
    const auto value = prefs.getString(key);
    if (!value)
        wrongType(key);
    return value.value_or(fallback);
}

bool readBool(const PreferencesStore &prefs, const QString &key, bool fallback)
{
    if (!prefs.containsKey(key))
        return fallback;
    const auto value = prefs.getBool(key);
    if (!value)
        wrongType(key);
    return value.value_or(fallback);
}

} // namespace

SettingsService &SettingsService::instance()
{
    static SettingsService *service = [] {
        auto *s = new SettingsService;
        s->m_serverUrl = defaultServerUrl();
        return s;
    }();
    return *service;
}

void SettingsService::init()
{
    if (m_initialised)
        return;
    m_prefs = &PreferencesStore::instance();
    load();
    m_initialised = true;
    Q_EMIT changed();
}

void SettingsService::load()
{
    if (!m_prefs)
        return;
    const PreferencesStore &prefs = *m_prefs;
    m_serverUrl = readText(prefs, kServerUrl, defaultServerUrl());
    m_autoArchive = readBool(prefs, kAutoArchive, false);
    m_schedulerEnabled = readBool(prefs, kSchedulerEnabled, false);
    m_scheduleTime = readText(prefs, kScheduleTime, QStringLiteral("09:00"));
    m_showNotifications = readBool(prefs, kShowNotifications, true);
    loadJsonMap(kColumnSettings, m_columnSettings);
    Json hotkeys = Json::object();
    if (loadJsonMap(kHotkeyConfig, hotkeys)) {
        m_hotkeyConfig.clear();
        for (auto it = hotkeys.begin(); it != hotkeys.end(); ++it) {
            // A map of texts: other values are kept by their text form.
            m_hotkeyConfig.insert(json::toQString(it.key()), json::textOf(it.value()));
        }
    }
}

bool SettingsService::loadJsonMap(const QString &key, Json &target)
{
    if (!m_prefs)
        return false;
    const auto text = m_prefs->getString(key);
    if (!text || text->isEmpty())
        return false;
    try {
        const Json decoded = Json::parse(text->toStdString());
        if (!decoded.is_object())
            return false;
        target = Json::object();
        for (auto it = decoded.begin(); it != decoded.end(); ++it)
            target[it.key()] = it.value();
        return true;
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("加载设置[") + key + QStringLiteral("]失败: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

void SettingsService::setScheduleTime(const QString &time)
{
    if (time == m_scheduleTime)
        return;
    m_scheduleTime = time;
    if (m_prefs)
        m_prefs->setString(kScheduleTime, time);
    Q_EMIT changed();
}

void SettingsService::setAutoArchive(bool on)
{
    if (on == m_autoArchive)
        return;
    m_autoArchive = on;
    if (m_prefs)
        m_prefs->setBool(kAutoArchive, on);
    Q_EMIT changed();
}

void SettingsService::setSchedulerEnabled(bool on)
{
    if (on == m_schedulerEnabled)
        return;
    m_schedulerEnabled = on;
    if (m_prefs)
        m_prefs->setBool(kSchedulerEnabled, on);
    Q_EMIT changed();
}

void SettingsService::setShowNotifications(bool on)
{
    if (on == m_showNotifications)
        return;
    m_showNotifications = on;
    if (m_prefs)
        m_prefs->setBool(kShowNotifications, on);
    Q_EMIT changed();
}

void SettingsService::resetForTests()
{
    m_prefs = nullptr;
    m_serverUrl = defaultServerUrl();
    m_autoArchive = false;
    m_schedulerEnabled = false;
    m_scheduleTime = QStringLiteral("09:00");
    m_showNotifications = true;
    m_columnSettings = Json::object();
    m_hotkeyConfig.clear();
    m_initialised = false;
}

void applyServerUrl(const QString &url)
{
    if (ServiceLocator::isInitialised())
        ServiceLocator::sharedClient().setBaseUrl(url);
    ApiClient::instance().setBaseUrl(url);
}

bool applyStoredServerUrl()
{
    const QString url = SettingsService::instance().serverUrl();
    if (url.isEmpty() || url == defaultServerUrl())
        return false;
    applyServerUrl(url);
    return true;
}

} // namespace corvana

#include "moc_settings_service.cpp"
