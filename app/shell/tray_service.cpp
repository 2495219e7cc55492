/*
 * Keeps the system tray icon, its menu and the pending-count badge in step with the login state.
 * init() sets the icon and then runs updateMenu, which finds the count, builds a fresh menu, swaps
 * it in and sends the count on as a badge. Clicks leave as signals, and the owner decides what
 * they do. Several steps wait on coroutines, so flags and a request number guard against
 * overlapping calls. dispose() returns the service to a state from which init() can run again.
 */
#include "app/shell/tray_service.h"

#include "app/core/api_client.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/shell_api/pending_count.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/theme_controller.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace corvana {

namespace {

QIcon menuGlyph(Glyph glyph, const QColor &color)
{
    QIcon icon;
    // Drawn at several sizes so that Qt can pick a near match instead of scaling one bitmap.
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintGlyph(painter, glyph, QRectF(0, 0, size, size), color);
        // Painting has to end before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// The count matters only when logged in: (true, 3) gives "待确认项 (3)" with a bell, (true, 0) the
// plain label, and (false, 3) the sign-in hint. The keys must match those tested in
// RootView::onTrayMenuClick.
QList<TrayMenuEntry> trayMenuEntries(bool loggedIn, int pendingCount)
{
    const QString separator = QStringLiteral("separator");
    QString pending = QStringLiteral("待确认项 (请先登录)");
    QString pendingIcon;
    if (loggedIn && pendingCount >= 1) {
        pending = QStringLiteral("待确认项 (") + QString::number(pendingCount) + QLatin1Char(')');
        // Only tells updateMenu that an icon is wanted; the emoji itself is never drawn there.
        pendingIcon = QStringLiteral("🔔");
    } else if (loggedIn) {
        pending = QStringLiteral("待确认项");
    }
    return {
        {QString(), QStringLiteral("澜序 Corvana"), QString()},
        {separator, QString(), QString()},
        {QStringLiteral("pending"), pending, pendingIcon},
        {separator, QString(), QString()},
        {QStringLiteral("show"), QStringLiteral("打开主窗口"), QString()},
        {QStringLiteral("capture"), loggedIn ? QStringLiteral("截图识别 (Ctrl+Shift+E)") : QStringLiteral("截图识别 (请先登录)"),
         QString()},
        {separator, QString(), QString()},
        {QStringLiteral("quit"), QStringLiteral("退出"), QString()},
    };
}

// Created on first use and never deleted, so no destructor of a QObject runs after the application
// object has gone.
TrayService &TrayService::instance()
{
    static TrayService *service = new TrayService;
    return *service;
}

QIcon TrayService::trayIcon(bool darkPanel, const QString &badge)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = darkPanel ? QColor(0xF2, 0xF4, 0xF8) : QColor(0x1F, 0x23, 0x2B);
        // The waves are laid out on a 24-unit grid and scaled: at size 48 s is 2, which puts them
        // at y 14, 24 and 34, running from x 6 to 42.
        const qreal s = size / 24.0;
        painter.setPen(QPen(ink, 2.0 * s, Qt::SolidLine, Qt::RoundCap));
        // Three waves: the "澜" of the product name.
        for (int i = 0; i < 3; ++i) {
            QPainterPath wave;
            const qreal y = (7 + i * 5) * s;
            wave.moveTo(3 * s, y);
            wave.cubicTo(7 * s, y - 3 * s, 9 * s, y + 3 * s, 12 * s, y);
            wave.cubicTo(15 * s, y - 3 * s, 17 * s, y + 3 * s, 21 * s, y);
            painter.drawPath(wave);
        }
        if (!badge.isEmpty()) {
            // A red pill over the top right, wide enough for "99+".
            const qreal h = size * 0.6;
            QFont font = painter.font();
            // At size 16 the pill is 9.6 high and the text 6 pixels; the lower bound keeps the
            // font size from falling below that.
            font.setPixelSize(qMax(6, int(h * 0.72)));
            font.setBold(true);
            // At least as wide as high, which makes a short badge a circle, and never wider than
            // the icon. At size 24 h is 14.4 and the padding 5.76: a text 6 wide gives 14.4, one
            // 20 wide would need 25.76 and is cut to 24.
            const qreal w = qMin<qreal>(size, qMax(h, QFontMetricsF(font).horizontalAdvance(badge) + h * 0.4));
            const QRectF pill(size - w, 0, w, h);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xF0, 0x3E, 0x3E));
            painter.drawRoundedRect(pill, h / 2, h / 2);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(pill, Qt::AlignCenter, badge);
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QCoro::Task<> TrayService::init()
{
    // m_initRunning covers the time spent waiting below, when m_initialised is still false and a
    // second call would start over.
    if (m_initialised || m_initRunning)
        co_return;
    m_initRunning = true;
    try {
        // Without a system tray this logs and returns normally, so initialisation still completes,
        // with a menu but no icon.
        setTrayIcon();
        auto updating = updateMenu();
        co_await updating;
        m_initialised = true;
        Logger::info(QStringLiteral("托盘服务初始化完成"));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("托盘服务初始化失败：") + QString::fromUtf8(e.what()));
    }
    // Cleared after failure as well, so a later call can try again.
    m_initRunning = false;
}

void TrayService::setTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Logger::error(QStringLiteral("设置托盘图标失败：") + QStringLiteral("系统托盘不可用"));
        return;
    }
    // The icon object is reused on later calls, so the click handler is connected once per icon.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The right button opens the context menu by itself.
            if (reason == QSystemTrayIcon::Trigger)
                Q_EMIT iconClicked();
        });
    }
    const PlatformBrightness *brightness = PlatformBrightness::system();
    // An unknown brightness counts as dark and gives light strokes.
    m_icon->setIcon(trayIcon(!brightness || brightness->isDark(), m_badge));
    m_icon->setToolTip(QStringLiteral("澜序 Corvana"));
    m_icon->show();
    ++m_iconSets;
    Logger::info(QStringLiteral("托盘图标设置成功"));
}

// May be called before the icon exists: the text is kept and painted by the next setTrayIcon.
void TrayService::setBadgeText(const QString &badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    if (m_icon)
        setTrayIcon();
}

QCoro::Task<> TrayService::updateMenu(std::optional<int> pendingCount)
{
    QPointer<TrayService> self(this);
    try {
        const bool loggedIn = ApiClient::instance().isLoggedIn();
        // A count passed in is used as it is; otherwise 0 stands until one is loaded.
        int count = pendingCount.value_or(0);
        // Before the space is applied the count would be read from the wrong place; the
        // window's count follows once it is.
        if (loggedIn && !pendingCount && isSpaceApplied()) {
            auto counting = PendingCountSource::load();
            count = co_await counting;
        }
        if (!self)
            co_return;
        const QList<TrayMenuEntry> entries = trayMenuEntries(loggedIn, count);
        auto *menu = new QMenu;
        for (const TrayMenuEntry &entry : entries) {
            if (entry.key == QStringLiteral("separator")) {
                menu->addSeparator();
                continue;
            }
            const QString key = entry.key;
            // The key is captured by value because the entries are local to this call, while the
            // action lives as long as the menu. The title line has an empty key and sends nothing.
            QAction *action = menu->addAction(entry.label, this, [this, key] {
                if (!key.isEmpty())
                    Q_EMIT menuClicked(key);
            });
            // The bell as a drawn icon: an emoji in the label is a blank box
            // on desktops without an emoji font.
            if (!entry.icon.isEmpty())
                action->setIcon(menuGlyph(Glyph::bell, menu->palette().color(QPalette::Text)));
        }
        // Deleted later, not at once: this refresh may have been set off by a click in that very
        // menu.
        if (m_menu)
            m_menu->deleteLater();
        m_menu = menu;
        // QSystemTrayIcon does not take ownership of its context menu, which is why m_menu tracks
        // it and the old one is deleted here.
        if (m_icon)
            m_icon->setContextMenu(menu);
        m_entries = entries;
        // The icon's badge follows the same count (none when logged out).
        // Compared with the count last asked for, not the last one the host
        // took: its answer can be seconds away at start, and a change back in
        // the meantime must still be sent (the newer send ends the older).
        if (count != m_requestedBadgeCount) {
            m_requestedBadgeCount = count;
            // Numbers the sends so that a late failure cannot undo a newer one. If 3 goes out as
            // request 1 and 0 as request 2, a failure of request 1 no longer matches and leaves
            // the recorded 0 alone.
            const quint64 request = ++m_badgeRequest;
            auto sending = setBadgeCount(count);
            const bool sent = co_await sending;
            // Given up on: the host's badge is unknown, so the next count is sent.
            if (!sent && self && request == m_badgeRequest)
                m_requestedBadgeCount = -1;
        }
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("更新托盘菜单失败：") + QString::fromUtf8(e.what()));
    }
}

// Skipped before init() has finished, since init() builds the menu itself. The update is not
// awaited.
void TrayService::refreshIfReady(std::optional<int> pendingCount)
{
    if (m_initialised)
        updateMenu(pendingCount);
}

void TrayService::popUpMenu()
{
    if (m_menu)
        m_menu->popup(QCursor::pos());
}

// Availability is asked as well because an icon that was shown still reports itself visible when
// the desktop has no tray. RootView relies on this before hiding the window.
bool TrayService::hasVisibleIcon() const
{
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

// Safe to repeat. Deletion is deferred because the quit entry calls this from the menu being
// deleted, while the pointers are cleared at once so that hasVisibleIcon and popUpMenu see nothing
// left.
void TrayService::dispose()
{
    if (m_icon) {
        m_icon->hide();
        m_icon->deleteLater();
    }
    m_icon = nullptr;
    if (m_menu)
        m_menu->deleteLater();
    m_menu = nullptr;
    // Stops refreshIfReady from building a menu for an icon that is gone, and lets init() run
    // again.
    m_initialised = false;
    Logger::info(QStringLiteral("托盘服务已清理"));
}

// Deletes at once, without an event loop; the guarded pointers become null by themselves.
void TrayService::resetForTests()
{
    if (m_icon)
        delete m_icon.data();
    if (m_menu)
        delete m_menu.data();
    m_entries.clear();
    m_initialised = false;
    m_initRunning = false;
    m_iconSets = 0;
    m_badge.clear();
    m_requestedBadgeCount = 0;
}

} // namespace corvana

#include "moc_tray_service.cpp"
