/*
 * Answers method channel calls for text recognition by running Tesseract on image files. A call
 * arrives in handle, the slow work goes to the global thread pool, and the reply is queued back to
 * the application object's thread. Each pool thread starts its own engine on first use and keeps
 * it for later calls. Results travel as an Outcome, which holds either a value map or an error
 * code with its message.
 */
#include "host/ocr/vision_ocr_plugin.h"

#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace corvana::host {

namespace {

// One engine per pool thread: Init loads the language models once, and an
// engine must never be shared between threads.
struct Engine
{
    std::unique_ptr<tesseract::TessBaseAPI> api;
    // Set before the first start, so a failed Init is remembered and not repeated on that thread.
    bool tried = false;
    bool ready = false;
};

// Starts the calling thread's engine on first use, which makes that call slow. The reference
// belongs to this thread and must not be handed to another; check ready before using api.
Engine &threadEngine()
{
    thread_local Engine engine;
    if (!engine.tried) {
        engine.tried = true;
        VisionOcrPlugin::useOneThread();
        engine.api = std::make_unique<tesseract::TessBaseAPI>();
        engine.ready = engine.api->Init(nullptr, VisionOcrPlugin::languages, tesseract::OEM_LSTM_ONLY) == 0;
        if (engine.ready)
            engine.api->SetPageSegMode(tesseract::PSM_AUTO);
    }
    return engine;
}

// An empty errorCode is what marks success here, so a failure needs a non-empty code to reach the
// caller as an error.
void replyOnUiThread(const MethodReply &reply, VisionOcrPlugin::Outcome outcome)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [reply, outcome = std::move(outcome)] {
            if (outcome.errorCode.isEmpty())
                reply.success(outcome.value);
            else
                reply.error(outcome.errorCode, outcome.errorMessage);
        },
        Qt::QueuedConnection);
}

VisionOcrPlugin::Outcome failure(const QString &code, const QString &message)
{
    VisionOcrPlugin::Outcome out;
    out.errorCode = code;
    out.errorMessage = message;
    return out;
}

} // namespace

void VisionOcrPlugin::registerWith(BinaryMessenger &messenger)
{
    if (messenger.hasHandler(channel_names::visionOcr))
        return;
    // The messenger becomes the parent and deletes the plugin. The handler holds only a guarded
    // pointer, so a call that comes after the plugin is gone is answered as not implemented.
    auto *plugin = new VisionOcrPlugin(&messenger);
    QPointer<VisionOcrPlugin> guard(plugin);
    MethodChannel(channel_names::visionOcr, messenger).setMethodCallHandler([guard](const MethodCall &call, const MethodReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.notImplemented();
    });
}

VisionOcrPlugin::VisionOcrPlugin(QObject *parent)
    : QObject(parent)
{
}

VisionOcrPlugin::~VisionOcrPlugin() = default;

void VisionOcrPlugin::handle(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == QStringLiteral("recognizeText")) {
        const QVariant path = call.argument(QStringLiteral("imagePath"));
        if (call.arguments.typeId() != QMetaType::QVariantMap || path.typeId() != QMetaType::QString) {
            reply.error(QStringLiteral("INVALID_ARGS"), QStringLiteral("imagePath required"));
            return;
        }
        recognizeText(path.toString(), reply);
    } else if (call.method == QStringLiteral("isAvailable")) {
        // Answered only once an engine has started with both languages.
        QThreadPool::globalInstance()->start([reply] {
            // Starting an engine loads the models, so even this question is answered from a pool
            // thread. The engine started here stays with that thread for later recognitions.
            const bool available = engineAvailable();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [reply, available] { reply.success(available); }, Qt::QueuedConnection);
        });
    } else {
        reply.notImplemented();
    }
}

void VisionOcrPlugin::recognizeText(const QString &imagePath, const MethodReply &reply)
{
    // The job captures copies of the path and the reply but not the plugin, so it can finish after
    // the plugin has been destroyed.
    QThreadPool::globalInstance()->start([imagePath, reply] { replyOnUiThread(reply, recognize(imagePath)); });
}

void VisionOcrPlugin::useOneThread()
{
    // Tesseract's own OpenMP teams spin while they wait: on a busy machine a
    // small card took minutes instead of half a second. Calls run side by
    // side on pool threads instead; this keeps the calling thread's parallel
    // regions to itself (the setting is per thread).
    omp_set_max_active_levels(0);
}

bool VisionOcrPlugin::engineAvailable()
{
    return threadEngine().ready;
}

QString VisionOcrPlugin::joinCjk(const QString &line)
{
    // The lookarounds test the neighbours without consuming them, so in "中 文 字" both gaps go in
    // one pass. A gap next to a Latin letter stays: "中 文 abc" becomes "中文 abc".
    static const QRegularExpression between(
        QStringLiteral("(?<=[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])[ \\t]+"
                       "(?=[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])"));
    QString out = line;
    out.replace(between, QString());
    return out;
}

VisionOcrPlugin::Outcome VisionOcrPlugin::recognize(const QString &imagePath)
{
    QImageReader reader(imagePath);
    // The file's content decides the format, so a misleading extension does no harm.
    reader.setDecideFormatFromContent(true);
    // Zero lifts the reader's memory limit, which would otherwise refuse very large images.
    reader.setAllocationLimit(0);
    const QImage loaded = reader.read();
    if (loaded.isNull())
        return failure(QStringLiteral("IMAGE_LOAD_FAILED"), QStringLiteral("Cannot load image: ") + imagePath);
    Engine &engine = threadEngine();
    if (!engine.ready)
        return failure(QStringLiteral("VISION_ERROR"), QStringLiteral("Tesseract could not start with ")
                                                           + QString::fromLatin1(languages));
    // Grey, not colour: Tesseract thresholds a colour image per channel, and
    // dark text on a coloured chat bubble (the green own message) fell out.
    const QImage image = loaded.convertToFormat(QImage::Format_Grayscale8);
    // Kept as double so that the box divisions below yield fractions instead of integer zeros.
    const double width = image.width();
    const double height = image.height();
    tesseract::TessBaseAPI &api = *engine.api;
    // One byte per pixel, with the stride passed separately because QImage pads rows to four
    // bytes: a 101-pixel row takes 104.
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api.SetSourceResolution(96);
    const int status = api.Recognize(nullptr);
    if (status != 0) {
        api.Clear();
        return failure(QStringLiteral("VISION_ERROR"), QStringLiteral("Tesseract recognition failed"));
    }
    QVariantList blocks;
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            // In a do-while loop, continue jumps to the condition, so a skipped line still moves
            // the iterator on.
            if (!utf8)
                continue;
            const QString text = joinCjk(QString::fromUtf8(utf8.get()).trimmed());
            if (text.isEmpty())
                continue;
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            // Normalised, with the origin at the lower-left corner.
            QVariantMap block;
            block.insert(QStringLiteral("text"), text);
            block.insert(QStringLiteral("confidence"), double(float(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f)));
            block.insert(QStringLiteral("x"), left / width);
            // Tesseract counts rows from the top, so the lower edge is flipped. In an image 200
            // high, a line from 20 to 50 gets y = 1 - 50/200 = 0.75 and height 30/200 = 0.15.
            block.insert(QStringLiteral("y"), 1.0 - bottom / height);
            block.insert(QStringLiteral("width"), (right - left) / width);
            block.insert(QStringLiteral("height"), (bottom - top) / height);
            blocks.append(block);
            lines.append(text);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    // Drops this image's results but keeps the loaded models for the thread's next call; the
    // results must be read before this.
    api.Clear();
    Outcome out;
    // An image without text still succeeds, with an empty list and an empty fullText.
    out.value.insert(QStringLiteral("texts"), blocks);
    out.value.insert(QStringLiteral("fullText"), lines.join(QLatin1Char('\n')));
    return out;
}

} // namespace corvana::host

#include "moc_vision_ocr_plugin.cpp"
