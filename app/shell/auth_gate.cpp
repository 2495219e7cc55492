/*
 * Picks the page shown at the start from two flags of the root view: a progress page while the
 * login state is being checked, then the login screen or the main window. AuthGate::refresh does
 * the choosing and has to be called again after the flags change, as nothing here watches them.
 * Pages are built on demand and dropped once another is shown. The login page and the main window
 * report back through callbacks to the root view, not to the gate. The other classes are the
 * progress page and a fallback login page with its window buttons.
 */
#include "app/shell/auth_gate.h"

#include "app/ui_kit/notice_banner.h"

#include "app/shell/main_window.h"
#include "app/shell/root_view.h"
#include "app/shell_api/shell_registry.h"
#include "app/shell/window_drag_area.h"
#include "app/shell/window_manager.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/window_dot_button.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace corvana {

AuthGate::AuthGate(RootView *root, QWidget *parent)
    : QWidget(parent)
    , m_root(root)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("authGate"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    refresh();
}

QWidget *AuthGate::currentPage() const
{
    return m_stack->currentWidget();
}

// Settles on one wanted page, builds it if it is not there yet, shows it and then drops the
// others. Checking wins over the logged-in flag, so with both true the progress page is shown and
// an existing main window is dropped. A call with unchanged flags keeps the page and its state.
void AuthGate::refresh()
{
    if (!m_root)
        return;
    const bool checking = m_root->isChecking();
    const bool loggedIn = m_root->isLoggedIn();
    QWidget *wanted = nullptr;
    if (checking) {
        if (!m_checkingPage) {
            m_checkingPage = new CheckingPage(this);
            m_stack->addWidget(m_checkingPage);
        }
        wanted = m_checkingPage;
    } else if (!loggedIn) {
        if (!m_loginPage) {
            // The builder may keep this callback for as long as it likes; the QPointer turns a
            // call after the root view is gone into a no-op.
            QPointer<RootView> root = m_root;
            auto onSuccess = [root] {
                if (root)
                    root->enterForcedSpaceSelection();
            };
            const LoginScreenBuilder &build = ShellRegistry::instance().loginScreen();
            QWidget *page = nullptr;
            if (build) {
                // The buttons have no parent yet. A builder that returns a page must have taken
                // them over; one that returns null must not have, since they are deleted below.
                auto *buttons = new LoginWindowButtons;
                page = build(onSuccess, buttons);
                if (page)
                    page = new WindowDragArea(page);
                else
                    delete buttons;
            }
            m_loginPage = page ? page : new LoginPlaceholderPage;
            m_stack->addWidget(m_loginPage);
        }
        wanted = m_loginPage;
    } else {
        if (!m_main) {
            QPointer<RootView> root = m_root;
            m_main = new MainWindow([root] {
                if (root)
                    root->onLoggedOut();
            });
            m_stack->addWidget(m_main);
        }
        wanted = m_main;
    }
    m_stack->setCurrentWidget(wanted);
    // Pages that are not shown go away: the main window ends at logout and a
    // later login starts a fresh one.
    if (wanted != m_main && m_main) {
        // deleteLater lets code still running inside the window return first, which matters if a
        // logout started there leads here. The pointer is cleared at once, so a login before the
        // deletion builds a new window.
        m_stack->removeWidget(m_main);
        m_main->deleteLater();
        m_main = nullptr;
    }
    if (wanted != m_loginPage && m_loginPage) {
        m_stack->removeWidget(m_loginPage);
        m_loginPage->deleteLater();
        m_loginPage = nullptr;
    }
    if (wanted != m_checkingPage && m_checkingPage) {
        m_stack->removeWidget(m_checkingPage);
        m_checkingPage->deleteLater();
        m_checkingPage = nullptr;
    }
}

CheckingPage::CheckingPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("checkingPage"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(new BusyRing(32, this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto caption = [](const AppPalette &p) { return AppTextStyles::caption(p); };
    column->addWidget(new StyledLabel(QStringLiteral("正在检查登录状态…"), caption, this), 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void CheckingPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).background);
}

LoginWindowButtons::LoginWindowButtons(QWidget *parent)
    : QWidget(parent)
{
    setProperty(kWindowButtonsStripProperty, true);
    setFixedHeight(40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 0, 0); // the dots' glow margin makes up the rest
    row->setSpacing(0);
    // instance() hands out a reference, so the lambdas capture the window manager itself and not
    // this local, and stay usable after the constructor returns.
    auto &wm = WindowManager::instance();
    row->addWidget(WindowDotButton::closeToTray([&wm] { wm.close(); }, this));
    row->addWidget(WindowDotButton::minimize([&wm] { wm.minimize(); }, this));
    row->addWidget(WindowDotButton::maximizeRestore([] { WindowDragArea::toggleMaximized(); }, this));
    row->addStretch(1);
}

LoginPlaceholderPage::LoginPlaceholderPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loginPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 16, 12);
    column->addWidget(new LoginWindowButtons(content));
    column->addStretch(1);
    column->addWidget(new StyledLabel(QStringLiteral("澜序 Corvana"),
                                      [](const AppPalette &p) { return textStyle(28, 600, p.textPrimary); }),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(new StyledLabel(QStringLiteral("v1.5.21"),
                                      [](const AppPalette &p) { return AppTextStyles::caption(p); }),
                      0, Qt::AlignRight);
    outer->addWidget(new WindowDragArea(content, this));
}

void LoginPlaceholderPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).background);
}

} // namespace corvana

#include "moc_auth_gate.cpp"
