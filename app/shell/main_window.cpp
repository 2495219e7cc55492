/*
 * Builds the logged-in window: a title bar, a sidebar and a stack with one page per row of the
 * section table. Requests from the bridge, the sidebar, notifications and navigation strings are
 * turned into showSection, which selects a page, and openInSection, which hands it a target.
 * m_version counts space changes: it feeds the page identities and marks pending-count loads as
 * stale. The account flows reach the window through a host object that can outlive it. Work that
 * waits may finish after the window is gone, so it holds a QPointer and tests it after the wait.
 */
#include "app/shell/main_window.h"

#include "app/account/auth_flow.h"
#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/core/settings_service.h"
#include "app/shell/app_router.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell/main_window_chrome.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/section_page.h"
#include "app/shell/tray_service.h"
#include "app/insights/notifications/notification_api.h"
#include "app/insights/notifications/notification_center_panel.h"
#include "app/insights/notifications/notification_poller.h"
#include "app/insights/notifications/notification_service.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("MainWindow");
// Moves into a page of a section wait for the section change to settle.
constexpr int kSectionMoveDelayMs = 120;

// A plain area in one palette role.
class FilledArea : public QWidget
{
public:
    // The role is a pointer to a member of AppPalette, so the colour is looked up at paint time
    // and a palette change needs no more than a repaint.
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
        // The close is put off until this handler has returned, because it hides the layer and
        // schedules its deletion. With the layer as context object, the timer drops the call if
        // the layer dies first.
        event->accept();
        if (m_onOutside)
            QTimer::singleShot(0, this, m_onOutside);
    }

private:
    std::function<void()> m_onOutside;
};

// An empty QVariant would read as false through toBool(); the type check gives nullopt instead, so
// a missing result is not taken for a refusal.
std::optional<bool> boolResult(const QVariant &result)
{
    if (result.typeId() != QMetaType::Bool)
        return std::nullopt;
    return result.toBool();
}

// The arguments are taken by value because the coroutine keeps them in its own frame; references
// could dangle once it suspends. nullopt stands both for a missing navigator and for a result that
// is not a bool, so a caller cannot tell the two apart.
QCoro::Task<std::optional<bool>> pushForResult(QString name, QVariantMap arguments)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    if (!navigator)
        co_return std::nullopt;
    auto pushing = navigator->pushNamed(std::move(name), std::move(arguments));
    const QVariant result = co_await pushing;
    co_return boolResult(result);
}

// The main window as the account flows see it.
class MainWindowAccountHost final : public MainWindowHost
{
public:
    // Account flows share ownership of this host, so it may outlive the window. Once the window is
    // gone, isMounted() turns false, the calls into it do nothing, the context is null, and the
    // inset and version are 0. The two route pushes do not use the window at all.
    explicit MainWindowAccountHost(MainWindow *window)
        : m_window(window)
    {
    }

    [[nodiscard]] bool isMounted() const override { return !m_window.isNull(); }
    void applyAccount(const AccountFields &fields) override
    {
        if (m_window)
            m_window->applyAccount(fields.signedIn, fields.userName, fields.userEmail, fields.tenantType,
                                   fields.tenantName);
    }
    QCoro::Task<std::optional<bool>> pushLoginRoute() override { return pushForResult(QStringLiteral("/auth"), {}); }
    QCoro::Task<std::optional<bool>> openSpaceSelector(bool forced) override
    {
        return pushForResult(QStringLiteral("/space-selector"), {{QStringLiteral("isForcedSelection"), forced}});
    }
    int refreshSectionsForNewSpace() override { return m_window ? m_window->refreshSectionsForNewSpace() : 0; }
    void onLoggedOut() override
    {
        if (m_window)
            m_window->finishLogout();
    }
    [[nodiscard]] QWidget *context() const override { return m_window; }
    [[nodiscard]] int toastTopInset() const override { return m_window ? m_window->toastTopInset() : 0; }

private:
    QPointer<MainWindow> m_window;
};

// An empty subtitle or target becomes nullopt, so the router has one form of "absent" to test: a
// target of "" and a missing one look the same to it.
NotificationTap tapOf(const AppNotification &n)
{
    auto nonEmpty = [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    return NotificationTap{notificationTypeName(n.type), nonEmpty(n.subtitle), nonEmpty(n.actionTarget), n.data};
}

} // namespace

// The order matters: entries and pages must exist before showSection, which uses each entry
// without a null test, and the title bar before start(), which can lead to applyAccount. start()
// comes last because a QCoro task runs at once up to its first suspension, still within this
// constructor.
MainWindow::MainWindow(std::function<void()> onLoggedOut, QWidget *parent)
    : QWidget(parent)
    , m_onLoggedOut(std::move(onLoggedOut))
    , m_accountHost(std::make_shared<MainWindowAccountHost>(this))
{
    setObjectName(QStringLiteral("mainWindow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QPointer<MainWindow> self(this);
    // Actions is filled by position, so the lambdas must follow the order of its fields: switch
    // space, feedback, notification centre, log in, settings, log out.
    m_titleBar = new MainTitleBar(
        MainTitleBar::Actions{
            [self] {
                if (self)
                    self->switchSpaceFromShell();
            },
            [self] {
                const auto &open = ShellRegistry::instance().feedbackOpener();
                if (self && open)
                    open(self, FeedbackRequest{sectionPageName(self->m_section)});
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
                    self->switchSection(SectionId::settings);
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
    for (const SectionInfo &info : sectionTable) {
        const SectionId id = info.id;
        auto *entry = new SidebarEntry(info.glyph, sectionLabel(id), [self, id] {
            if (self)
                self->switchSection(id);
        }, sidebar);
        // Filed under the same sectionIndex() as the pages, so one section id finds both its entry
        // and its page.
        m_entries[std::size_t(sectionIndex(id))] = entry;
        entries->addWidget(entry);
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

    // start() applies the entered space after the pages are built: their first loads wait for it.
    holdLoadsUntilSpaceApplied();
    buildSections();
    showSection(SectionId::agent);

    registerBridge();
    refreshUnreadCount();
    // What is listed now is old news: it never pops up.
    m_popupQueue.markSeen(NotificationService::instance().items());
    connect(&NotificationService::instance(), &NotificationService::changed, this,
            &MainWindow::onNotificationsChanged);
    start();
}

MainWindow::~MainWindow()
{
    DesktopShellBridge::instance().clear();
}

void MainWindow::registerBridge()
{
    auto &bridge = DesktopShellBridge::instance();
    QPointer<MainWindow> self(this);
    // Wraps a body so that it takes whatever arguments the bridge passes and runs only while the
    // window lives. The body gets the window as a plain pointer, which holds for the synchronous
    // call but must not be kept beyond it.
    auto guard = [self](auto body) {
        return [self, body](auto... args) {
            if (self)
                body(self.data(), args...);
        };
    };
    bridge.openAgentWorkspace = guard([](MainWindow *w, bool actionCenter) { w->openAgentWorkspace(actionCenter); });
    bridge.openAssetLibrary = guard([](MainWindow *w, std::optional<QString> first, std::optional<QString> second) {
        w->switchSection(SectionId::assets);
        // The second value counts only along with the first: with the second alone the section is
        // just shown, while the first alone opens the target with no "second" key.
        if (first) {
            QVariantMap args{{QStringLiteral("first"), *first}};
            if (second)
                args.insert(QStringLiteral("second"), *second);
            w->openInSection({SectionId::assets, section_target::clientAssets.toString(), args});
        }
    });
    bridge.openClients = guard([](MainWindow *w) { w->showHubTab(0, true); });
    bridge.openPending = guard([](MainWindow *w, std::optional<QString> clientName) {
        // An empty name is treated as none; otherwise it would take the focused path and look for
        // a card with no name.
        w->openPending(clientName && !clientName->isEmpty() ? clientName : std::nullopt, false);
    });
    bridge.openTimeline = guard([](MainWindow *w, int period) { w->openTimeline(period); });
    bridge.openContracts = guard([](MainWindow *w) { w->showHubTab(2, false); });
    bridge.openQuotations = guard([](MainWindow *w) { w->showHubTab(3, false); });
    bridge.openProducts = guard([](MainWindow *w) { w->showHubTab(4, false); });
    bridge.openSalesFunnel = guard([](MainWindow *w) { w->showHubTab(5, false); });
    bridge.openSkills = guard([](MainWindow *w) { w->switchSection(SectionId::skills); });
    bridge.openMcp = guard([](MainWindow *w) { w->switchSection(SectionId::mcp); });
    bridge.openSettings = guard([](MainWindow *w) { w->switchSection(SectionId::settings); });
    bridge.navigateTo = guard([](MainWindow *w, const QString &target) { w->navigateTo(target); });
    bridge.refreshPendingCount = guard([](MainWindow *w) { w->refreshPendingCount(); });
    bridge.reloadPendingView = guard([](MainWindow *w) {
        if (w->sectionPage(SectionId::clients))
            w->openInSection({SectionId::clients, section_target::pendingView.toString(), {}});
    });
    // Not wrapped by guard, since it has to return a value: it yields null after the window is
    // gone.
    bridge.toastContext = [self]() -> QWidget * { return self.data(); };
}

void MainWindow::buildSections()
{
    for (const SectionInfo &info : sectionTable)
        rebuildSection(info.id);
}

// Replaces the page of one section at its place in the stack. The identity comes from m_version,
// so for a new space the version has to be raised before this is called. The old page is deleted
// later, so code still running in it can return.
void MainWindow::rebuildSection(SectionId section)
{
    const std::size_t index = std::size_t(sectionIndex(section));
    const QString identity = sectionIdentity(section, m_version);
    SectionPage *page = ShellRegistry::instance().buildSection(section, identity);
    if (!page)
        page = new SectionPlaceholderPage(sectionLabel(section), identity);
    page->setProperty("sectionIdentity", identity);
    // Read before the old page leaves the stack: removeWidget makes QStackedWidget choose another
    // current page, and the test would then fail. Showing the new page at the end undoes that
    // choice.
    const bool wasCurrent = m_pages[index] && m_content->currentWidget() == m_pages[index];
    if (SectionPage *old = m_pages[index]) {
        m_content->removeWidget(old);
        old->deleteLater();
    }
    m_content->insertWidget(sectionIndex(section), page);
    m_pages[index] = page;
    // A new page knows nothing of the period chosen earlier, so it is replayed here; bumpVersion
    // leaves m_timelinePeriod as it is for this.
    if (section == SectionId::workLog)
        page->open({section, section_target::timelinePeriod.toString(), {{QStringLiteral("period"), m_timelinePeriod}}});
    if (wasCurrent)
        m_content->setCurrentWidget(page);
}

SectionPage *MainWindow::sectionPage(SectionId section) const
{
    return m_pages[std::size_t(sectionIndex(section))].data();
}

SidebarEntry *MainWindow::sidebarEntry(SectionId section) const
{
    return m_entries[std::size_t(sectionIndex(section))];
}

// Moves the selection and the visible page only; switchSection adds the refresh on top. The signal
// goes out last, so a slot finds the section, the sidebar and the stack already in step.
void MainWindow::showSection(SectionId section)
{
    m_section = section;
    for (const SectionInfo &info : sectionTable)
        sidebarEntry(info.id)->setSelected(info.id == section);
    if (SectionPage *page = sectionPage(section))
        m_content->setCurrentWidget(page);
    Q_EMIT sectionChanged(section);
}

void MainWindow::switchSection(SectionId section)
{
    showSection(section);
    // Only pages that show data going stale while hidden refresh here.
    if (sectionInfo(section).refreshOnShow) {
        if (SectionPage *page = sectionPage(section))
            page->refreshOnShow();
    }
}

void MainWindow::openInSection(const SectionRequest &request)
{
    if (SectionPage *page = sectionPage(request.section))
        page->open(request);
}

void MainWindow::reloadSection(SectionId section, bool forced)
{
    if (SectionPage *page = sectionPage(section))
        page->reload(forced);
}

void MainWindow::refreshPendingCount()
{
    // Local or cloud, and with which space's header, is known once the space is applied.
    whenSpaceApplied(this, [this] { loadPendingCount(); });
}

// Each load takes a number, and only the newest may store its count. If load 4 starts while 3 is
// waiting, m_pendingLoad is 4 when 3 returns, so 3 is dropped even if it ends last. The version
// check does the same for a load begun before a space switch. A failure is logged and leaves the
// old count in place; the handler uses nothing of the window, which may be gone by then.
QCoro::Task<> MainWindow::loadPendingCount()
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
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("加载待确认计数失败"), kTag, QString::fromUtf8(e.what()));
    }
}

void MainWindow::setPendingCount(int count)
{
    m_pendingCount = count;
    sidebarEntry(SectionId::clients)->setBadgeCount(count);
    // The tray's badge and menu show the same count, whoever changed it (a
    // reload, or a page after an archive or a delete).
    TrayService::instance().refreshIfReady(count);
    Q_EMIT pendingCountChanged(count);
}

void MainWindow::reportPendingSelection(const std::optional<QString> &itemId, const std::optional<QString> &label)
{
    // The workspace's focus follows the list's selection: its item and label.
    m_workspacePendingId = itemId;
    m_workspaceDisplayText = label;
}

// A page may report the same number again; only a change goes on to the badge, the tray and the
// signal. A finished load calls setPendingCount directly and so announces its count even if it is
// unchanged.
void MainWindow::reportPendingCount(int count)
{
    if (count != m_pendingCount)
        setPendingCount(count);
}

void MainWindow::reportClientOpened(const QString &clientId, const std::optional<QString> &displayText)
{
    m_workspaceClientId = clientId;
    m_workspaceDisplayText = displayText;
}

void MainWindow::reportNavigationConsumed()
{
    clearClientFocus();
}

void MainWindow::refreshUnreadCount()
{
    m_unreadCount = int(NotificationService::instance().unreadNotifications().size());
    m_titleBar->setUnreadDot(m_unreadCount >= 1);
}

// Starts a new generation of pages. The client, project and pending ids belong to the space being
// left, so they are cleared before any page is rebuilt. Sections that keep their identity are not
// touched here; refreshSectionsForNewSpace deals with them afterwards.
void MainWindow::bumpVersion()
{
    ++m_version;
    m_workspaceDisplayText.reset();
    m_workspaceClientId.reset();
    m_workspacePendingId.reset();
    m_focusClientId.reset();
    m_focusProjectId.reset();
    m_focusSalesSummary = false;
    for (const SectionInfo &info : sectionTable) {
        if (!info.keepsIdentity)
            rebuildSection(info.id);
    }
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
    openNotificationCentre();
}

void MainWindow::openNotificationCentre()
{
    if (m_centreOpen)
        return;
    m_centreOpen = true;
    QPointer<MainWindow> self(this);
    // The close callback is needed before the layer exists, as the layer's constructor takes it.
    // This shared box is therefore captured empty and filled on the last line; until then the
    // callback does nothing.
    auto ownLayer = std::make_shared<QPointer<QWidget>>();
    // Closes only its own layer: a tap that ends back on the centre has opened a new one.
    auto close = [self, ownLayer] {
        if (self && *ownLayer && self->m_centreLayer == *ownLayer)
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
    *ownLayer = layer;
}

// A second call returns at once. The flag and the pointer are cleared here although the layer
// lives on until the event loop deletes it, so the centre can be opened again within the same
// event.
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
        // The panel is the layer's direct child and sits in no layout, so it is moved by hand to
        // the same place as on opening. In a window 1200 wide, a panel 360 wide would get x = 1200
        // - 20 - 360 = 820.
        const auto children = m_centreLayer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *panel : children)
            panel->move(width() - 20 - NotificationCenterPanel::panelWidth, 50);
    }
}

void MainWindow::showHubTab(int tab, bool clearFocus)
{
    if (clearFocus)
        clearClientFocus();
    showSection(SectionId::clients);
    openInSection({SectionId::clients, section_target::tab.toString(), {{QStringLiteral("index"), tab}}});
}

// A name leads to the focused path with its delays. Without one, the tab and the list are asked
// for at once and archived has no effect.
void MainWindow::openPending(const std::optional<QString> &clientName, bool archived)
{
    if (clientName) {
        openPendingFocused(*clientName, archived);
        return;
    }
    showSection(SectionId::clients);
    refreshPendingCount();
    openInSection({SectionId::clients, section_target::tab.toString(), {{QStringLiteral("index"), 1}}});
    openInSection({SectionId::clients, section_target::pendingView.toString(), {}});
}

// Works in two waits: 120 ms for the section change, then one turn of the event loop for the tab
// change. The hub is looked up only after the first wait, because a space switch in between may
// have replaced the page. The second timer is tied to that hub, so if it goes away the request is
// dropped and not sent to its successor.
void MainWindow::openPendingFocused(const QString &name, bool archived)
{
    showSection(SectionId::clients);
    refreshPendingCount();
    QPointer<MainWindow> self(this);
    QTimer::singleShot(kSectionMoveDelayMs, this, [self, name, archived] {
        if (!self)
            return;
        QPointer<SectionPage> hub = self->sectionPage(SectionId::clients);
        if (!hub)
            return;
        hub->open({SectionId::clients, section_target::tab.toString(), {{QStringLiteral("index"), 1}}});
        // The pending page exists only after the tab change has been laid out.
        QTimer::singleShot(0, hub, [hub, name, archived] {
            if (!hub)
                return;
            SectionRequest request{SectionId::clients, section_target::focusPending.toString(),
                                   {{QStringLiteral("name"), name}, {QStringLiteral("archived"), archived}}};
            // The reply may come after the hub is gone, so it is held weakly here too. Only a miss
            // is told to the user.
            request.reply = [hub, name](bool found) {
                if (!found && hub)
                    showInfoToast(hub, QStringLiteral("未找到「") + name + QStringLiteral("」的待处理卡片"));
            };
            hub->open(request);
        });
    });
}

// Goes through the same two waits as openPendingFocused, with a company and a date range in place
// of a name. The dates travel as yyyy-MM-dd text, and the arguments are copied into both lambdas
// because the parameters are references that end with this call.
void MainWindow::showPendingForCompany(const QString &company, const QDate &first, const QDate &last)
{
    showSection(SectionId::clients);
    refreshPendingCount();
    QPointer<MainWindow> self(this);
    const QVariantMap args{{QStringLiteral("company"), company},
                           {QStringLiteral("first"), first.toString(Qt::ISODate)},
                           {QStringLiteral("last"), last.toString(Qt::ISODate)}};
    QTimer::singleShot(kSectionMoveDelayMs, this, [self, args] {
        if (!self)
            return;
        QPointer<SectionPage> hub = self->sectionPage(SectionId::clients);
        if (!hub)
            return;
        hub->open({SectionId::clients, section_target::tab.toString(), {{QStringLiteral("index"), 1}}});
        // The pending page exists only after the tab change has been laid out.
        QTimer::singleShot(0, hub, [hub, args] {
            if (hub)
                hub->open({SectionId::clients, section_target::pendingForCompany.toString(), args});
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

namespace {

// An absent id gets no key at all, so the page can tell it from an empty one. openClient for "42"
// without a project gives openSalesSummary true and clientId "42", and no projectId.
QVariantMap focusArgs(const std::optional<QString> &clientId, const std::optional<QString> &projectId, bool summary)
{
    QVariantMap args{{QStringLiteral("openSalesSummary"), summary}};
    if (clientId)
        args.insert(QStringLiteral("clientId"), *clientId);
    if (projectId)
        args.insert(QStringLiteral("projectId"), *projectId);
    return args;
}

} // namespace

// The focus is stored first, so a slot on sectionChanged, sent by showSection, already finds the
// new client. A projectId of nullopt clears the project left by an earlier call.
void MainWindow::openClient(const QString &clientId, const std::optional<QString> &displayText,
                            const std::optional<QString> &projectId)
{
    m_focusClientId = clientId;
    m_focusProjectId = projectId;
    m_focusSalesSummary = true;
    m_workspaceDisplayText = displayText;
    m_workspaceClientId = clientId;
    showSection(SectionId::clients);
    openInSection({SectionId::clients, section_target::navigationFocus.toString(),
                   focusArgs(m_focusClientId, m_focusProjectId, m_focusSalesSummary)});
    refreshPendingCount();
}

// Unlike openClient, this does not ask for the sales summary and leaves the workspace fields
// alone. nullopt is allowed: the page then receives a focus with neither client nor project.
void MainWindow::focusClient(const std::optional<QString> &clientId)
{
    m_focusClientId = clientId;
    m_focusProjectId.reset();
    m_focusSalesSummary = false;
    showSection(SectionId::clients);
    openInSection({SectionId::clients, section_target::navigationFocus.toString(),
                   focusArgs(m_focusClientId, m_focusProjectId, m_focusSalesSummary)});
    refreshPendingCount();
}

// The period is stored for later rebuilds of the page and sent before the section is shown, so the
// page has it when it appears.
void MainWindow::openTimeline(int period)
{
    m_timelinePeriod = period;
    openInSection({SectionId::workLog, section_target::timelinePeriod.toString(), {{QStringLiteral("period"), period}}});
    showSection(SectionId::workLog);
}

void MainWindow::openAgentWorkspace(bool actionCenter)
{
    switchSection(SectionId::agent);
    if (actionCenter)
        openInSection({SectionId::agent, section_target::actionCenter.toString(), {}});
}

void MainWindow::pushRoute(const QString &name)
{
    AppRouter::pushNamed(name);
}

// Only the first colon after the prefix splits: "client:42:Acme:East" opens client 42 with the
// text "Acme:East", "client:42" has no text, and "client::Acme" has no id and does nothing. Apart
// from "pending", other targets must match a table name exactly, case included; an unknown one
// runs through the loop without effect.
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
    // Hub targets open a tab (-1: the section alone).
    const struct
    {
        const char16_t *name;
        SectionId section;
        int tab;
        bool clearFocus;
    } targets[] = {
        {u"clients", SectionId::clients, 0, true},      {u"funnel", SectionId::clients, 5, true},
        {u"products", SectionId::clients, 4, false},    {u"quotations", SectionId::clients, 3, false},
        {u"contracts", SectionId::clients, 2, true},    {u"timeline", SectionId::workLog, -1, false},
        {u"schedule", SectionId::schedule, -1, false},  {u"skills", SectionId::skills, -1, false},
        {u"settings", SectionId::settings, -1, false},
    };
    for (const auto &t : targets) {
        if (target != QStringView(t.name))
            continue;
        // 0 is a real tab, so the test is for a non-negative number and not for a non-zero one.
        if (t.tab >= 0) {
            showHubTab(t.tab, t.clearFocus);
        } else {
            showSection(t.section);
            if (t.section == SectionId::schedule)
                reloadSection(SectionId::schedule, false);
            // The sidebar's own move keeps the tab; a navigation lets the page choose.
            if (t.section == SectionId::skills)
                openInSection({SectionId::skills, section_target::skillsNavigation.toString()});
        }
        refreshPendingCount();
        return;
    }
}

// The centre is closed before routing, so that its layer does not cover the page the tap leads to.
// If the target is unavailable, the centre is opened again within the same call; a close callback
// of the old panel then no longer matches the current layer and leaves the new one open.
void MainWindow::onNotificationTap(const AppNotification &notification)
{
    auto &service = NotificationService::instance();
    const bool fromServer = service.isBackendId(notification.id);
    service.markRead(notification.id);
    // Not awaited: a failure there is only logged, the local mark stays.
    if (fromServer)
        NotificationApi::markRead(notification.id);
    closeNotificationCentre();
    switch (ShellRegistry::instance().routeNotification(*this, tapOf(notification))) {
    case NotificationRouting::routed:
        break;
    case NotificationRouting::unavailable:
        // Its area is not built in yet: back to the list rather than an empty or error page.
        openNotificationCentre();
        showInfoToast(this, QStringLiteral("该功能暂未开放"));
        break;
    case NotificationRouting::noTarget:
        Logger::debug(QStringLiteral("通知类型无跳转目标: ") + notificationTypeName(notification.type), kTag);
        break;
    }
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

// The presenter is built at the first call and kept. It gets a plain pointer to the queue and a
// callback with a bare this, which relies on the window owning both.
void MainWindow::showNextPopup()
{
    if (!m_popups) {
        m_popups = std::make_unique<NotificationPopupPresenter>(
            this, &m_popupQueue, [this](const AppNotification &notification) { onNotificationTap(notification); });
    }
    m_popups->showNext();
}

std::shared_ptr<MainWindowHost> MainWindow::accountHost()
{
    return m_accountHost;
}

// Wires up the poller before the first wait, then restores the login. The window can be closed
// during the co_await, so self is tested before it is used again.
QCoro::Task<> MainWindow::start()
{
    QPointer<MainWindow> self(this);
    // The poller's ticks follow this window's signed-in flag and stop with it.
    auto &poller = NotificationPoller::instance();
    poller.setLoggedInCheck([self] { return self && self->isLoggedIn(); });
    connect(this, &QObject::destroyed, &poller, [&poller] { poller.setEnabled(false); });
    auto restoring = restoreLoginState(m_accountHost);
    co_await restoring;
    // Only now is the tenant known: the count asked earlier went out without it.
    if (self)
        self->refreshPendingCount();
}

// Replaces all the account fields together: nullopt clears a field and does not mean "unchanged".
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

// The version is raised first, because a pending load begun before it would carry the old number
// and have its result thrown away. bumpVersion has also put the new pages in place, so the loop
// below calls those and not the ones being deleted. A plain rebuild needs nothing more; the other
// cases ask the page for data. The new version is returned to the account flow.
int MainWindow::refreshSectionsForNewSpace()
{
    bumpVersion();
    refreshPendingCount();
    for (const SectionInfo &info : sectionTable) {
        SectionPage *page = sectionPage(info.id);
        if (!page)
            continue;
        switch (info.afterSpaceSwitch) {
        case SpaceSwitchRefresh::rebuild:
            break;
        case SpaceSwitchRefresh::rebuildAndReload:
            page->reload(false);
            break;
        case SpaceSwitchRefresh::forcedReload:
            page->reload(true);
            break;
        case SpaceSwitchRefresh::refreshOnShow:
            page->refreshOnShow();
            break;
        }
    }
    return m_version;
}

// The title bar's lower edge in the coordinates of the top-level window, which need not be this
// widget. A bar 44 high whose top lies 10 below the window's top gives 54.
int MainWindow::toastTopInset() const
{
    QWidget *window = this->window();
    return m_titleBar->mapTo(window, QPoint(0, m_titleBar->height())).y();
}

// Takes whichever edge is further down: a title bar ending at 54 and a page header ending at 110
// give 110. A missing or hidden page counts as 0, so the title bar decides.
int MainWindow::noticeTop() const
{
    const SectionPage *page = sectionPage(m_section);
    return qMax(toastTopInset(), page && page->isVisible() ? headerBottomIn(page, window()) : 0);
}

// The corvana:: prefix is needed: inside the class the bare name finds this member, which takes no
// argument. The same holds for the other account functions below.
QCoro::Task<> MainWindow::refreshAfterSpaceSwitch()
{
    return corvana::refreshAfterSpaceSwitch(m_accountHost);
}

QCoro::Task<> MainWindow::switchSpaceFromShell()
{
    return corvana::switchSpaceFromShell(m_accountHost);
}

QCoro::Task<> MainWindow::loginFromShell()
{
    auto logging = corvana::loginFromShell(m_accountHost);
    // Nothing after this wait uses the window, so it may be closed while the login runs; the flow
    // holds on to the host instead.
    co_await logging;
}

QCoro::Task<> MainWindow::logoutFromShell()
{
    return corvana::logoutFromShell(m_accountHost);
}

// The callback runs last because the owner may get rid of the window in answer to it. By then the
// title bar and the listeners of loginStateChanged have been told of the logout.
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

#include "moc_main_window.cpp"
