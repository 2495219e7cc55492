#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QMenu;
class QSystemTrayIcon;

namespace corvana {

// One tray menu line; an empty key is the title line, "separator" a rule.
struct TrayMenuEntry
{
    QString key;
    QString label;
    QString icon;
};

// The menu for a login state and pending count, top to bottom.
[[nodiscard]] QList<TrayMenuEntry> trayMenuEntries(bool loggedIn, int pendingCount);

// The application's icon in the system tray and its menu, rebuilt whole on
// every refresh. Every operation logs its own failure and never raises; a
// desktop without a tray simply has no icon (the window then minimises on close).
class TrayService : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static TrayService &instance();

    QCoro::Task<> init();
    void setTrayIcon();
    // Rebuilds the menu; a known pending count is shown without asking again.
    QCoro::Task<> updateMenu(std::optional<int> pendingCount = std::nullopt);
    void refreshIfReady(std::optional<int> pendingCount = std::nullopt);
    void dispose();

    [[nodiscard]] bool isInitialised() const { return m_initialised; }
    // True while an icon sits in a system tray the desktop actually shows.
    [[nodiscard]] bool hasVisibleIcon() const;
    [[nodiscard]] QList<TrayMenuEntry> currentEntries() const { return m_entries; }
    [[nodiscard]] int iconSetCount() const { return m_iconSets; }

    // Light strokes for dark panels and dark strokes for light ones; a badge
    // ("1" … "99", "99+") in a red disc at the top right when not empty.
    [[nodiscard]] static QIcon trayIcon(bool darkPanel, const QString &badge = {});
    // The badge painted on the icon, kept across icon rebuilds; empty removes it.
    void setBadgeText(const QString &badge);
    [[nodiscard]] QString badgeText() const { return m_badge; }

    // Opens the menu at the pointer (the icon's left click).
    void popUpMenu();

    // Tests: forget the icon and state.
    void resetForTests();

Q_SIGNALS:
    // The icon was clicked (either button): the root view opens the menu.
    void iconClicked();
    void menuClicked(const QString &key);

private:
    TrayService() = default;

    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
    QList<TrayMenuEntry> m_entries;
    bool m_initialised = false;
    bool m_initRunning = false;
    int m_iconSets = 0;
    QString m_badge;
    // The count last asked of the icon's badge (-1: unknown, a send failed),
    // and that request's number.
    int m_requestedBadgeCount = 0;
    quint64 m_badgeRequest = 0;
};

} // namespace corvana
