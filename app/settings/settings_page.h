#pragma once

#include "app/account/enterprise_console.h"
#include "app/core/date_time.h"
#include "app/shell_api/area_slots.h"
#include "app/shell_api/section_page.h"
#include "app/ui_kit/glyph_icons.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class PageFrame;
class SettingsCard;
struct SchedulerConfig;

struct SettingsMenuItem
{
    QString id;
    Glyph icon;
    QString title;
};

// The menu of the settings page: six entries in the local data mode, else
// five (no "data").
[[nodiscard]] QList<SettingsMenuItem> settingsMenuItems(bool localMode);

// Slots of later areas: the profile editor ("我的画像") and the backup panel
// of the data section. Unset, the profile shows an empty state and the data
// section has no backup panel.
template <>
struct AreaSlotSignature<AreaSlot::profileEditor>
{
    using type = QWidget *();
};
template <>
struct AreaSlotSignature<AreaSlot::backupPanel>
{
    using type = QWidget *();
};

// The settings section: a menu on the left, the chosen section's cards on the
// right. Switching sections reloads nothing; the sync cards' visibility is
// read again on every show (the space's flags arrive after the page is built).
class SettingsPage : public SectionPage
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    // The frame's header bar with the title.
    [[nodiscard]] int headerHeight() const override;

    // Runs once, from the constructor.
    QCoro::Task<> refreshAll();
    QCoro::Task<> loadLoginState();
    QCoro::Task<> signIn();
    QCoro::Task<> confirmLogout();
    void loadPreferenceToggles();
    QCoro::Task<> loadSchedulerConfig();
    QCoro::Task<> saveSchedulerConfig(std::optional<bool> enabled, std::optional<QString> scheduleTime,
                                      std::optional<bool> autoArchive);
    QCoro::Task<> runSchedulerNow();

    void refreshOnShow() override;

    void selectSection(int index);
    [[nodiscard]] int selectedSection() const { return m_selected; }
    // The id of the section shown (the first one when the index is past the end).
    [[nodiscard]] QString shownSectionId() const;
    [[nodiscard]] QList<SettingsMenuItem> menuItems() const;

    // The login state and the scheduled summary have been read.
    [[nodiscard]] bool isSettled() const { return !m_loadingLoginState && !m_summaryLoading; }
    [[nodiscard]] bool isSummaryBusy() const { return m_summarySaving || m_summaryRunning || m_summaryLoading; }
    // What the cards show (tests read them).
    [[nodiscard]] bool isLoggedIn() const { return m_isLoggedIn; }
    [[nodiscard]] bool summaryEnabled() const { return m_summaryEnabled; }
    [[nodiscard]] int summaryHour() const { return m_summaryHour; }
    [[nodiscard]] int summaryMinute() const { return m_summaryMinute; }
    [[nodiscard]] bool summaryAutoArchive() const { return m_summaryAutoArchive; }
    [[nodiscard]] const std::optional<DateTime> &summaryLastRunAt() const { return m_summaryLastRunAt; }
    [[nodiscard]] std::optional<bool> showNotificationsValue() const { return m_showNotifications; }
    [[nodiscard]] std::optional<bool> telemetryEnabled() const { return m_telemetry; }
    [[nodiscard]] std::optional<bool> traceConsent() const { return m_traceConsent; }
    void setSummaryTime(int hour, int minute);

private:
    void rebuild();
    void rebuildMenu();
    void rebuildContent();
    void applySchedulerConfig(const SchedulerConfig &config);
    void requestSave(std::optional<bool> enabled, const QString &time, std::optional<bool> archive);
    QWidget *accountCard();
    QWidget *appearanceCard();
    QWidget *generalCard();
    QWidget *schedulerCard();
    QWidget *entryCard(Glyph glyph, const QString &header, const QString &title, const QString &line,
                       const QString &route);
    void addDataSection(QVBoxLayout *column);

    int m_selected = 0;
    QString m_deviceId;
    bool m_loadingLoginState = false;
    bool m_isLoggedIn = false;
    std::optional<QString> m_userName;
    std::optional<QString> m_userEmail;
    std::optional<QString> m_tenantType;
    EnterpriseAdminEntry m_enterprise;
    std::optional<bool> m_showNotifications;
    std::optional<bool> m_telemetry;
    std::optional<bool> m_traceConsent;
    bool m_summaryEnabled = false;
    int m_summaryHour = 9;
    int m_summaryMinute = 0;
    bool m_summaryAutoArchive = false;
    std::optional<DateTime> m_summaryLastRunAt;
    bool m_summaryLoading = false;
    bool m_summarySaving = false;
    bool m_summaryRunning = false;

    QVBoxLayout *m_menu = nullptr;
    QVBoxLayout *m_content = nullptr;
    PageFrame *m_frame = nullptr;
    QPointer<QWidget> m_syncCards;
    // The data and about cards keep their own state: built again only when shown anew.
    QString m_builtSection;
};

} // namespace corvana
