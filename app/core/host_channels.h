#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace corvana {

class MethodChannel;
struct MethodCall;
class MethodReply;

namespace channel_names {
inline const QString screenshot = QStringLiteral("com.corvana/screenshot");
inline const QString deepLink = QStringLiteral("corvana/deep_link");
inline const QString visionOcr = QStringLiteral("corvana.dev/vision_ocr");
inline const QString updater = QStringLiteral("corvana/sparkle_updater");
} // namespace channel_names

// The application's end of a host channel (on the application messenger).
[[nodiscard]] MethodChannel applicationChannel(const QString &name);

// Opens the native screenshot editor; failures are logged, never raised.
QCoro::Task<> showScreenshotOverlay();

// The pending count on the tray icon's badge (none at 0), retried as the login
// state is; true once the host took it. Failures are logged, never raised.
QCoro::Task<bool> setBadgeCount(int count);

// Tells the host the login state. A failing host is retried up to five times
// (pauses of 300, 600 … 1,500 ms); a newer call cancels the retries of an
// older one, so the host ends with the value asked for last.
QCoro::Task<> setLoginStatus(bool isLoggedIn);
// Tests: the pause unit (300 ms) of the retries.
void setLoginStatusRetryUnitForTests(std::chrono::milliseconds unit);

// One recognised line. The box is normalised to the image (0..1, origin at
// the lower-left corner); absent values stay absent.
struct OcrTextBlock
{
    QString text;
    std::optional<double> confidence{};
    std::optional<double> x{};
    std::optional<double> y{};
    std::optional<double> width{};
    std::optional<double> height{};
};

struct OcrResult
{
    QString fullText;
    QList<OcrTextBlock> blocks;
    std::optional<QString> error{};

    // No error and some text.
    [[nodiscard]] bool isUsable() const { return !error && !fullText.isEmpty(); }
};

// A reply of the OCR channel whose shape is wrong (a number where a text
// belongs, a list that is no list).
class OcrReplyTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The host's on-device text recognition.
class VisionOcrChannel
{
public:
    // False for no answer, a missing plugin or a platform failure; other
    // failures reach the caller.
    static QCoro::Task<bool> isAvailable();
    // An empty result for no answer; a platform failure or a missing plugin
    // give an empty result with the error text. A reply of the wrong shape
    // throws OcrReplyTypeError.
    static QCoro::Task<OcrResult> recognizeText(QString imagePath);
    // The reply map read into a result (throws OcrReplyTypeError).
    [[nodiscard]] static OcrResult readReply(const QVariant &reply);
};

// Receives the host's "corvana" URLs, including those that arrived before the
// application was ready (the host holds them until the "ready" handshake).
// Never fails: an unanswered handshake is logged after 30 tries.
class DeepLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int handshakeAttempts = 30;

    [[nodiscard]] static DeepLink &instance();

    // Once per process: installs the channel handler and starts the handshake.
    void start();
    [[nodiscard]] bool isStarted() const { return m_started; }
    QCoro::Task<> readyHandshake();
    void handleHostCall(const MethodCall &call, const MethodReply &reply);

    // Tests: not started, with a shorter pause between handshake tries.
    void resetForTests(std::chrono::milliseconds handshakePause = std::chrono::milliseconds(500));

Q_SIGNALS:
    void urlReceived(const QString &url);

private:
    DeepLink() = default;

    bool m_started = false;
    std::chrono::milliseconds m_handshakePause{500};
};

} // namespace corvana
