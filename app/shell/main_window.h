#pragma once

#include "app/account/auth_flow.h"
#include "app/shell/notification_popups.h"
#include "app/shell_api/shell_registry.h"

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
class MainWindowHost;

// The logged-in screen: own title bar, the eight-section sidebar and the kept-
// alive section pages. Owns navigation state, the pending badge and the bell
// dot. Loads that finish after a space switch or a newer load are dropped.
class MainWindow : public QWidget, public ShellServices, public AccountHostOwner
{
    Q_OBJECT
public:
    explicit MainWindow(std::function<void()> onLoggedOut, QWidget *parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] SectionId selectedSection() const { return m_section; }
    [[nodiscard]] int pendingCount() const { return m_pendingCount; }
    [[nodiscard]] int unreadCount() const { return m_unreadCount; }
    [[nodiscard]] int version() const { return m_version; }
    [[nodiscard]] bool isLoggedIn() const { return m_loggedIn; }
    [[nodiscard]] bool isNotificationCentreOpen() const { return m_centreOpen; }
    [[nodiscard]] std::optional<QString> spaceName() const { return m_spaceName; }
    [[nodiscard]] SectionPage *sectionPage(SectionId section) const;
    [[nodiscard]] SidebarEntry *sidebarEntry(SectionId section) const;
    [[nodiscard]] MainTitleBar *titleBar() const { return m_titleBar; }
    [[nodiscard]] std::optional<QString> workspaceClientId() const override { return m_workspaceClientId; }
    [[nodiscard]] std::optional<QString> workspaceDisplayText() const override { return m_workspaceDisplayText; }
    [[nodiscard]] std::optional<QString> workspacePendingId() const override { return m_workspacePendingId; }
    [[nodiscard]] std::optional<QString> focusClientId() const { return m_focusClientId; }
    [[nodiscard]] std::optional<QString> focusProjectId() const { return m_focusProjectId; }
    [[nodiscard]] bool focusOpensSalesSummary() const { return m_focusSalesSummary; }
    [[nodiscard]] const NotificationPopupQueue &popupQueue() const { return m_popupQueue; }
    // The popup on screen, or null.
    [[nodiscard]] QWidget *currentPopup() const { return m_popups ? m_popups->current() : nullptr; }
    [[nodiscard]] int timelinePeriod() const { return m_timelinePeriod; }

    QCoro::Task<> loadPendingCount();
    void setPendingCount(int count);
    void refreshUnreadCount();
    void bumpVersion();
    void clearClientFocus();
    void toggleNotificationCentre();

    void openPendingForClient(const QString &name);
    void openArchivedForClient(const QString &name);
    void navigateTo(const QString &target) override;
    // Marks it read (also on the server for a server notification), closes the
    // centre and moves to what the notification is about; when that page is
    // not registered yet, back to the centre with a notice instead.
    void onNotificationTap(const AppNotification &notification);
    // The account fields the title bar and the space chip show, in one change.
    void applyAccount(bool loggedIn, std::optional<QString> userName, std::optional<QString> userEmail,
                      std::optional<QString> tenantType, std::optional<QString> spaceName);
    // The pages of a new space: version bump, pending count and each section's
    // space-switch rule; answers the new version.
    int refreshSectionsForNewSpace();
    // The end of a session: fields cleared, then the logout callback.
    void finishLogout();
    // Where toasts over the window go below the title strip, in window coordinates.
    [[nodiscard]] int toastTopInset() const;
    // Below the title strip and the header of the section shown, in window coordinates.
    [[nodiscard]] int noticeTop() const;

    // Account menu actions: the account area's flows on this window.
    QCoro::Task<> loginFromShell();
    QCoro::Task<> logoutFromShell();
    QCoro::Task<> switchSpaceFromShell();
    QCoro::Task<> refreshAfterSpaceSwitch();

    // ShellServices
    void showSection(SectionId section) override;
    void switchSection(SectionId section) override;
    void openInSection(const SectionRequest &request) override;
    void reloadSection(SectionId section, bool forced) override;
    void openPending(const std::optional<QString> &clientName = std::nullopt, bool archived = false) override;
    void openClient(const QString &clientId, const std::optional<QString> &displayText,
                    const std::optional<QString> &projectId = std::nullopt) override;
    void focusClient(const std::optional<QString> &clientId) override;
    void openTimeline(int period) override;
    void openAgentWorkspace(bool actionCenter) override;
    void pushRoute(const QString &name) override;
    void refreshPendingCount() override;
    void reportPendingCount(int count) override;
    void reportPendingSelection(const std::optional<QString> &itemId, const std::optional<QString> &label) override;
    void reportClientOpened(const QString &clientId, const std::optional<QString> &displayText) override;
    void reportNavigationConsumed() override;

    // The one account host of this window the account flows run on.
    [[nodiscard]] std::shared_ptr<MainWindowHost> accountHost() override;

Q_SIGNALS:
    void sectionChanged(corvana::SectionId section);
    void pendingCountChanged(int count);
    void loginStateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void registerBridge();
    void buildSections();
    void rebuildSection(SectionId section);
    void showHubTab(int tab, bool clearFocus);
    void openPendingFocused(const QString &name, bool archived);
    void openNotificationCentre();
    void closeNotificationCentre();
    void onNotificationsChanged();
    void showNextPopup();
    QCoro::Task<> start();
    void updateChrome();

    std::function<void()> m_onLoggedOut;
    MainTitleBar *m_titleBar = nullptr;
    std::array<SidebarEntry *, sectionCount> m_entries{};
    ThemeSwitchButton *m_themeSwitch = nullptr;
    QStackedWidget *m_content = nullptr;
    std::array<QPointer<SectionPage>, sectionCount> m_pages{};
    QPointer<QWidget> m_centreLayer;

    SectionId m_section = SectionId::agent;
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
    std::shared_ptr<MainWindowHost> m_accountHost;
};

} // namespace corvana
