#include "app/core/shell/main_window.h"

#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/settings_service.h"
#include "app/core/shell/app_router.h"
#include "app/core/shell/desktop_shell_bridge.h"
#include "app/core/shell/main_window_chrome.h"
#include "app/core/shell/pending_count.h"
#include "app/core/shell/section_page.h"
#include "app/insights/notification_api.h"
#include "app/insights/notification_center_panel.h"
#include "app/insights/notification_service.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("MainWindow");
// Moves into a page of a section wait for the section change to settle.
constexpr int kSectionMoveDelayMs = 120;

bool g_actionCenterRequest = false;

const Glyph kIcons[MainWindow::sectionCount] = {
    Glyph::robot, Glyph::people, Glyph::inventory, Glyph::timeline,
    Glyph::calendar, Glyph::puzzle, Glyph::hub, Glyph::gear,
};

// A plain area in one palette role.
class FilledArea : public QWidget
{
public:
    FilledArea(QColor AppPalette::*role, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_role(role)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppPalette::of(this).*m_role);
    }

private:
    QColor AppPalette::*m_role;
};

// Covers the window while the notification centre is open; a tap outside the
// panel closes it.
class CentreLayer : public QWidget
{
public:
    CentreLayer(QWidget *parent, std::function<void()> onOutside)
        : QWidget(parent)
        , m_onOutside(std::move(onOutside))
    {
        setObjectName(QStringLiteral("notificationCentreLayer"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_onOutside)
            QTimer::singleShot(0, this, m_onOutside);
    }

private:
    std::function<void()> m_onOutside;
};

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

// The automation settings page registers this route when it is linked in.
void openAutomationSettings()
{
    AppRouter::pushNamed(QStringLiteral("/automation-settings"));
}

} // namespace

MainWindowHooks &MainWindow::hooks()
{
    static MainWindowHooks h;
    return h;
}

QStringList MainWindow::sectionLabels()
{
    return {QStringLiteral("AI 助理"), QStringLiteral("客户"), QStringLiteral("资产"), QStringLiteral("工作日志"),
            QStringLiteral("日程"),    QStringLiteral("技能"), QStringLiteral("MCP"),  QStringLiteral("设置")};
}

QStringList MainWindow::pageNames()
{
    return {QStringLiteral("AI 助理"), QStringLiteral("客户"), QStringLiteral("资产"),
            QStringLiteral("工作日志"), QStringLiteral("日程"), QStringLiteral("技能"),
            QStringLiteral("MCP 连接器"), QStringLiteral("设置")};
}

QString MainWindow::sectionIdentity(int section, int version)
{
    static const char *const prefixes[sectionCount] = {"agent_",  "client_hub_", "asset_library_", nullptr,
                                                       nullptr,   "skills_",     "mcp_",           "settings_"};
    if (section == 3)
        return QStringLiteral("work_log");
    if (section == 4)
        return QStringLiteral("schedule");
    return QString::fromLatin1(prefixes[section]) + QString::number(version);
}

bool MainWindow::takeActionCenterRequest()
{
    return std::exchange(g_actionCenterRequest, false);
}

bool MainWindow::actionCenterRequested()
{
    return g_actionCenterRequest;
}

MainWindow::MainWindow(std::function<void()> onLoggedOut, QWidget *parent)
    : QWidget(parent)
    , m_onLoggedOut(std::move(onLoggedOut))
{
    setObjectName(QStringLiteral("mainWindow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QPointer<MainWindow> self(this);
    m_titleBar = new MainTitleBar(
        MainTitleBar::Actions{
            [self] {
                if (self)
                    self->switchSpaceFromShell();
            },
            [self] {
                if (self && feedbackOpener())
                    feedbackOpener()(self, pageNames().at(self->m_section), QString());
            },
            [self] {
                if (self)
                    self->toggleNotificationCentre();
            },
            [self] {
                if (self)
                    self->loginFromShell();
            },
            [self] {
                if (self)
                    self->switchSection(7);
            },
            [self] {
                if (self)
                    self->logoutFromShell();
            },
        },
        this);
    column->addWidget(m_titleBar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto *sidebar = new FilledArea(&AppPalette::surfaceRaised, this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(180);
    auto *entries = new QVBoxLayout(sidebar);
    entries->setContentsMargins(8, 8, 8, 8);
    entries->setSpacing(2);
    const QStringList labels = sectionLabels();
    for (int i = 0; i < sectionCount; ++i) {
        m_entries[i] = new SidebarEntry(kIcons[i], labels.at(i), [self, i] {
            if (self)
                self->switchSection(i);
        }, sidebar);
        entries->addWidget(m_entries[i]);
    }
    entries->addStretch(1);
    m_themeSwitch = new ThemeSwitchButton(sidebar);
    entries->addWidget(m_themeSwitch);
    body->addWidget(sidebar);

    auto *line = new FilledArea(&AppPalette::border, this);
    line->setFixedWidth(1);
    body->addWidget(line);

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("sectionContent"));
    body->addWidget(m_content, 1);

    buildSections();
    selectSection(0);

    registerBridge();
    refreshPendingCount();
    refreshUnreadCount();
    // What is listed now is old news: it never pops up.
    m_popupQueue.markSeen(NotificationService::instance().items());
    connect(&NotificationService::instance(), &NotificationService::changed, this,
            &MainWindow::onNotificationsChanged);
    restoreLoginState();
}

MainWindow::~MainWindow()
{
    DesktopShellBridge::instance().clear();
}

void MainWindow::registerBridge()
{
    auto &bridge = DesktopShellBridge::instance();
    QPointer<MainWindow> self(this);
    auto guard = [self](auto body) {
        return [self, body](auto... args) {
            if (self)
                body(self.data(), args...);
        };
    };
    bridge.openAgentWorkspace = guard([](MainWindow *w, bool actionCenter) {
        if (actionCenter)
            g_actionCenterRequest = true;
        w->switchSection(0);
    });
    bridge.openAssetLibrary = guard([](MainWindow *w, std::optional<QString> first, std::optional<QString> second) {
        w->switchSection(2);
        if (first) {
            if (SectionPage *page = w->sectionPage(2))
                page->showClientAssets(*first, second);
        }
    });
    bridge.openClients = guard([](MainWindow *w) { w->showHubTab(0, true); });
    bridge.openPending = guard([](MainWindow *w, std::optional<QString> clientName) {
        if (clientName && !clientName->isEmpty())
            w->openPendingForClient(*clientName);
        else
            w->openPending();
    });
    bridge.openTimeline = guard([](MainWindow *w, int period) {
        w->m_timelinePeriod = period;
        if (SectionPage *page = w->sectionPage(3))
            page->setTimelinePeriod(period);
        w->selectSection(3);
    });
    bridge.openContracts = guard([](MainWindow *w) { w->showHubTab(2, false); });
    bridge.openQuotations = guard([](MainWindow *w) { w->showHubTab(3, false); });
    bridge.openProducts = guard([](MainWindow *w) { w->showHubTab(4, false); });
    bridge.openSalesFunnel = guard([](MainWindow *w) { w->showHubTab(5, false); });
    bridge.openSkills = guard([](MainWindow *w) { w->switchSection(5); });
    bridge.openMcp = guard([](MainWindow *w) { w->switchSection(6); });
    bridge.openSettings = guard([](MainWindow *w) { w->switchSection(7); });
}

void MainWindow::buildSections()
{
    for (int i = 0; i < sectionCount; ++i)
        rebuildSection(i);
}

void MainWindow::rebuildSection(int section)
{
    const QString identity = sectionIdentity(section, m_version);
    SectionPage *page = hooks().buildSection ? hooks().buildSection(section, identity) : nullptr;
    if (!page)
        page = new SectionPlaceholderPage(sectionLabels().at(section), identity);
    page->setProperty("sectionIdentity", identity);
    const bool wasCurrent = m_pages[section] && m_content->currentWidget() == m_pages[section];
    if (SectionPage *old = m_pages[section]) {
        m_content->removeWidget(old);
        old->deleteLater();
    }
    m_content->insertWidget(section, page);
    m_pages[section] = page;
    if (section == 3)
        page->setTimelinePeriod(m_timelinePeriod);
    if (wasCurrent)
        m_content->setCurrentWidget(page);
}

SectionPage *MainWindow::sectionPage(int section) const
{
    return section >= 0 && section < sectionCount ? m_pages[section].data() : nullptr;
}

SidebarEntry *MainWindow::sidebarEntry(int section) const
{
    return section >= 0 && section < sectionCount ? m_entries[section] : nullptr;
}

void MainWindow::selectSection(int index)
{
    if (index < 0 || index >= sectionCount)
        return;
    m_section = index;
    for (int i = 0; i < sectionCount; ++i)
        m_entries[i]->setSelected(i == index);
    if (m_pages[index])
        m_content->setCurrentWidget(m_pages[index]);
    Q_EMIT sectionChanged(index);
}

void MainWindow::switchSection(int index)
{
    selectSection(index);
    // Only these pages show data that goes stale while hidden.
    if (index == 2 || index == 3 || index == 4) {
        if (SectionPage *page = sectionPage(index))
            page->refreshOnShow();
    }
}

QCoro::Task<> MainWindow::refreshPendingCount()
{
    QPointer<MainWindow> self(this);
    const quint64 load = ++m_pendingLoad;
    const int version = m_version;
    try {
        auto loading = PendingCountSource::load();
        const int count = co_await loading;
        // Closed, switched to another space, or a newer load is under way.
        if (!self || self->m_version != version || self->m_pendingLoad != load)
            co_return;
        self->setPendingCount(count);
        if (hooks().refreshTray)
            hooks().refreshTray();
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("加载待确认计数失败"), kTag, QString::fromUtf8(e.what()));
    }
}

void MainWindow::setPendingCount(int count)
{
    m_pendingCount = count;
    m_entries[1]->setBadgeCount(count);
    Q_EMIT pendingCountChanged(count);
}

void MainWindow::refreshUnreadCount()
{
    m_unreadCount = int(NotificationService::instance().unreadNotifications().size());
    m_titleBar->setUnreadDot(m_unreadCount >= 1);
}

void MainWindow::bumpVersion()
{
    ++m_version;
    m_workspaceDisplayText.reset();
    m_workspaceClientId.reset();
    m_workspacePendingId.reset();
    m_focusClientId.reset();
    m_focusProjectId.reset();
    m_focusSalesSummary = false;
    for (int section : {0, 1, 2, 5, 6, 7})
        rebuildSection(section);
}

void MainWindow::clearClientFocus()
{
    if (!m_focusClientId && !m_focusProjectId && !m_focusSalesSummary)
        return;
    m_focusClientId.reset();
    m_focusProjectId.reset();
    m_focusSalesSummary = false;
}

void MainWindow::toggleNotificationCentre()
{
    if (m_centreOpen) {
        closeNotificationCentre();
        return;
    }
    m_centreOpen = true;
    QPointer<MainWindow> self(this);
    auto close = [self] {
        if (self)
            self->closeNotificationCentre();
    };
    auto tap = [self](const AppNotification &notification) {
        if (self)
            self->onNotificationTap(notification);
    };
    auto *layer = new CentreLayer(this, close);
    layer->setGeometry(rect());
    auto *panel = new NotificationCenterPanel(close, tap, layer);
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(withAlpha(AppPalette::of(this).background, 0.5));
    panel->setGraphicsEffect(shadow);
    panel->move(width() - 20 - NotificationCenterPanel::panelWidth, 50);
    layer->show();
    layer->raise();
    m_centreLayer = layer;
}

void MainWindow::closeNotificationCentre()
{
    if (!m_centreOpen)
        return;
    m_centreOpen = false;
    // Deferred: the close may come from inside the panel's own click.
    if (m_centreLayer) {
        m_centreLayer->hide();
        m_centreLayer->deleteLater();
    }
    m_centreLayer = nullptr;
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_centreLayer) {
        m_centreLayer->setGeometry(rect());
        const auto children = m_centreLayer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *panel : children)
            panel->move(width() - 20 - NotificationCenterPanel::panelWidth, 50);
    }
}

void MainWindow::showHubTab(int tab, bool clearFocus)
{
    if (clearFocus)
        clearClientFocus();
    selectSection(1);
    if (SectionPage *hub = sectionPage(1))
        hub->showTab(tab);
}

void MainWindow::openPending()
{
    selectSection(1);
    refreshPendingCount();
    if (SectionPage *hub = sectionPage(1)) {
        hub->showTab(1);
        hub->refreshPendingView();
    }
}

void MainWindow::openPendingFocused(const QString &name, bool archived)
{
    selectSection(1);
    refreshPendingCount();
    QPointer<MainWindow> self(this);
    QTimer::singleShot(kSectionMoveDelayMs, this, [self, name, archived] {
        if (!self)
            return;
        QPointer<SectionPage> hub = self->sectionPage(1);
        if (!hub)
            return;
        hub->showTab(1);
        // The pending page exists only after the tab change has been laid out.
        QTimer::singleShot(0, hub, [hub, name, archived] {
            if (!hub)
                return;
            hub->focusPendingClient(name, archived, [hub, name](bool found) {
                if (!found && hub)
                    showInfoToast(hub, QStringLiteral("未找到「") + name + QStringLiteral("」的待处理卡片"));
            });
        });
    });
}

void MainWindow::openPendingForClient(const QString &name)
{
    openPendingFocused(name, false);
}

void MainWindow::openArchivedForClient(const QString &name)
{
    openPendingFocused(name, true);
}

void MainWindow::openClient(const QString &clientId, const std::optional<QString> &displayText,
                            const std::optional<QString> &projectId)
{
    m_focusClientId = clientId;
    m_focusProjectId = projectId;
    m_focusSalesSummary = true;
    m_workspaceDisplayText = displayText;
    m_workspaceClientId = clientId;
    selectSection(1);
    if (SectionPage *hub = sectionPage(1))
        hub->setNavigationFocus(m_focusClientId, m_focusProjectId, m_focusSalesSummary);
    refreshPendingCount();
}

void MainWindow::navigateTo(const QString &target)
{
    const QString clientPrefix = QStringLiteral("client:");
    if (target.startsWith(clientPrefix)) {
        const QString rest = target.mid(clientPrefix.size());
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        const QString id = colon < 0 ? rest : rest.left(colon);
        const std::optional<QString> display = colon < 0 ? std::nullopt : std::optional<QString>(rest.mid(colon + 1));
        if (!id.isEmpty())
            openClient(id, display);
        return;
    }
    if (target == QStringLiteral("pending")) {
        openPending();
        return;
    }
    const struct
    {
        const char16_t *name;
        int section;
        int tab;
        bool clearFocus;
    } targets[] = {
        {u"clients", 1, 0, true},   {u"funnel", 1, 5, true},    {u"products", 1, 4, false},
        {u"quotations", 1, 3, false}, {u"contracts", 1, 2, true}, {u"timeline", 3, -1, false},
        {u"schedule", 4, -1, false}, {u"skills", 5, -1, false},   {u"settings", 7, -1, false},
    };
    for (const auto &t : targets) {
        if (target != QStringView(t.name))
            continue;
        if (t.tab >= 0) {
            showHubTab(t.tab, t.clearFocus);
        } else {
            selectSection(t.section);
            if (t.section == 4) {
                if (SectionPage *schedule = sectionPage(4))
                    schedule->reload(false);
            }
        }
        refreshPendingCount();
        return;
    }
}

void MainWindow::onNotificationTap(const AppNotification &notification)
{
    auto &service = NotificationService::instance();
    const bool fromServer = service.isBackendId(notification.id);
    service.markRead(notification.id);
    // Not awaited: a failure there is only logged, the local mark stays.
    if (fromServer)
        NotificationApi::markRead(notification.id);
    closeNotificationCentre();
    routeNotification(notification);
}

void MainWindow::routeNotification(const AppNotification &n)
{
    const auto target = nonEmpty(n.actionTarget);
    const auto subtitle = nonEmpty(n.subtitle);
    // Section changes here set the section directly, without the refreshes of switchSection.
    switch (n.type) {
    case NotificationType::aiSummaryComplete:
        if (subtitle)
            openPendingForClient(*subtitle);
        else
            openPending();
        break;
    case NotificationType::aiSalesSummaryComplete:
        if (target)
            openClient(*target, subtitle, n.dataText("project_id"));
        break;
    case NotificationType::recurringAiSummaryComplete:
    case NotificationType::screenshotDetected:
        openPending();
        break;
    case NotificationType::recurringAiSummaryFailed:
    case NotificationType::storageWarning:
        selectSection(7);
        break;
    case NotificationType::archiveSuccess:
        if (target)
            openArchivedForClient(*target);
        else
            openPending();
        break;
    case NotificationType::archiveError:
        if (target)
            openPendingForClient(*target);
        else
            openPending();
        break;
    case NotificationType::followUpReminder:
        selectSection(3);
        break;
    case NotificationType::eventReminder:
        selectSection(4);
        break;
    case NotificationType::reportDailyGenerated:
        openReportNotification(n, 0);
        break;
    case NotificationType::reportWeeklyGenerated:
        openReportNotification(n, 1);
        break;
    case NotificationType::reportMonthlyGenerated:
        openReportNotification(n, 2);
        break;
    case NotificationType::automationCompleted:
    case NotificationType::automationFailed:
        openAutomationSettings();
        break;
    case NotificationType::contractExpiring:
        m_focusClientId = n.dataText("client_id");
        m_focusProjectId.reset();
        m_focusSalesSummary = false;
        selectSection(1);
        if (SectionPage *hub = sectionPage(1))
            hub->setNavigationFocus(m_focusClientId, m_focusProjectId, m_focusSalesSummary);
        refreshPendingCount();
        break;
    case NotificationType::actionOverdue:
        if (const auto &open = DesktopShellBridge::instance().openAgentWorkspace)
            open(true);
        else
            selectSection(0);
        break;
    }
}

void MainWindow::openReportNotification(const AppNotification &notification, int period)
{
    m_timelinePeriod = period;
    SectionPage *workLog = sectionPage(3);
    if (workLog)
        workLog->setTimelinePeriod(period);
    selectSection(3);
    if (!workLog)
        return;
    // The key's own period wins: a weekly notice may carry a monthly report.
    if (const auto key = reportKeyOf(notification))
        workLog->openReport(*key, reportPeriodOf(*key));
}

void MainWindow::onNotificationsChanged()
{
    refreshUnreadCount();
    const QList<AppNotification> list = NotificationService::instance().items();
    if (!SettingsService::instance().showNotifications()) {
        // Seen for good: turning popups on later does not replay them.
        m_popupQueue.markSeen(list);
        return;
    }
    m_popupQueue.enqueue(list);
    showNextPopup();
}

void MainWindow::showNextPopup()
{
    if (!m_popups) {
        m_popups = std::make_unique<NotificationPopupPresenter>(
            this, &m_popupQueue, [this](const AppNotification &notification) { onNotificationTap(notification); });
    }
    m_popups->showNext();
}

std::optional<QString> reportKeyOf(const AppNotification &notification)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}(-\\d{2})?_(daily|weekly|monthly)$"));
    auto matching = [](const Json &value) -> std::optional<QString> {
        if (!value.is_string())
            return std::nullopt;
        const QString text = json::toQString(value.get<std::string>());
        return pattern.match(text).hasMatch() ? std::optional<QString>(text) : std::nullopt;
    };
    const Json &data = notification.data;
    if (const auto merged = data.find("merged_targets"); merged != data.end() && merged->is_array()) {
        for (const Json &entry : *merged) {
            if (auto key = matching(entry))
                return key;
        }
    }
    if (const auto cache = data.find("cache_key"); cache != data.end()) {
        if (auto key = matching(*cache))
            return key;
    }
    if (notification.actionTarget) {
        if (auto key = matching(Json(json::toStd(*notification.actionTarget))))
            return key;
    }
    return std::nullopt;
}

int reportPeriodOf(const QString &key)
{
    const QString kind = key.section(QLatin1Char('_'), -1);
    const QStringList periods{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly")};
    return int(periods.indexOf(kind));
}

QCoro::Task<> MainWindow::restoreLoginState()
{
    QPointer<MainWindow> self(this);
    bool loggedIn = false;
    try {
        if (hooks().restoreLoginState) {
            auto restoring = hooks().restoreLoginState(this);
            loggedIn = co_await restoring;
        } else {
            loggedIn = ApiClient::instance().isLoggedIn();
        }
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("恢复登录状态失败（按未登录处理）: ") + QString::fromUtf8(e.what()), kTag);
        loggedIn = false;
    }
    if (!self)
        co_return;
    const auto &session = ApiClient::instance().session();
    self->applyAccount(loggedIn, session.userName, session.userEmail, session.tenantType, session.tenantName);
}

void MainWindow::applyAccount(bool loggedIn, std::optional<QString> userName, std::optional<QString> userEmail,
                              std::optional<QString> tenantType, std::optional<QString> spaceName)
{
    m_loggedIn = loggedIn;
    m_userName = std::move(userName);
    m_userEmail = std::move(userEmail);
    m_tenantType = std::move(tenantType);
    m_spaceName = std::move(spaceName);
    updateChrome();
}

void MainWindow::updateChrome()
{
    m_titleBar->setAccount(m_loggedIn, m_userName, m_userEmail, m_tenantType);
    m_titleBar->setSpaceName(m_spaceName);
    Q_EMIT loginStateChanged();
}

int MainWindow::refreshSectionsForNewSpace()
{
    bumpVersion();
    refreshPendingCount();
    if (SectionPage *skills = sectionPage(5))
        skills->reload(false);
    if (SectionPage *schedule = sectionPage(4))
        schedule->reload(true);
    if (SectionPage *workLog = sectionPage(3))
        workLog->refreshOnShow();
    return m_version;
}

QCoro::Task<> MainWindow::refreshAfterSpaceSwitch()
{
    QPointer<MainWindow> self(this);
    auto restoring = restoreLoginState();
    co_await restoring;
    if (!self)
        co_return;
    const int version = self->refreshSectionsForNewSpace();
    Logger::info(QStringLiteral("空间切换刷新完成，版本: ") + QString::number(version), kTag);
}

QCoro::Task<> MainWindow::switchSpaceFromShell()
{
    QPointer<MainWindow> self(this);
    bool switched = false;
    if (hooks().switchSpace) {
        auto choosing = hooks().switchSpace(this);
        switched = co_await choosing;
    }
    if (!self || !switched)
        co_return;
    auto refreshing = self->refreshAfterSpaceSwitch();
    co_await refreshing;
    if (!self)
        co_return;
    const auto &name = ApiClient::instance().session().tenantName;
    ToastOptions options;
    options.type = CorvanaToastType::success;
    options.description = QStringLiteral("已切换到「") + (name && !name->isEmpty() ? *name : QStringLiteral("新空间"))
        + QStringLiteral("」");
    showToast(self, QStringLiteral("空间切换成功"), options);
}

QCoro::Task<> MainWindow::loginFromShell()
{
    QPointer<MainWindow> self(this);
    bool ok = false;
    if (hooks().login) {
        auto logging = hooks().login(this);
        ok = co_await logging;
    } else {
        auto pushed = AppRouter::pushNamed(QStringLiteral("/auth"));
        co_await pushed;
        ok = ApiClient::instance().isLoggedIn();
    }
    if (!self || !ok)
        co_return;
    auto restoring = self->restoreLoginState();
    co_await restoring;
}

QCoro::Task<> MainWindow::logoutFromShell()
{
    QPointer<MainWindow> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("退出");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(this, QStringLiteral("确定要退出登录吗？"), QStringLiteral("确认退出"), options);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    if (hooks().logout) {
        auto clearing = hooks().logout();
        co_await clearing;
    } else {
        auto clearing = ApiClient::instance().clearSession();
        co_await clearing;
    }
    if (self)
        self->finishLogout();
}

void MainWindow::finishLogout()
{
    m_loggedIn = false;
    m_userName.reset();
    m_userEmail.reset();
    m_tenantType.reset();
    updateChrome();
    if (m_onLoggedOut)
        m_onLoggedOut();
}

} // namespace corvana
