// The feedback snapshot over three 10 MiB daily log files (one "[LLM_DIAG]"
// line near the end of the newest), five model keys and 50 telemetry events,
// against a floor run in the same process: the last 400 lines of the newest
// file read by a bare backwards QFile seek, with the same mask patterns and
// key replacements over them. Reports the ratio (goal <= 1.3) and the peak
// memory of each, which must not grow with the file sizes.
// Usage: bench-diagnostics [mebibytes per file]   (10 by default)

#include "app/core/ecma_regex.h"
#include "app/installation/feedback/diagnostics.h"
#include "bench/bench_median.h"
#include "bench/bench_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace corvana;
using corvana::bench::elapsedMs;
using corvana::bench::median;

namespace {

// Odd, so the sorted times have one in the middle.
constexpr int kRounds = 9;

// Reads the high-water mark in KiB. Without the file or the line it returns -1, and a difference
// of two such readings is 0.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Brings the high-water mark down to the current resident size. If that is refused the mark stays,
// and a round then shows only growth beyond earlier peaks.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void writeDay(const QString &path, qint64 bytes, bool withError)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    qint64 written = 0;
    int n = 0;
    // For 10 MiB this is byte 10,465,760. Lines there are about 135 bytes long, so the error line
    // ends up some 148 lines from the end, inside both the 400 lines read and the 300 kept as the
    // tail.
    const qint64 errorAt = bytes - 20'000;
    bool errorWritten = false;
    while (written < bytes) {
        QByteArray line = "2026-03-05 10:00:00.000 [INFO] [SyncEngine] 同步批次 " + QByteArray::number(n++)
                          + " 完成 user zhang.san@example.com tel 13812345678 key sk-bench-key-3 ok\n";
        // The flag makes the error line appear once; it takes the place of the ordinary line due
        // at that point.
        if (withError && !errorWritten && written >= errorAt) {
            line = "2026-03-05 10:00:00.000 [ERROR] [LlmRoute] [LLM_DIAG] status=502 key=sk-bench-key-1\n";
            errorWritten = true;
        }
        written += file.write(line);
    }
}

// The floor: a bare seek from the end until 400 line breaks are held.
QStringList floorLines(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    qint64 position = file.size();
    QByteArray tail;
    // Goes on to 401 breaks, one more than the lines wanted, because the first piece may begin
    // mid-line. At about 135 bytes a line, one 64 KiB step already holds some 485.
    while (position > 0 && tail.count('\n') <= 400) {
        const qint64 step = std::min<qint64>(64 * 1024, position);
        position -= step;
        file.seek(position);
        tail.prepend(file.read(step));
    }
    // Decoded only once all steps are joined, so a character cut at a step's border is whole
    // again. Just the very first piece can stay broken, and it is cut off below.
    QStringList lines = QString::fromUtf8(tail).split(QLatin1Char('\n'));
    // The text ends in a line break, which leaves an empty last piece. With 401 breaks there are
    // 402 pieces, 401 after this, and the mid below drops the possibly partial first one.
    lines.removeLast();
    return lines.mid(lines.size() - 400);
}

QString floorMasked(const QStringList &lines, const QStringList &keys)
{
    // Static, so the patterns are compiled in the first round only.
    static const EcmaRegex email(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
    static const EcmaRegex phone(u"\\b1[3-9]\\d{9}\\b");
    QString out;
    for (QString line : lines) {
        // Keys are replaced as plain text before the patterns run, so neither pattern can alter
        // part of a key and stop it from matching.
        for (const QString &key : keys)
            line.replace(key, QStringLiteral("***已脱敏***"));
        line = phone.replaceAll(email.replaceAll(line, QStringLiteral("x***@x")), QStringLiteral("138****0000"));
        out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mebibytes = argc > 1 ? std::atoll(argv[1]) : 10;
    QTemporaryDir dir;
    const QString folder = dir.path();
    writeDay(QDir(folder).filePath(QStringLiteral("corvana-2026-03-03.log")), mebibytes << 20, false);
    writeDay(QDir(folder).filePath(QStringLiteral("corvana-2026-03-04.log")), mebibytes << 20, false);
    // Only the newest day gets the error line, and floorLines reads this same file.
    writeDay(QDir(folder).filePath(QStringLiteral("corvana-2026-03-05.log")), mebibytes << 20, true);

    DiagnosticsInfo info;
    info.exportedAt = QDateTime::currentDateTime();
    QStringList keys;
    // The numbers 0 to 4 include 1 and 3, the keys writeDay puts in its lines, so the replacement
    // has real matches to work on.
    for (int i = 0; i < 5; ++i) {
        LocalModelConfig model;
        model.apiKey = QStringLiteral("sk-bench-key-%1").arg(i);
        model.baseUrl = QStringLiteral("https://llm%1.example.cn/v1").arg(i);
        keys << model.apiKey;
        info.localModels.push_back({QStringLiteral("m%1").arg(i), model});
    }
    QString telemetry = QStringLiteral("[");
    for (int i = 0; i < 50; ++i)
        telemetry += QStringLiteral("{\"event\":\"turn\",\"n\":%1}").arg(i) + (i < 49 ? QStringLiteral(",") : QString());
    telemetry += QLatin1Char(']');
    info.telemetry = parseTelemetryQueue(telemetry);

    std::vector<double> product;
    std::vector<double> floor;
    int snapshotSize = 0;
    long productPeak = 0;
    long floorPeak = 0;
    // Floor and product alternate within each round, so a change in machine load tends to touch
    // both and not one side's whole series.
    for (int round = 0; round < kRounds; ++round) {
        resetPeak();
        // Read right after the reset, the peak equals the current resident size and serves as the
        // baseline.
        const long before = peakKiB();
        floor.push_back(elapsedMs([&] {
            const QString masked = floorMasked(floorLines(QDir(folder).filePath(QStringLiteral("corvana-2026-03-05.log"))), keys);
            if (masked.isEmpty())
                std::abort();
        }));
        // Keeps the worst round for memory, while the times below are medians.
        floorPeak = std::max(floorPeak, peakKiB() - before);
        resetPeak();
        const long beforeProduct = peakKiB();
        product.push_back(elapsedMs([&] {
            const QStringList lines = readRecentLogLinesIn(folder, 400);
            // A fresh copy each round leaves info without a tail for the next one; the copy is
            // part of the timed work.
            DiagnosticsInfo withTail = info;
            withTail.logTail = lines.mid(lines.size() - 300).join(QLatin1Char('\n'));
            const FeedbackSnapshot snapshot = composeFeedbackSnapshot(lines, withTail);
            snapshotSize = int(snapshot.text.size());
            // Finding the error line proves that the tail of the newest file was really read; a
            // fast but empty result must not count.
            if (!snapshot.modelErrorLine)
                std::abort();
        }));
        productPeak = std::max(productPeak, peakKiB() - beforeProduct);
    }
    const double productMs = median(product);
    const double floorMs = median(floor);
    std::printf("bench-diagnostics: %lld MiB x 3 log files\n", static_cast<long long>(mebibytes));
    std::printf("  snapshot  %8.2f ms  (peak +%ld KiB, %d characters)\n", productMs, productPeak, snapshotSize);
    std::printf("  floor     %8.2f ms  (peak +%ld KiB)\n", floorMs, floorPeak);
    std::printf("  ratio     %8.2f  (goal <= 1.30)\n", productMs / floorMs);
    // The exit status reflects the time ratio alone; the memory peaks are printed but not judged.
    return productMs / floorMs <= 1.3 ? 0 : 1;
}
