#pragma once

#include "app/account/auth_flow.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_keychain.h"
#include "tests/support/test_env.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace corvana::test {

// One signed-out process per test: private home, the fake backend behind the
// shared client, the secure store over a fake keychain, and a URL opener that
// records instead of starting a browser.
class AccountFixture
{
public:
    AccountFixture();
    ~AccountFixture();

    FakeBackend &backend() { return *m_backend; }
    FakeKeychain &keychain() { return *m_keychain; }
    [[nodiscard]] QList<QUrl> openedUrls() const { return *m_opened; }
    void failBrowser(bool fail) { *m_browserFails = fail; }

    // A stored session as a sign-in and space choice leave it.
    void storeSession(const QString &tenantId, const QString &tenantName, const QString &tenantType = QStringLiteral("free"),
                      const QString &token = QStringLiteral("access-1"));

    [[nodiscard]] static int logCount(const QString &text);
    [[nodiscard]] static bool logged(const QString &text) { return logCount(text) > 0; }

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeKeychain> m_keychain;
    std::shared_ptr<QList<QUrl>> m_opened = std::make_shared<QList<QUrl>>();
    std::shared_ptr<bool> m_browserFails = std::make_shared<bool>(false);
};

// Waits for one emission of done(); the page-close stand-in for a navigator.
class ResultSignal : public QObject
{
    Q_OBJECT
public:
    QCoro::Task<std::optional<bool>> wait();
    void finish(std::optional<bool> result);
Q_SIGNALS:
    void done();

private:
    std::optional<bool> m_result;
};

// The root view as the gate functions see it.
class FakeAuthHost final : public AuthHost
{
public:
    bool mounted = true;
    bool checking = true;
    bool signedIn = false;
    bool navigator = true;
    QList<bool> loginStatuses;
    int trayRefreshes = 0;
    int loggedOutCalls = 0;
    QList<bool> selectorModes;
    std::function<QCoro::Task<std::optional<bool>>(bool forced)> selector;

    [[nodiscard]] bool isMounted() const override { return mounted; }
    void setFlags(bool c, bool s) override;
    [[nodiscard]] bool isChecking() const override { return checking; }
    [[nodiscard]] bool hasNavigator() const override { return navigator; }
    QCoro::Task<std::optional<bool>> openSpaceSelector(bool forced) override;
    QCoro::Task<> setLoginStatus(bool s) override;
    void refreshTray() override { ++trayRefreshes; }
    void popPushedRoutes() override { ++routePops; }
    int routePops = 0;
};

// The main window as the start sequence and the account actions see it.
class FakeMainHost final : public MainWindowHost
{
public:
    explicit FakeMainHost(QWidget *context) : window(context) {}

    bool mounted = true;
    QPointer<QWidget> window;
    QList<AccountFields> applied;
    int loggedOutCalls = 0;
    int sectionRefreshes = 0;
    std::function<QCoro::Task<std::optional<bool>>(bool forced)> selector;
    std::function<QCoro::Task<std::optional<bool>>()> loginRoute;

    [[nodiscard]] bool isMounted() const override { return mounted; }
    void applyAccount(const AccountFields &fields) override { applied.append(fields); }
    QCoro::Task<std::optional<bool>> pushLoginRoute() override;
    QCoro::Task<std::optional<bool>> openSpaceSelector(bool forced) override;
    int refreshSectionsForNewSpace() override { return ++sectionRefreshes; }
    void onLoggedOut() override { ++loggedOutCalls; }
    [[nodiscard]] QWidget *context() const override { return window; }
};

// A selector that answers at once.
[[nodiscard]] std::function<QCoro::Task<std::optional<bool>>(bool)> answerSelector(std::optional<bool> result);

} // namespace corvana::test
