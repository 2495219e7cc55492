#pragma once

#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace corvana {

class WindowDotButton;

// A painted icon button of the title bar; the bell variant carries a dot.
class ShellIconButton : public Clickable
{
    Q_OBJECT
public:
    ShellIconButton(Glyph icon, QString tooltip, std::function<void()> onTap, QWidget *parent = nullptr);

    void setDotVisible(bool on);
    [[nodiscard]] bool isDotVisible() const { return m_dot; }
    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }
    void click() { activate(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_icon;
    bool m_dot = false;
};

// One sidebar row: icon, label, and on "客户" the pending pill.
class SidebarEntry : public Clickable
{
    Q_OBJECT
public:
    SidebarEntry(Glyph icon, QString label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool on);
    void setBadgeCount(int count);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] int badgeCount() const { return m_badge; }
    // "" when no pill shows, else the number on it.
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override { return {164, 38}; }
    void click() { activate(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_icon;
    QString m_label;
    bool m_selected = false;
    int m_badge = 0;
};

// Shows the palette a tap switches to, and toggles the theme.
class ThemeSwitchButton : public Clickable
{
    Q_OBJECT
public:
    explicit ThemeSwitchButton(QWidget *parent = nullptr);

    [[nodiscard]] QString label() const;
    [[nodiscard]] QSize sizeHint() const override { return {164, 36}; }
    void click() { activate(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The current space on the title bar; a tap opens the space selector.
class SpaceChip : public Clickable
{
    Q_OBJECT
public:
    explicit SpaceChip(std::function<void()> onTap, QWidget *parent = nullptr);

    void setSpaceName(const std::optional<QString> &name);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_name;
};

// The 40-pixel strip on top of the main window: window buttons, product name,
// space chip, feedback, bell and account menu; the free width drags the window.
class AccountDropdown;

class MainTitleBar : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onSpace;
        std::function<void()> onFeedback;
        std::function<void()> onBell;
        std::function<void()> onLogin;
        std::function<void()> onSettings;
        std::function<void()> onLogout;
    };

    explicit MainTitleBar(Actions actions, QWidget *parent = nullptr);

    void setAccount(bool on, const std::optional<QString> &userName, const std::optional<QString> &userEmail,
                    const std::optional<QString> &tenantType);
    void setSpaceName(const std::optional<QString> &name);
    void setUnreadDot(bool on);

    [[nodiscard]] SpaceChip *spaceChip() const { return m_chip; }
    [[nodiscard]] ShellIconButton *bell() const { return m_bell; }
    [[nodiscard]] ShellIconButton *feedbackButton() const { return m_feedback; }
    [[nodiscard]] QList<WindowDotButton *> windowButtons() const { return m_dots; }
    [[nodiscard]] AccountDropdown *accountDropdown() const { return m_account; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Actions m_actions;
    QList<WindowDotButton *> m_dots;
    SpaceChip *m_chip;
    ShellIconButton *m_feedback;
    ShellIconButton *m_bell;
    AccountDropdown *m_account;
    bool m_loggedIn = false;
};

} // namespace corvana
