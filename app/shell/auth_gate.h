#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace corvana {

class MainWindow;
class RootView;

// The start page: "checking", the login screen or the main window, from the
// root view's two flags. The main window exists only while it is shown.
class AuthGate : public QWidget
{
    Q_OBJECT
public:
    explicit AuthGate(RootView *root, QWidget *parent = nullptr);

    [[nodiscard]] MainWindow *mainWindow() const { return m_main; }
    [[nodiscard]] QWidget *currentPage() const;
    void refresh();

private:
    QPointer<RootView> m_root;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_checkingPage;
    QPointer<QWidget> m_loginPage;
    QPointer<MainWindow> m_main;
};

// The centred progress ring (32, stroke 2) with "正在检查登录状态…".
class CheckingPage : public QWidget
{
    Q_OBJECT
public:
    explicit CheckingPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The login screen when the account area is not wired in (the shell's own
// tests): the window buttons, the product name and the version in a drag area.
class LoginPlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPlaceholderPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The round buttons of the login screen (close hides, minimise, maximise/restore).
class LoginWindowButtons : public QWidget
{
    Q_OBJECT
public:
    explicit LoginWindowButtons(QWidget *parent = nullptr);
};

} // namespace corvana
