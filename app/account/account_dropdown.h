#pragma once

#include "app/account/account_widgets.h"
#include "app/ui_kit/overlay_entry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

// The account popup's content: avatar with name and e-mail, "设置", "退出登录".
class AccountMenu : public QWidget
{
    Q_OBJECT
public:
    static constexpr int width = 260;

    AccountMenu(const std::optional<QString> &userName, const std::optional<QString> &userEmail,
                std::function<void()> onSettings, std::function<void()> onLogout, QWidget *parent = nullptr);

    // One row: icon and label, the whole row is the tap target.
    [[nodiscard]] static QWidget *item(Glyph icon, const QString &label, std::function<void()> action,
                                       bool danger = false, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The transparent layer over the whole window that holds the popup; a click
// outside the menu closes it. The menu opens below the anchor, right edges
// aligned, at least 8 px inside the window.
class AccountMenuLayer : public OverlayEntry
{
    Q_OBJECT
public:
    AccountMenuLayer(QWidget *anchor, AccountMenu *menu);

    [[nodiscard]] AccountMenu *menu() const { return m_menu; }
    // Closes the popup (once; later calls do nothing).
    void dismiss();

protected:
    void relayout() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
    AccountMenu *m_menu;
};

// The sidebar's account entry. Signed in: "账户", a tap opens the popup;
// signed out: "登录账户", a tap starts the sign-in.
class AccountDropdown : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<void()> onSignIn{};
        std::function<void()> onSettings{};
        std::function<void()> onLogout{};
    };

    explicit AccountDropdown(Options options, QWidget *parent = nullptr);

    void setAccount(bool signedIn, std::optional<QString> userName, std::optional<QString> userEmail,
                    std::optional<QString> tenantType);
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool isSignedIn() const { return m_signedIn; }
    // The open popup, or null.
    [[nodiscard]] AccountMenuLayer *openLayer() const { return m_layer && m_layer->isVisible() ? m_layer.data() : nullptr; }

    void activate();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void openMenu();
    // Closes the popup first, then runs the row's action.
    void runAfterClose(const std::function<void()> &action);

    Options m_options;
    bool m_signedIn = false;
    bool m_hovered = false;
    std::optional<QString> m_userName;
    std::optional<QString> m_userEmail;
    std::optional<QString> m_tenantType;
    QPointer<AccountMenuLayer> m_layer;
};

} // namespace corvana
