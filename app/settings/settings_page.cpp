#include "app/settings/settings_page.h"

#include "app/account/auth_flow.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/settings_service.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/core/telemetry_queue.h"
#include "app/core/trace_consent.h"
#include "app/data/sync/sync_conflicts_panel.h"
#include "app/data/sync/sync_status_card.h"
#include "app/settings/about_card.h"
#include "app/settings/local_data_card.h"
#include "app/settings/scheduler_api.h"
#include "app/settings/settings_widgets.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

const QString kSettingsTag = QStringLiteral("Settings");
const QString kTelemetryKey = QStringLiteral("settings_telemetry_enabled");

// One tile of the settings menu.
class MenuTile : public QWidget
{
public:
    MenuTile(const SettingsMenuItem &item, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_item(item)
        , m_selected(selected)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("settings_menu_") + item.id);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(40);
        setMinimumWidth(168);
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        if (m_selected || underMouse()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 8, 8);
            p.fillPath(shape, m_selected ? palette.accentTint : palette.surfaceHover);
        }
        const QColor ink = m_selected ? palette.accent : palette.textSecondary;
        paintGlyph(p, m_item.icon, QRectF(12, height() / 2.0 - 9, 18, 18), ink);
        const TextStyle style = textStyle(14, m_selected ? 700 : 500, m_selected ? palette.textPrimary : palette.textSecondary);
        p.setFont(style.font);
        p.setPen(style.color);
        p.drawText(QRect(40, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, m_item.title);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    SettingsMenuItem m_item;
    bool m_selected;
    std::function<void()> m_onTap;
};

TextStyle captionStyle(const AppPalette &p)
{
    return AppTextStyles::caption(p);
}

void pushRoute(const QString &name)
{
    auto pushing = AppRouter::pushNamed(name);
    (void)pushing;
}

// readPreferenceOrTrue for the usage statistics; a failed read shows on.
bool readPreferenceOrTrue(const std::function<bool()> &reader, const QString &label)
{
    try {
        return reader();
    } catch (const std::exception &error) {
        Logger::error(QStringLiteral("读取偏好设置「") + label + QStringLiteral("」失败，按默认开启展示: ")
                          + QString::fromUtf8(error.what()),
                      kSettingsTag);
        return true;
    }
}

} // namespace

QList<SettingsMenuItem> settingsMenuItems(bool localMode)
{
    QList<SettingsMenuItem> items{
        {QStringLiteral("account"), Glyph::people, QStringLiteral("账号与余额")},
        {QStringLiteral("profile"), Glyph::robot, QStringLiteral("我的画像")},
        {QStringLiteral("general"), Glyph::gear, QStringLiteral("通用设置")},
        {QStringLiteral("data"), Glyph::inventory, QStringLiteral("本地数据")},
        {QStringLiteral("ai"), Glyph::puzzle, QStringLiteral("AI 能力")},
        {QStringLiteral("about"), Glyph::infoOutline, QStringLiteral("关于")},
    };
    if (!localMode)
        items.removeAt(3);
    return items;
}

SettingsPage::SettingsPage(QWidget *parent)
    : SectionPage(parent)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(24, 8, 24, 24);
    row->setSpacing(20);
    auto *menu = new QWidget(body);
    m_menu = new QVBoxLayout(menu);
    m_menu->setContentsMargins(0, 0, 0, 0);
    m_menu->setSpacing(2);
    row->addWidget(menu, 0, Qt::AlignTop);
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 8, 0);
    m_content->setSpacing(16);
    scroll->setWidget(content);
    row->addWidget(scroll, 1);
    m_frame = new PageFrame(QStringLiteral("设置"), body, false, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    rebuild();
    auto opening = refreshAll();
    (void)opening;
}

QList<SettingsMenuItem> SettingsPage::menuItems() const
{
    return settingsMenuItems(FeatureFlags::isLocalMode());
}

QString SettingsPage::shownSectionId() const
{
    const auto items = menuItems();
    return m_selected >= 0 && m_selected < items.size() ? items[m_selected].id : items.front().id;
}

void SettingsPage::selectSection(int index)
{
    m_selected = index;
    rebuild();
}

void SettingsPage::refreshOnShow()
{
    // The space's flags are known only after the login restore.
    if (m_syncCards)
        m_syncCards->setVisible(FeatureFlags::isSyncEnabled());
    // The menu follows the data mode of the space.
    rebuild();
}

int SettingsPage::headerHeight() const
{
    return headerBottomOf(m_frame->header(), this);
}

QCoro::Task<> SettingsPage::refreshAll()
{
    QPointer<SettingsPage> self(this);
    auto login = loadLoginState();
    loadPreferenceToggles();
    co_await login;
    if (!self)
        co_return;
    auto scheduler = loadSchedulerConfig();
    (void)scheduler;
}

QCoro::Task<> SettingsPage::loadLoginState()
{
    QPointer<SettingsPage> self(this);
    m_loadingLoginState = true;
    rebuild();
    try {
        auto restoring = ApiClient::instance().restoreSession();
        co_await restoring;
        if (!self)
            co_return;
        const auto &api = ApiClient::instance();
        m_isLoggedIn = api.isLoggedIn();
        m_userName = api.session().userName;
        m_userEmail = api.session().userEmail;
        m_tenantType = api.session().tenantType;
        m_deviceId = PreferencesStore::instance().getString(QStringLiteral("device_id")).value_or(QString());
    } catch (const std::exception &error) {
        Logger::warning(QStringLiteral("加载登录状态失败（保持未登录展示）: ") + QString::fromUtf8(error.what()), kSettingsTag);
    }
    if (!self)
        co_return;
    m_loadingLoginState = false;
    rebuild();
}

QCoro::Task<> SettingsPage::signIn()
{
    QPointer<SettingsPage> self(this);
    auto host = enclosingAccountHost(this);
    if (!host)
        co_return;
    auto signingIn = ensureSpaceAfterRouteLogin(host);
    const bool ok = co_await signingIn;
    if (!self || !ok)
        co_return;
    auto loading = loadLoginState();
    co_await loading;
}

namespace {

// The main window's logout chain, with the page's own fields cleared first.
class PageLogoutHost final : public MainWindowHost
{
public:
    PageLogoutHost(SettingsPage *page, std::shared_ptr<MainWindowHost> window, std::function<void()> clearPage)
        : m_page(page)
        , m_window(std::move(window))
        , m_clearPage(std::move(clearPage))
    {
    }
    [[nodiscard]] bool isMounted() const override { return !m_page.isNull(); }
    void applyAccount(const AccountFields &fields) override
    {
        m_clearPage();
        if (m_window)
            m_window->applyAccount(fields);
    }
    QCoro::Task<std::optional<bool>> pushLoginRoute() override { co_return std::nullopt; }
    QCoro::Task<std::optional<bool>> openSpaceSelector(bool) override { co_return std::nullopt; }
    int refreshSectionsForNewSpace() override { return 0; }
    void onLoggedOut() override
    {
        if (m_window)
            m_window->onLoggedOut();
    }
    [[nodiscard]] QWidget *context() const override { return m_window ? m_window->context() : m_page.data(); }

private:
    QPointer<SettingsPage> m_page;
    std::shared_ptr<MainWindowHost> m_window;
    std::function<void()> m_clearPage;
};

} // namespace

QCoro::Task<> SettingsPage::confirmLogout()
{
    QPointer<SettingsPage> self(this);
    auto host = std::make_shared<PageLogoutHost>(this, enclosingAccountHost(this), [self] {
        if (!self)
            return;
        self->m_isLoggedIn = false;
        self->m_userName.reset();
        self->m_userEmail.reset();
        self->m_tenantType.reset();
        self->rebuild();
    });
    auto logout = confirmAndLogout(host);
    co_await logout;
}

void SettingsPage::loadPreferenceToggles()
{
    m_showNotifications = SettingsService::instance().showNotifications();
    m_telemetry = readPreferenceOrTrue([] { return TelemetryQueue::isEnabled(); }, QStringLiteral("使用统计上报"));
    m_traceConsent = traceConsentEnabled();
    rebuild();
}

void SettingsPage::applySchedulerConfig(const SchedulerConfig &config)
{
    m_summaryEnabled = config.enabled;
    m_summaryAutoArchive = config.autoArchive;
    m_summaryLastRunAt = config.lastRunAt;
    if (const auto time = splitScheduleTime(config.scheduleTime)) {
        m_summaryHour = time->first;
        m_summaryMinute = time->second;
    }
}

void SettingsPage::setSummaryTime(int hour, int minute)
{
    m_summaryHour = hour;
    m_summaryMinute = minute;
    rebuild();
}

QCoro::Task<> SettingsPage::loadSchedulerConfig()
{
    QPointer<SettingsPage> self(this);
    m_summaryLoading = true;
    rebuild();
    const SchedulerAsk ask = SchedulerAsk::begin();
    auto loading = getSchedulerConfig();
    const auto config = co_await loading;
    // Overtaken, or asked in the space just left: neither the settings nor the card take it.
    const bool current = config && ask.isCurrent();
    if (current)
        mirrorSchedulerConfig(*config);
    if (!self)
        co_return;
    if (current)
        applySchedulerConfig(*config);
    m_summaryLoading = false;
    rebuild();
}

QCoro::Task<> SettingsPage::saveSchedulerConfig(std::optional<bool> enabled, std::optional<QString> scheduleTime,
                                                std::optional<bool> autoArchive)
{
    QPointer<SettingsPage> self(this);
    // The auto-archive switch moves before the answer; a refusal puts it back.
    const bool archiveBefore = m_summaryAutoArchive;
    if (autoArchive)
        m_summaryAutoArchive = *autoArchive;
    m_summarySaving = true;
    rebuild();
    const SchedulerAsk ask = SchedulerAsk::begin();
    auto saving = updateSchedulerConfig(enabled, scheduleTime, autoArchive);
    const auto config = co_await saving;
    const bool current = ask.isCurrent();
    if (config && current)
        mirrorSchedulerConfig(*config);
    if (!self)
        co_return;
    // An overtaken answer, or one from the space just left, ends without a toast.
    if (current && config) {
        applySchedulerConfig(*config);
        showSuccessToast(this, QStringLiteral("配置已更新"));
    } else if (current) {
        if (autoArchive)
            m_summaryAutoArchive = archiveBefore;
        showErrorToast(this, QStringLiteral("保存失败，请重试"), {{}, QStringLiteral("定时 AI 汇总")});
    }
    m_summarySaving = false;
    rebuild();
}

QCoro::Task<> SettingsPage::runSchedulerNow()
{
    QPointer<SettingsPage> self(this);
    m_summaryRunning = true;
    rebuild();
    auto running = corvana::runSchedulerNow();
    const auto answer = co_await running;
    if (!self)
        co_return;
    if (!answer) {
        showErrorToast(this, QStringLiteral("执行失败，请重试"), {{}, QStringLiteral("定时 AI 汇总")});
    } else {
        const auto result = SchedulerRunResult::fromJson(*answer);
        if (result.lastRunAt)
            m_summaryLastRunAt = result.lastRunAt;
        showSuccessToast(this, result.message, {QStringLiteral("AI汇总已完成")});
    }
    m_summaryRunning = false;
    rebuild();
}

void SettingsPage::rebuild()
{
    rebuildMenu();
    rebuildContent();
}

void SettingsPage::rebuildMenu()
{
    clearLayout(m_menu);
    const auto items = menuItems();
    const QString shownId = shownSectionId();
    QPointer<SettingsPage> self(this);
    for (int i = 0; i < items.size(); ++i) {
        m_menu->addWidget(new MenuTile(items[i], items[i].id == shownId, [self, i] {
            if (self)
                self->selectSection(i);
        }, m_menu->parentWidget()));
    }
    m_menu->addStretch(1);
}

void SettingsPage::rebuildContent()
{
    const QString id = shownSectionId();
    if (id == m_builtSection && (id == QStringLiteral("data") || id == QStringLiteral("about")))
        return;
    m_builtSection = id;
    clearLayout(m_content);
    m_syncCards = nullptr;
    if (id == QStringLiteral("profile")) {
        if (const auto build = ShellRegistry::instance().slot<AreaSlot::profileEditor>()) {
            m_content->addWidget(build());
        } else {
            auto *card = new SettingsCard(Glyph::robot, QStringLiteral("我的画像"));
            card->body()->addWidget(new EmptyState(glyphIcon(Glyph::robot), QStringLiteral("我的画像"),
                                                   QStringLiteral("画像编辑即将开放")));
            m_content->addWidget(card);
        }
    } else if (id == QStringLiteral("general")) {
        m_content->addWidget(appearanceCard());
        m_content->addWidget(generalCard());
    } else if (id == QStringLiteral("data")) {
        addDataSection(m_content);
    } else if (id == QStringLiteral("ai")) {
        m_content->addWidget(schedulerCard());
        m_content->addWidget(entryCard(Glyph::robot, QStringLiteral("AI 记忆"), QStringLiteral("记忆管理"),
                                       QStringLiteral("查看和管理 Agent 记住的偏好、决策和实体"),
                                       QStringLiteral("/memory-settings")));
        m_content->addWidget(entryCard(Glyph::timeline, QStringLiteral("自动任务"), QStringLiteral("定时自动化"),
                                       QStringLiteral("创建定时任务让 Agent 自动执行"),
                                       QStringLiteral("/automation-settings")));
        m_content->addWidget(entryCard(Glyph::hub, QStringLiteral("模型设置"), QStringLiteral("自定义模型（BYOK）"),
                                       QStringLiteral("接入自有模型 Key，Agent 对话可指定使用，不消耗积分"),
                                       QStringLiteral("/model-settings")));
    } else if (id == QStringLiteral("about")) {
        auto *card = new SettingsCard(Glyph::infoOutline, QString());
        // The about card brings its own header.
        const std::unique_ptr<QLayoutItem> header(card->body()->takeAt(0));
        delete header->widget();
        card->body()->addWidget(new AboutCard);
        m_content->addWidget(card);
    } else {
        m_content->addWidget(accountCard());
    }
    m_content->addStretch(1);
}

QWidget *SettingsPage::accountCard()
{
    auto *card = new SettingsCard(Glyph::people, QStringLiteral("账户"));
    card->setObjectName(QStringLiteral("settingsAccountCard"));
    auto *body = card->body();
    QPointer<SettingsPage> self(this);
    if (m_loadingLoginState) {
        body->addWidget(new BusyRing(20));
        return card;
    }
    if (!m_isLoggedIn) {
        body->addWidget(new StyledLabel(QStringLiteral("访客用户"),
                                        [](const AppPalette &p) { return textStyle(16, 600, p.textPrimary); }));
        body->addWidget(new StyledLabel(QStringLiteral("登录后可解锁更多功能"), captionStyle));
        auto *login = new CorvanaButton(QStringLiteral("登录 / 注册"), [self] {
            if (self) {
                auto signingIn = self->signIn();
                (void)signingIn;
            }
        });
        login->setObjectName(QStringLiteral("settingsLogin"));
        body->addWidget(login);
        return card;
    }
    auto *who = new QWidget;
    auto *whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(0, 0, 0, 0);
    whoRow->setSpacing(12);
    whoRow->addWidget(new GlyphView(Glyph::people, 36));
    auto *names = new QVBoxLayout;
    auto *name = new StyledLabel(m_userName.value_or(QStringLiteral("用户")),
                                 [](const AppPalette &p) { return textStyle(15, 700, p.textPrimary); });
    name->setObjectName(QStringLiteral("settingsUserName"));
    names->addWidget(name);
    names->addWidget(new StyledLabel(m_userEmail.value_or(QString()), captionStyle));
    whoRow->addLayout(names, 1);
    body->addWidget(who);
    body->addWidget(dividerLine(card));
    if (m_tenantType == QStringLiteral("team") || m_tenantType == QStringLiteral("enterprise")) {
        QWidget *trailing = m_enterprise.isOpening() ? static_cast<QWidget *>(new BusyRing(14))
                                                     : new GlyphView(Glyph::openInNew, 16);
        auto *row = new EntryRow(Glyph::workspaces, QStringLiteral("企业管理后台"), {}, trailing, [self] {
            if (!self || self->m_enterprise.isOpening())
                return;
            auto opening = [](QPointer<SettingsPage> page) -> QCoro::Task<> {
                auto run = page->m_enterprise.open(page, page->m_deviceId);
                page->rebuild();
                co_await run;
                if (page)
                    page->rebuild();
            };
            auto running = opening(self);
            (void)running;
        });
        row->setObjectName(QStringLiteral("settingsEnterpriseRow"));
        body->addWidget(row);
        body->addWidget(dividerLine(card));
    }
    auto *logout = new CorvanaButton(QStringLiteral("退出登录"), [self] {
        if (self) {
            auto loggingOut = self->confirmLogout();
            (void)loggingOut;
        }
    }, CorvanaButtonVariant::secondary);
    logout->setObjectName(QStringLiteral("settingsLogout"));
    body->addWidget(logout, 0, Qt::AlignLeft);
    return card;
}

QWidget *SettingsPage::appearanceCard()
{
    auto *card = new SettingsCard(Glyph::sun, QStringLiteral("外观"));
    card->setObjectName(QStringLiteral("settingsAppearanceCard"));
    ThemeProvider *provider = ThemeProvider::find(this);
    ThemeController &theme = provider && provider->controller() ? *provider->controller() : ThemeController::instance();
    const bool dark = theme.palette().isDark;
    const QString name = dark ? QStringLiteral("深空蓝") : QStringLiteral("极光白");
    const bool system = theme.mode() == AppThemeMode::system;
    const QString line = system ? QStringLiteral("当前：跟随系统（") + name + QStringLiteral("）") : QStringLiteral("当前：") + name;
    QPointer<ThemeController> controller(&theme);
    QPointer<SettingsPage> self(this);
    auto *row = new SwitchRow(dark ? Glyph::moon : Glyph::sun, QStringLiteral("主题风格"), line, dark, [controller, self](bool) {
        if (!controller)
            return;
        controller->toggle();
        if (self)
            self->rebuild();
    });
    row->setObjectName(QStringLiteral("settingsThemeRow"));
    card->body()->addWidget(row);
    auto *follow = new LabeledCheckbox(system, [controller, self](bool ticked) {
        if (!controller)
            return;
        // Unticking keeps the look: the palette in use becomes the stored mode.
        controller->setMode(ticked ? AppThemeMode::system
                                   : (controller->palette().isDark ? AppThemeMode::dark : AppThemeMode::light));
        if (self)
            self->rebuild();
    }, QStringLiteral("跟随系统外观"));
    follow->setObjectName(QStringLiteral("settingsFollowSystem"));
    auto *indent = new QHBoxLayout;
    indent->setContentsMargins(30, 0, 0, 0);
    indent->addWidget(follow, 0, Qt::AlignLeft);
    card->body()->addLayout(indent);
    return card;
}

QWidget *SettingsPage::generalCard()
{
    auto *card = new SettingsCard(Glyph::gear, QStringLiteral("通用"));
    card->setObjectName(QStringLiteral("settingsGeneralCard"));
    QPointer<SettingsPage> self(this);
    auto *body = card->body();
    body->addWidget(new SwitchRow(Glyph::bell, QStringLiteral("显示通知"), QStringLiteral("接收应用内的提示通知"),
                                  m_showNotifications, [self](bool on) {
                                      SettingsService::instance().setShowNotifications(on);
                                      if (!self)
                                          return;
                                      self->m_showNotifications = on;
                                      self->rebuild();
                                  }, QStringLiteral("pref_pending_notifications")));
    body->addWidget(dividerLine(card));
    const auto storedSwitch = [self](const QString &key, std::optional<bool> SettingsPage::*field) {
        return [self, key, field](bool on) {
            // A failed write keeps the switch where it was.
            if (!PreferencesStore::instance().setBool(key, on) || !self)
                return;
            self->*field = on;
            self->rebuild();
        };
    };
    body->addWidget(new SwitchRow(Glyph::timeline, QStringLiteral("使用统计上报"),
                                  QStringLiteral("匿名上报 Agent 使用统计（意图/耗时/路由），不含业务数据"), m_telemetry,
                                  storedSwitch(kTelemetryKey, &SettingsPage::m_telemetry),
                                  QStringLiteral("pref_pending_telemetry")));
    body->addWidget(dividerLine(card));
    body->addWidget(new SwitchRow(
        Glyph::checkCircle, QStringLiteral("数据共享"),
        QStringLiteral("你的提示词、上下文及使用数据将用于产品改进，以便提供更好的服务。关闭后仅上报运行元数据（路由来源、状态、积分与迭代数），不上传提问、回复与思考内容。"),
        m_traceConsent, storedSwitch(traceConsentKey(), &SettingsPage::m_traceConsent),
        QStringLiteral("pref_pending_trace")));
    if (!FeatureFlags::isLocalMode()) {
        body->addWidget(dividerLine(card));
        auto *chevron = new CorvanaButton(QStringLiteral("›"), [] { pushRoute(QStringLiteral("/goals")); },
                                          CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        auto *goals = new EntryRow(Glyph::calendar, QStringLiteral("目标管理"), QStringLiteral("长期目标与计划进度追踪"),
                                   chevron, [] { pushRoute(QStringLiteral("/goals")); });
        goals->setObjectName(QStringLiteral("settingsGoalsRow"));
        body->addWidget(goals);
    }
    return card;
}

QWidget *SettingsPage::schedulerCard()
{
    auto *card = new SettingsCard(Glyph::robot, QStringLiteral("定时 AI 汇总"));
    card->setObjectName(QStringLiteral("settingsSchedulerCard"));
    auto *body = card->body();
    if (m_summaryLoading) {
        body->addWidget(new BusyRing(20));
        return card;
    }
    QPointer<SettingsPage> self(this);
    // An empty time text: not given.
    const auto save = [self](std::optional<bool> enabled, const QString &time, std::optional<bool> archive) {
        if (self)
            self->requestSave(enabled, time, archive);
    };
    auto *enable = new SwitchRow(Glyph::calendar, QStringLiteral("启用定时汇总"), {}, m_summaryEnabled,
                                 m_summarySaving ? std::function<void(bool)>() : [save, self](bool on) {
                                     // The switch shows the stored value until the answer moves it.
                                     if (self)
                                         self->rebuild();
                                     save(on, QString(), std::nullopt);
                                 });
    enable->setObjectName(QStringLiteral("schedulerEnableRow"));
    body->addWidget(enable);
    if (m_summaryEnabled) {
        auto *picker = new HourMinutePicker(m_summaryHour, m_summaryMinute, [self](int hour) {
            if (self)
                self->setSummaryTime(hour, self->m_summaryMinute);
        }, [self](int minute) {
            if (self)
                self->setSummaryTime(self->m_summaryHour, minute);
        });
        picker->setObjectName(QStringLiteral("schedulerPicker"));
        body->addWidget(picker, 0, Qt::AlignLeft);
        auto *saveTime = new CorvanaButton(QStringLiteral("保存时间"), m_summarySaving ? std::function<void()>() : [save, self] {
            if (self)
                save(std::nullopt, joinScheduleTime(self->m_summaryHour, self->m_summaryMinute), std::nullopt);
        }, CorvanaButtonVariant::secondary);
        saveTime->setObjectName(QStringLiteral("schedulerSaveTime"));
        body->addWidget(saveTime, 0, Qt::AlignLeft);
        auto *archive = new SwitchRow(Glyph::checkCircle, QStringLiteral("自动确认归档"), {}, m_summaryAutoArchive,
                                      m_summarySaving ? std::function<void(bool)>() : [save](bool on) {
                                          save(std::nullopt, QString(), on);
                                      });
        archive->setToolTip(QStringLiteral("开启后，定时AI汇总将自动确认并归档当天所有待处理数据"));
        archive->setObjectName(QStringLiteral("schedulerArchiveRow"));
        body->addWidget(archive);
    }
    if (m_summaryLastRunAt) {
        auto *last = new StyledLabel(QStringLiteral("上次运行: ") + formatLastSyncTime(*m_summaryLastRunAt), captionStyle);
        last->setObjectName(QStringLiteral("schedulerLastRun"));
        body->addWidget(last);
    }
    auto *run = new CorvanaButton(QStringLiteral("立即执行"), [self] {
        if (self && !self->m_summaryRunning) {
            auto running = self->runSchedulerNow();
            (void)running;
        }
    });
    run->setObjectName(QStringLiteral("schedulerRunNow"));
    run->setLoading(m_summaryRunning);
    body->addWidget(run, 0, Qt::AlignLeft);
    return card;
}

void SettingsPage::requestSave(std::optional<bool> enabled, const QString &time, std::optional<bool> archive)
{
    std::optional<QString> scheduleTime;
    if (!time.isEmpty())
        scheduleTime = time;
    auto saving = saveSchedulerConfig(enabled, scheduleTime, archive);
    (void)saving;
}

QWidget *SettingsPage::entryCard(Glyph glyph, const QString &header, const QString &title, const QString &line,
                                 const QString &route)
{
    auto *card = new SettingsCard(glyph, header);
    auto *manage = new CorvanaButton(QStringLiteral("管理"), [route] { pushRoute(route); },
                                     CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    manage->setObjectName(route);
    card->body()->addWidget(new EntryRow(glyph, title, line, manage));
    return card;
}

void SettingsPage::addDataSection(QVBoxLayout *column)
{
    auto *local = new SettingsCard(Glyph::inventory, QString());
    const std::unique_ptr<QLayoutItem> header(local->body()->takeAt(0));
    delete header->widget();
    local->body()->addWidget(new LocalDataCard);
    column->addWidget(local);
    if (const auto build = ShellRegistry::instance().slot<AreaSlot::backupPanel>())
        column->addWidget(build());
    auto *sync = new QWidget;
    sync->setObjectName(QStringLiteral("settingsSyncCards"));
    auto *syncColumn = new QVBoxLayout(sync);
    syncColumn->setContentsMargins(0, 0, 0, 0);
    syncColumn->setSpacing(16);
    syncColumn->addWidget(new SyncStatusCard(sync));
    syncColumn->addWidget(new SyncConflictsPanel(sync));
    sync->setVisible(FeatureFlags::isSyncEnabled());
    column->addWidget(sync);
    m_syncCards = sync;
}

} // namespace corvana

#include "moc_settings_page.cpp"
