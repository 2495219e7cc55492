#pragma once

#include "app/core/shell/notification_popups.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace corvana {

class MainWindow;
class SectionPage;
class SidebarEntry;
class MainTitleBar;
class ThemeSwitchButton;

// What the main window takes from areas that come later (session restore,
// space selector, account actions). Each has a default that
// works without those areas.
struct MainWindowHooks
{
    // The section page of `section` with `identity`; null builds the placeholder.
    std::function<SectionPage *(int section, const QString &identity)> buildSection;
    // Restores the session and the space-kind flags; true when logged in.
    std::function<QCoro::Task<bool>(MainWindow *window)> restoreLoginState;
    // Opens the space selector; true when another space was chosen.
    std::function<QCoro::Task<bool>(MainWindow *window)> switchSpace;
    // Login from the account menu; true when a space is selected afterwards.
    std::function<QCoro::Task<bool>(MainWindow *window)> login;
    // Clears the session and local state after the user confirmed the logout.
    std::function<QCoro::Task<>()> logout;
    // Rebuilds the tray menu after a count change.
    std::function<void()> refreshTray;
};

// The logged-in screen: own title bar, the eight-section sidebar and the kept-
// alive section pages. Owns navigation state, the pending badge and the bell
// dot. Loads that finish after a space switch or a newer load are dropped.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sectionCount = 8;

    explicit MainWindow(std::function<void()> onLoggedOut, QWidget *parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] static MainWindowHooks &hooks();
    [[nodiscard]] static QStringList sectionLabels();
    [[nodiscard]] static QStringList pageNames();
    // "agent_3", "client_hub_3" …; the work-log and schedule pages keep one identity.
    [[nodiscard]] static QString sectionIdentity(int section, int version);

    [[nodiscard]] int selectedSection() const { return m_section; }
    [[nodiscard]] int pendingCount() const { return m_pendingCount; }
    [[nodiscard]] int unreadCount() const { return m_unreadCount; }
    [[nodiscard]] int version() const { return m_version; }
    [[nodiscard]] bool isLoggedIn() const { return m_loggedIn; }
    [[nodiscard]] bool isNotificationCentreOpen() const { return m_centreOpen; }
    [[nodiscard]] std::optional<QString> spaceName() const { return m_spaceName; }
    [[nodiscard]] SectionPage *sectionPage(int section) const;
    [[nodiscard]] SidebarEntry *sidebarEntry(int section) const;
    [[nodiscard]] MainTitleBar *titleBar() const { return m_titleBar; }
    [[nodiscard]] std::optional<QString> workspaceClientId() const { return m_workspaceClientId; }
    [[nodiscard]] std::optional<QString> workspaceDisplayText() const { return m_workspaceDisplayText; }
    [[nodiscard]] std::optional<QString> focusClientId() const { return m_focusClientId; }
    [[nodiscard]] std::optional<QString> focusProjectId() const { return m_focusProjectId; }
    [[nodiscard]] bool focusOpensSalesSummary() const { return m_focusSalesSummary; }
    [[nodiscard]] const NotificationPopupQueue &popupQueue() const { return m_popupQueue; }
    // The popup on screen, or null.
    [[nodiscard]] QWidget *currentPopup() const { return m_popups ? m_popups->current() : nullptr; }
    [[nodiscard]] int timelinePeriod() const { return m_timelinePeriod; }
    // The one-time request to open the agent workspace's action centre.
    [[nodiscard]] static bool takeActionCenterRequest();
    [[nodiscard]] static bool actionCenterRequested();

    void switchSection(int index);
    QCoro::Task<> refreshPendingCount();
    void setPendingCount(int count);
    void refreshUnreadCount();
    void bumpVersion();
    void clearClientFocus();
    void toggleNotificationCentre();

    void openPending();
    void openPendingForClient(const QString &name);
    void openArchivedForClient(const QString &name);
    void openClient(const QString &clientId, const std::optional<QString> &displayText,
                    const std::optional<QString> &projectId = std::nullopt);
    void navigateTo(const QString &target);
    // Marks it read (also on the server for a server notification), closes the
    // centre and moves to what the notification is about.
    void onNotificationTap(const AppNotification &notification);
    QCoro::Task<> refreshAfterSpaceSwitch();
    // The account fields the title bar and the space chip show, in one change.
    void applyAccount(bool loggedIn, std::optional<QString> userName, std::optional<QString> userEmail,
                      std::optional<QString> tenantType, std::optional<QString> spaceName);
    // The pages of a new space: version bump, pending count, skills, schedule
    // and work-log reloads; answers the new version.
    int refreshSectionsForNewSpace();
    // The end of a session: fields cleared, then the logout callback.
    void finishLogout();

    // Account menu actions.
    QCoro::Task<> loginFromShell();
    QCoro::Task<> logoutFromShell();
    QCoro::Task<> switchSpaceFromShell();

Q_SIGNALS:
    void sectionChanged(int section);
    void pendingCountChanged(int count);
    void loginStateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void registerBridge();
    void buildSections();
    void rebuildSection(int section);
    void selectSection(int index);
    void showHubTab(int tab, bool clearFocus);
    void openPendingFocused(const QString &name, bool archived);
    void closeNotificationCentre();
    void routeNotification(const AppNotification &notification);
    void openReportNotification(const AppNotification &notification, int period);
    void onNotificationsChanged();
    void showNextPopup();
    QCoro::Task<> restoreLoginState();
    void updateChrome();

    std::function<void()> m_onLoggedOut;
    MainTitleBar *m_titleBar = nullptr;
    std::array<SidebarEntry *, sectionCount> m_entries{};
    ThemeSwitchButton *m_themeSwitch = nullptr;
    QStackedWidget *m_content = nullptr;
    std::array<QPointer<SectionPage>, sectionCount> m_pages{};
    QPointer<QWidget> m_centreLayer;

    int m_section = 0;
    int m_pendingCount = 0;
    int m_unreadCount = 0;
    bool m_centreOpen = false;
    bool m_loggedIn = false;
    std::optional<QString> m_userName;
    std::optional<QString> m_userEmail;
    std::optional<QString> m_tenantType;
    std::optional<QString> m_spaceName;
    int m_version = 0;
    quint64 m_pendingLoad = 0;
    std::optional<QString> m_focusClientId;
    std::optional<QString> m_focusProjectId;
    bool m_focusSalesSummary = false;
    std::optional<QString> m_workspaceDisplayText;
    std::optional<QString> m_workspaceClientId;
    std::optional<QString> m_workspacePendingId;
    int m_timelinePeriod = 0;
    NotificationPopupQueue m_popupQueue;
    std::unique_ptr<NotificationPopupPresenter> m_popups;
};

// The report a report notification names ("2025-03-10_weekly"): the first
// matching text of data "merged_targets", else of data "cache_key" and the
// action target; nullopt when none matches.
[[nodiscard]] std::optional<QString> reportKeyOf(const AppNotification &notification);
// 0 daily, 1 weekly, 2 monthly; -1 for a text that is no report key.
[[nodiscard]] int reportPeriodOf(const QString &key);

} // namespace corvana
