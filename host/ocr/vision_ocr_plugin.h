#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace corvana {
class BinaryMessenger;
struct MethodCall;
class MethodReply;
} // namespace corvana

namespace corvana::host {

// On-device text recognition for the application on "corvana.dev/vision_ocr",
// read by Tesseract (Chinese and English). Each call runs on a pool thread,
// which keeps one engine for its life; the one reply is sent on the UI thread.
class VisionOcrPlugin : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *languages = "chi_sim+eng";

    // Once per messenger's life: makes the plugin and serves the channel.
    static void registerWith(BinaryMessenger &messenger);

    explicit VisionOcrPlugin(QObject *parent = nullptr);
    ~VisionOcrPlugin() override;

    void handle(const MethodCall &call, const MethodReply &reply);
    void recognizeText(const QString &imagePath, const MethodReply &reply);

    // Recognition on the calling thread: the reply map, or the error code and
    // message (tests and the benchmark call it directly).
    struct Outcome
    {
        QVariantMap value;
        QString errorCode;
        QString errorMessage;
    };
    [[nodiscard]] static Outcome recognize(const QString &imagePath);
    // Tesseract on the calling thread without a team of threads of its own
    // (each engine's thread calls it before its first recognition).
    static void useOneThread();
    // True once an engine started with both languages (on the calling thread).
    [[nodiscard]] static bool engineAvailable();
    // Tesseract sets CJK characters apart with blanks; a blank between two of
    // them is dropped.
    [[nodiscard]] static QString joinCjk(const QString &line);
};

} // namespace corvana::host
