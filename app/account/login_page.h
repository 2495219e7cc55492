#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class CorvanaCard;
class StyledLabel;

enum class AuthPageState { idle, requesting, waiting, success, expired, denied, error };

[[nodiscard]] QString authPageStateName(AuthPageState state);

// The sign-in screen: browser device flow with its state card. Owns the two
// timers of one attempt; closing the page or "取消" ends the attempt. Answers
// of a closed page or of an attempt replaced by a new start are dropped; after
// "取消" an approval still in flight signs in (its code is used up on the
// server). Every failure ends in a state with a message from which
// "使用浏览器登录" starts over.
class LoginPage : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Runs 600 ms after a saved sign-in (the gate: the forced space selection).
        std::function<void()> onLoginSuccess{};
        // Shown as a route: whether the navigator can close the page, and the close with true.
        std::function<bool()> canClose{};
        std::function<void()> closeWithTrue{};
        // The length of one second of the poll and tick timers (tests shorten it).
        std::chrono::milliseconds second{1000};
        std::chrono::milliseconds successDelay{600};
        // The window's title strip, laid along the top when given.
        QWidget *topStrip = nullptr;
    };

    explicit LoginPage(Options options, QWidget *parent = nullptr);
    ~LoginPage() override;

    [[nodiscard]] AuthPageState state() const { return m_state; }
    [[nodiscard]] int waited() const { return m_waited; }
    [[nodiscard]] int expiresIn() const { return m_expiresIn; }
    [[nodiscard]] int interval() const { return m_interval; }
    [[nodiscard]] const std::optional<QString> &message() const { return m_message; }
    [[nodiscard]] const std::optional<QString> &deviceCode() const { return m_deviceCode; }
    // The sign-in address shown for copying when the browser could not be opened.
    [[nodiscard]] const std::optional<QUrl> &shownLoginUrl() const { return m_shownLoginUrl; }
    [[nodiscard]] bool isPollTimerActive() const;
    // The card's texts top to bottom, for tests and screen readers.
    [[nodiscard]] QStringList cardTexts() const;

    // "使用浏览器登录"
    QCoro::Task<> startDeviceLogin();
    // "取消"
    void cancelDeviceLogin();
    // "复制链接"
    void copyLoginUrl();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setState(AuthPageState state, std::optional<QString> message = std::nullopt);
    void startDeviceLoginPolling();
    void stopTimers();
    void onTick();
    QCoro::Task<> pollDeviceLoginOnce(QString deviceCode, quint64 attempt);
    void scheduleCompletion(quint64 attempt);
    void complete();
    void rebuildCard();
    void addLoginUrl(QVBoxLayout *layout);
    [[nodiscard]] QString waitingText() const;

    Options m_options;
    AuthPageState m_state = AuthPageState::idle;
    std::optional<QString> m_deviceCode;
    int m_interval = 2;
    int m_expiresIn = 600;
    int m_waited = 0;
    std::optional<QString> m_message;
    std::optional<QUrl> m_shownLoginUrl;
    bool m_urlCopied = false;
    bool m_polling = false;
    bool m_saving = false;
    quint64 m_attempt = 0;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_tickTimer = nullptr;

    QVBoxLayout *m_cardLayout = nullptr;
    QWidget *m_cardBody = nullptr;
    StyledLabel *m_waitingLabel = nullptr;
};

} // namespace corvana
