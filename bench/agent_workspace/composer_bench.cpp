// The composer's two costs. Preparation of a turn: four 4032 x 3024 JPEG
// photos, a 7,000-character CSV and a 9,000-character MD through
// buildPromptWithAttachments and prepareImageAttachments (on the worker),
// against the same decode, smooth scale to 1568, JPEG 85 and Base64 through
// bare Qt calls and readAll + fromUtf8 + left for the texts; the longest gap of
// the UI thread (a 1 ms timer's ticks) meanwhile. Typing: 200 keystrokes at
// 1,800-2,000 characters (Chinese, emoji, combining marks) into the composer
// (limiter, counter, slash query, repaint) against a bare QPlainTextEdit
// taking the same keys.
// Run by hand: build/bench/agent_workspace/bench-composer.

#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/core/preferences_store.h"
#include "bench/bench_await.h"
#include "bench/bench_median.h"
#include "bench/bench_timing.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvana;
using namespace corvana::test;
using corvana::bench::await;
using corvana::bench::elapsedMs;
using corvana::bench::GapWatch;

namespace {

// Each round decodes and encodes the four photos twice, once for the floor and once for the real
// path, so a few rounds already take long.
constexpr int prepRounds = 5;
constexpr int keystrokes = 200;

// A photo-like picture: gradients and noise, so the JPEG is of a photo's size.
QString writePhoto(const QString &path, int seed)
{
    // Four bytes a pixel: 4032 x 3024 is 12,192,768 pixels, about 49 MB in memory for each
    // picture.
    QImage image(4032, 3024, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 4032, 3024);
    gradient.setColorAt(0, QColor(30 + seed * 20, 90, 160));
    gradient.setColorAt(1, QColor(220, 180 - seed * 10, 60));
    p.fillRect(image.rect(), gradient);
    // A fixed start for each seed gives the same noise on every run, so timings of two runs
    // compare the same pictures.
    quint32 state = 12345u + quint32(seed);
    for (int i = 0; i < 40000; ++i) {
        // The arithmetic must stay unsigned: it wraps modulo 2^32 by definition, where a signed
        // overflow would be undefined. Seed 0 goes from 12345 to 87628868, which puts the first
        // square at x = 1412 and, from the bits above the twelfth, y = 225. Squares that reach
        // past the right or bottom edge are clipped by the painter.
        state = state * 1664525u + 1013904223u;
        const int x = int(state % 4032);
        const int y = int((state >> 12) % 3024);
        p.fillRect(x, y, 6, 6, QColor::fromRgb(state | 0xff000000u));
    }
    // The painter has to finish before the image is read for encoding.
    p.end();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return path;
}

// The floor for one photo, all on the calling thread. The longer side becomes 1568 whatever it
// was, so a smaller picture would be enlarged; the bench's photos go from 4032 x 3024 to 1568 x
// 1176.
QString bareImageUrl(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    QImage image = QImage::fromData(bytes);
    const int longer = std::max(image.width(), image.height());
    // The two target sides already carry the picture's proportions, so Qt is told not to fit them
    // a second time.
    image = image.scaled(qRound(image.width() * 1568.0 / longer), qRound(image.height() * 1568.0 / longer),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    // The buffer writes straight into `jpeg`, which must therefore outlive it and holds the
    // encoded bytes once the writer returns.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

// Decodes the whole file before cutting, because the limit counts UTF-16 units, not bytes; a cut
// in the bytes could split a Chinese character, which takes three.
QString bareText(const QString &path, int limit)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()).left(limit);
}

ChatAttachment benchAttachment(const QString &path, AttachmentType type, int n)
{
    ChatAttachment a;
    a.id = QStringLiteral("att_bench_") + QString::number(n);
    a.name = QFileInfo(path).fileName();
    a.type = type;
    a.path = path;
    // The size is read from disk, so the file must be fully written before this is called.
    a.size = QFileInfo(path).size();
    return a;
}

// One key into `target`, the repaint it asks for included.
double keyMs(QWidget *target, QWidget *paint, const QString &text)
{
    // Both events are delivered synchronously, then posted work such as layout requests is
    // drained, and repaint() draws at once instead of waiting for the event loop. Without the last
    // two, the clock would stop before the key's visible result was drawn.
    return elapsedMs([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &release);
        QCoreApplication::sendPostedEvents();
        paint->repaint();
    });
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));

    // ---- preparation ----
    QList<ChatAttachment> attachments;
    QStringList photos;
    for (int i = 0; i < 4; ++i) {
        photos << writePhoto(env.path(QStringLiteral("photo%1.jpg").arg(i)), i);
        attachments << benchAttachment(photos.last(), AttachmentType::image, i);
    }
    const QString csv = env.path(QStringLiteral("table.csv"));
    const QString md = env.path(QStringLiteral("notes.md"));
    {
        // The inner scope closes both files, which flushes them before benchAttachment reads their
        // sizes.
        QFile c(csv);
        c.open(QIODevice::WriteOnly);
        QString rows;
        // A row is 17 characters, so 412 rows make 7,004 and the cut leaves exactly 7,000. The
        // count is taken before toUtf8(), so the file has more bytes than that.
        while (rows.size() < 7000)
            rows += QStringLiteral("客户甲,华东,12000,已报价\n");
        c.write(rows.left(7000).toUtf8());
        QFile m(md);
        m.open(QIODevice::WriteOnly);
        QString notes;
        while (notes.size() < 9000)
            notes += QStringLiteral("## 拜访纪要\n客户关心交付周期与售后响应。\n");
        m.write(notes.left(9000).toUtf8());
    }
    attachments << benchAttachment(csv, AttachmentType::spreadsheet, 4) << benchAttachment(md, AttachmentType::document, 5);

    std::vector<double> floors, preps, ratios, gaps;
    GapWatch watch;
    for (int round = 0; round < prepRounds; ++round) {
        const double floor = elapsedMs([&] {
            QStringList urls;
            for (const QString &photo : photos)
                urls << bareImageUrl(photo);
            // Both texts are longer than their limits, so the floor pays for the cut too: 7,000
            // down to 6,000 and 9,000 down to 8,000.
            const QString texts = bareText(csv, 6000) + bareText(md, 8000);
            Q_UNUSED(texts)
        });
        // Started only after the floor, which blocks this thread on purpose and would otherwise
        // count as the longest gap.
        watch.start();
        const double prep = elapsedMs([&] {
            // The images are started only once the prompt is ready, so the measured time is the
            // sum of the two steps.
            const QString prompt = await(buildPromptWithAttachments(QStringLiteral("请分析"), attachments));
            const PreparedImages images = await(prepareImageAttachments(attachments));
            Q_UNUSED(prompt)
            Q_UNUSED(images)
        });
        gaps.push_back(watch.stopMs());
        floors.push_back(floor);
        preps.push_back(prep);
        // Each ratio pairs two times of the same round, so a slow spell of the machine weighs on
        // both. The median of these can differ from the quotient of the printed medians: floors
        // 100, 200, 400 with preparations 110, 240, 420 give 1.1x, not 240 / 200 = 1.2x.
        ratios.push_back(prep / floor);
    }
    std::printf("preparation (4 photos 4032x3024, CSV 7000, MD 9000): %.1f ms; floor (bare Qt decode, scale, JPEG, "
                "Base64, texts): %.1f ms: %.2fx (goal <= 1.15x)\n",
                bench::median(preps), bench::median(floors), bench::median(ratios));
    // The worst round counts here, not the median, since a single long stall is what a user
    // notices.
    const double longestGap = *std::max_element(gaps.begin(), gaps.end());
    std::printf("longest UI-thread gap during preparation: %.1f ms at most (goal < 50 ms)\n", longestGap);

    // ---- typing ----
    QString start;
    // Each piece is two UTF-16 units, so a pass of the loop below adds 8 and 300 passes reach
    // 2,400.
    const QStringList pieces = {QStringLiteral("客户"), QStringLiteral("😀"), QStringLiteral("e\u0301"), QStringLiteral("报价")};
    while (start.size() < 2400)
        for (const QString &piece : pieces)
            start += piece;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *composer = new AgentComposer(&window);
    auto *bare = new QPlainTextEdit(&window);
    layout->addWidget(composer);
    layout->addWidget(bare);
    window.resize(900, 700);
    window.show();
    // Layout and first paint happen here, so the first key doesn't pay for them.
    QCoreApplication::processEvents();
    // 1,800 characters to start with, so the keys run through the counter and up to the limit.
    composer->setText(start);
    while (composer->characterCount() > 1800) {
        QString t = composer->field()->toPlainText();
        // Takes two units off when the text ends in a combining mark with its base or in a
        // surrogate pair, otherwise one, so no half of a character is left at the end.
        t.chop(t.endsWith(QStringLiteral("\u0301")) ? 2 : (t.back().isLowSurrogate() ? 2 : 1));
        composer->setText(t);
    }
    // Copied from the composer's field rather than from `start`, so both fields begin with the
    // same text after the trimming.
    bare->setPlainText(composer->field()->toPlainText());
    composer->field()->setFocus();
    QCoreApplication::processEvents();
    std::vector<double> composed, plain, keyRatios;
    double slowest = 0;
    double bareSlowest = 0;
    for (int i = 0; i < keystrokes; ++i) {
        // The "e" piece is sent whole so its accent arrives in the same key as the letter; a
        // Chinese piece such as 客户 sends only 客.
        const QString key = pieces[i % pieces.size()].left(pieces[i % pieces.size()].startsWith(QLatin1Char('e')) ? 2 : 1);
        // The bare field draws its text on its viewport, so that is what gets repainted; for the
        // composer it is the whole widget, counter included.
        const double b = keyMs(bare, bare->viewport(), key);
        const double c = keyMs(composer->field(), composer, key);
        plain.push_back(b);
        composed.push_back(c);
        // The lower bound of one microsecond keeps a near-zero bare time from making the ratio
        // infinite.
        keyRatios.push_back(c / std::max(b, 1e-3));
        slowest = std::max(slowest, c);
        bareSlowest = std::max(bareSlowest, b);
    }
    std::printf("typing at %d characters (%d keys): composer %.3f ms, bare field %.3f ms per key: %.2fx (goal <= 1.5x); "
                "slowest key %.2f ms (goal < 16 ms; bare field's slowest %.2f ms)\n",
                composer->characterCount(), keystrokes, bench::median(composed), bench::median(plain),
                bench::median(keyRatios), slowest, bareSlowest);
    PreferencesStore::resetInstanceForTests();
    // The goals are only printed: a missed one doesn't change the exit code.
    return 0;
}
