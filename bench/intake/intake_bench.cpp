// On-device OCR through the channel against bare libtesseract on the same
// image, and storing a long screenshot against its bare file work. Medians of 5.
// "bench-intake store" runs the store part alone.
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/intake/local_screenshot_store.h"
#include "host/ocr/vision_ocr_plugin.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdio>

using namespace corvana;

namespace {

// Sorts its own copy and takes index size/2, so five samples give the third smallest and one slow
// round cannot move the result. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Draws one image that both arms later read from disk, so they decode and recognise identical
// pixels.
QString chatScreenshot(const QString &dir)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::black);
    // Baselines run from 30 in steps of 26, so the last of the 40 lines sits at 30 + 39 * 26 =
    // 1044, still inside the 1080 pixel height.
    for (int i = 0; i < 40; ++i)
        p.drawText(40, 30 + i * 26, QStringLiteral("张经理 %1：明天下午三点到公司谈一下报价，预算大概 %2 万 OK").arg(i).arg(i * 3 + 10));
    p.end();
    const QString path = dir + QStringLiteral("/chat.png");
    image.save(path);
    return path;
}

// The plugin's own Tesseract work on the calling thread, without the channel,
// the pool or the reply map: the same decode and conversion, languages, OEM,
// page segmentation, resolution and per-line reads (text, box, confidence).
double bareTesseract(const QString &path, tesseract::TessBaseAPI *&api)
{
    QElapsedTimer t;
    t.start();
    // The pointer is the caller's, passed by reference. The first call creates and loads the
    // engine inside the timed span, and later calls find it set and pay for recognition alone.
    if (!api) {
        api = new tesseract::TessBaseAPI;
        api->Init(nullptr, host::VisionOcrPlugin::languages, tesseract::OEM_LSTM_ONLY);
        api->SetPageSegMode(tesseract::PSM_AUTO);
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Zero lifts Qt's cap on the memory one decoded image may take, so a very large capture is
    // still read.
    reader.setAllocationLimit(0);
    // One byte per pixel, which is the 1 given to SetImage(). The row stride is passed separately
    // because QImage pads rows to four bytes: a width of 1921 would give a stride of 1924.
    const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api->SetSourceResolution(96);
    api->Recognize(nullptr);
    // The iterator belongs to the caller and reads results held by the engine, so the loop has to
    // come before Clear().
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    int lines = 0;
    if (it) {
        // The iterator already stands on the first line, so the body runs before the first Next().
        do {
            // Tesseract returns this text as a new[] array that the caller must free, hence the
            // array form of unique_ptr.
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (text && it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                lines += it->Confidence(tesseract::RIL_TEXTLINE) >= 0 ? 1 : 0;
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->Clear();
    // The count starts at 0 and only rises, so the last term adds nothing to the time; it only
    // makes the count part of the result.
    return double(t.nsecsElapsed()) / 1e6 + (lines < 0 ? 1 : 0);
}

// Time of one call through the channel and the longest UI-thread gap meanwhile.
std::pair<double, double> viaChannel(const QString &path)
{
    QElapsedTimer t;
    t.start();
    qint64 last = 0;
    qint64 gap = 0;
    QTimer ticker;
    // The ticker lives on the calling thread. While that thread is free, ticks come about 4 ms
    // apart; if it is blocked for 50 ms, the next tick records a gap of about 50.
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = t.nsecsElapsed();
        gap = std::max(gap, now - last);
        last = now;
    });
    ticker.start();
    bool done = false;
    ChannelLink::instance().application().send(channel_names::visionOcr,
                                               MethodCall{QStringLiteral("recognizeText"),
                                                          QVariantMap{{QStringLiteral("imagePath"), path}}},
                                               [&](MethodResult) { done = true; });
    // Ticks and the reply need this thread's events to be processed during the wait. The reply
    // lambda refers to a local, so this frame has to outlive it.
    test::waitUntil([&] { return done; }, std::chrono::seconds(120));
    return {double(t.nsecsElapsed()) / 1e6, double(gap) / 1e6};
}

QString longPng(const QString &dir)
{
    // Noise does not compress: a tall capture of about 30 MB.
    QImage image(1600, 5000, QImage::Format_RGB32);
    // A fixed seed gives the same pixels in each run, and unsigned arithmetic wraps by definition.
    quint32 seed = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits for the colour below an opaque top byte: a seed of
            // 0x12345678 is stored as 0xff123456.
            line[x] = 0xff000000u | (seed >> 8);
        }
    }
    const QString path = dir + QStringLiteral("/long.png");
    QImageWriter writer(path);
    writer.setCompression(1);
    writer.write(image);
    return path;
}

// Does the file work in sequence on the calling thread: read, MD5, write the copy, decode, scale,
// save a JPEG. The round number goes into the output names, so rounds do not overwrite each other.
double bareStore(const QString &source, const QString &dir, int round)
{
    QElapsedTimer t;
    t.start();
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    QFile out(dir + QStringLiteral("/bare_%1.png").arg(round));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.close();
    const QImage image = QImage::fromData(bytes);
    // Fits the image inside 600 x 400 and keeps its shape: 1600 x 5000 is scaled by 0.08 to 128 x
    // 400.
    const QImage thumb = image.scaled(600, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    thumb.save(dir + QStringLiteral("/bare_%1.jpg").arg(round), "JPEG", 85);
    return double(t.nsecsElapsed()) / 1e6 + (hash.isEmpty() ? 1 : 0);
}

// Times the first call of each arm on its own, since the bare one includes loading its engine,
// then five alternating rounds, so a change in machine load falls on both.
void recognizeTextRounds(const QString &dir)
{
    const QString chat = chatScreenshot(dir);
    host::VisionOcrPlugin::registerWith(ChannelLink::instance().host());
    // The floor's thread runs Tesseract as the plugin's pool threads do.
    host::VisionOcrPlugin::useOneThread();
    {
        // Language files into the page cache, so neither first call reads the disk.
        tesseract::TessBaseAPI warm;
        warm.Init(nullptr, host::VisionOcrPlugin::languages, tesseract::OEM_LSTM_ONLY);
        warm.End();
    }

    const auto [firstChannel, firstGap] = viaChannel(chat);
    // Stays null until the first bare call fills it. The warm rounds reuse that engine, and it is
    // deleted after the last one.
    tesseract::TessBaseAPI *api = nullptr;
    const double firstBare = bareTesseract(chat, api);
    std::vector<double> channel;
    std::vector<double> bare;
    double gap = firstGap;
    for (int i = 0; i < 5; ++i) {
        const auto [ms, g] = viaChannel(chat);
        channel.push_back(ms);
        gap = std::max(gap, g);
        bare.push_back(bareTesseract(chat, api));
    }
    delete api;
    std::printf("recognizeText first: %.0f ms vs bare %.0f ms = %.2fx\n", firstChannel, firstBare, firstChannel / firstBare);
    std::printf("recognizeText warm:  %.0f ms vs bare %.0f ms = %.2fx\n", median(channel), median(bare),
                median(channel) / median(bare));
    std::printf("longest UI-thread gap during recognition: %.1f ms\n", gap);
}

} // namespace

int main(int argc, char **argv)
{
    test::TestApplication app(argc, argv);
    QTemporaryDir dir;
    const bool storeOnly = QCoreApplication::arguments().contains(QStringLiteral("store"));
    if (!storeOnly)
        recognizeTextRounds(dir.path());

    test::SyncFixture fx;
    const QString source = longPng(dir.path());
    std::vector<double> stored;
    std::vector<double> bareStored;
    for (int i = 0; i < 5; ++i) {
        // A fresh content each round, so no round is a de-duplication hit.
        const QString copy = dir.path() + QStringLiteral("/round_%1.png").arg(i);
        QFile::copy(source, copy);
        QFile f(copy);
        f.open(QIODevice::Append);
        // The digit lands after the PNG's end marker, so the picture decodes as before while the
        // bytes, and with them the hash, differ: round 3 appends "3".
        f.write(QByteArray::number(i));
        f.close();
        LocalScreenshotStore store(fx.db());
        QElapsedTimer t;
        t.start();
        (void)test::runTaskValue(store.storeOriginal(copy), std::chrono::seconds(120));
        stored.push_back(double(t.nsecsElapsed()) / 1e6);
        bareStored.push_back(bareStore(copy, dir.path(), i));
    }
    // Integer division drops the remainder, so 29,900,000 bytes would print as 29 MB.
    std::printf("storeOriginal (%lld MB): %.0f ms vs bare %.0f ms = %.2fx\n", QFileInfo(source).size() / 1'000'000,
                median(stored), median(bareStored), median(stored) / median(bareStored));
    return 0;
}
