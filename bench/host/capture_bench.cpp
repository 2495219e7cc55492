// Screenshot capture by hand, against a real X server:
//   xvfb-run -a -s "-screen 0 2560x1440x24" env QT_QPA_PLATFORM=xcb build/bench/host/bench-capture
// The editor's road (grab, whole-screen crop, three burnt strokes, PNG into the
// private folder) against a bare grab + QImage::save of the same screen into
// the same folder, medians of 5 in one run, over a screen of dense text.

#include "app/core/private_files.h"
#include "host/editor/image_ops.h"
#include "host/editor/x11_screen_source.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Rows of small mixed text in several colours: what a CRM or chat window shows.
class DenseText : public QWidget
{
public:
    DenseText()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(250, 250, 252));
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        const QString words = QStringLiteral("客户 星河科技 跟进 2026-12-17 报价 ¥128,000 Acme Corp. 需求确认 联系人 张三 "
                                             "13800138000 方案报价 谈判中 meeting notes follow-up ");
        const QColor inks[] = {QColor(31, 35, 43), QColor(60, 90, 160), QColor(150, 60, 40), QColor(90, 90, 90)};
        int line = 0;
        for (int y = 14; y < height(); y += 17, ++line) {
            painter.setPen(inks[line % 4]);
            const QString text = words.mid(line % 23) + words + words + words;
            painter.drawText(4 + (line * 7) % 40, y, text);
        }
    }
};

double medianMs(const std::function<void()> &run)
{
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvana"));
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::fprintf(stderr, "bench-capture needs X11 (QT_QPA_PLATFORM=xcb)\n");
        return 1;
    }
    DenseText text;
    text.setGeometry(QGuiApplication::primaryScreen()->geometry());
    text.show();
    if (!QTest::qWaitForWindowExposed(&text))
        return 1;
    QTest::qWait(200);

    const QString folder = corvana::privateTempFolder();
    corvana::host::X11ScreenSource source;
    const corvana::host::ScreenInfo screen = *source.screenUnderPointer();
    const corvana::host::PrivateFileMaker makeFile = [](const QString &stem, const QString &suffix, QString *error) {
        return corvana::createPrivateNamedFile(stem, suffix, error);
    };
    const QRectF whole(QPointF(0, 0), QSizeF(screen.geometry.size()));
    const QList<corvana::host::MosaicStroke> strokes{
        {{QPointF(100, 100), QPointF(400, 120), QPointF(700, 90)}, 8},
        {{QPointF(300, 500), QPointF(900, 520)}, 14},
        {{QPointF(1000, 300)}, 22},
    };
    QStringList written;

    // Where the editor's time goes, one median each.
    QImage grabbed;
    QImage cut;
    QByteArray encoded;
    const double grabMs = medianMs([&] { grabbed = source.grab(screen, screen.geometry); });
    const double burnMs = medianMs([&] { cut = corvana::host::cropImage(grabbed, whole, strokes); });
    const double encodeMs = medianMs([&] { encoded = corvana::host::encodePng(cut); });
    const double writeMs = medianMs([&] {
        QString error;
        written.append(corvana::host::writePrivatePng(encoded, makeFile, corvana::host::kScreenshotStem, &error));
    });
    std::printf("grab %.1f ms, crop and burn %.1f ms, encode %.1f ms, write %.1f ms\n", grabMs, burnMs, encodeMs,
                writeMs);

    qint64 editorBytes = 0;
    const double editor = medianMs([&] {
        const QImage image = source.grab(screen, screen.geometry);
        const QImage cut = corvana::host::cropImage(image, whole, strokes);
        const QByteArray png = corvana::host::encodePng(cut);
        QString error;
        const QString path = corvana::host::writePrivatePng(png, makeFile, corvana::host::kScreenshotStem, &error);
        editorBytes = png.size();
        written.append(path);
    });

    qint64 bareBytes = 0;
    int n = 0;
    const double bare = medianMs([&] {
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = folder + QStringLiteral("/bench_bare_") + QString::number(n++) + QStringLiteral(".png");
        image.save(path);
        bareBytes = QFileInfo(path).size();
        written.append(path);
    });

    for (const QString &path : written)
        QFile::remove(path);

    const QSize pixels = (QSizeF(screen.geometry.size()) * screen.devicePixelRatio).toSize();
    std::printf("screen %dx%d pixels (ratio %.0f)\n", pixels.width(), pixels.height(), screen.devicePixelRatio);
    std::printf("editor road: %.1f ms, %lld bytes\n", editor, static_cast<long long>(editorBytes));
    std::printf("bare grab + save: %.1f ms, %lld bytes\n", bare, static_cast<long long>(bareBytes));
    std::printf("time ratio %.2f (goal <= 1.3), capture to file %.0f ms (goal <= 200), size ratio %.2f (goal <= 1.5)\n",
                editor / bare, editor, double(editorBytes) / double(bareBytes));
    return 0;
}
