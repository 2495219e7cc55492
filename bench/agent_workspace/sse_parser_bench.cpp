// The agent's event stream parser: 1 MiB of small thinking_delta events in
// 4 KiB chunks through SseEventParser to events with their JSON objects,
// against the floor of the same bytes cut at "\n\n" by QByteArray::indexOf
// from the last position, each data parsed by the same JSON parser. Then the
// same stream as one chunk and in 64-byte chunks (no rescans: the time
// stays), and what the parser holds meanwhile.
// Run by hand: build/bench/agent_workspace/bench-sse-parser.

#include "app/agent/workspace/session/agent_stream.h"
#include "app/core/json.h"
#include "bench/bench_median.h"
#include "bench/bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvana;
using corvana::bench::elapsedMs;

namespace {

constexpr int rounds = 21;
constexpr qsizetype streamBytes = 1 << 20;

QByteArray thinkingDeltas(int *count)
{
    const char *pieces[] = {"正在", "分析", "王总的", "跟进记录，", "报价 ", "needs ", "a ", "review。"};
    QByteArray out;
    int i = 0;
    while (out.size() < streamBytes) {
        Json data = Json::object();
        data["delta"] = pieces[i % 8];
        data["iteration"] = 1 + i / 400;
        data["step_id"] = "step_" + std::to_string(i / 40);
        data["run_id"] = "run_7f3a9c2e";
        data["ts"] = 1'766'140'000'000 + i;
        out += "event: thinking_delta\ndata: " + json::dumpBytes(data) + "\n\n";
        ++i;
    }
    *count = i;
    return out;
}

std::vector<QByteArray> cut(const QByteArray &stream, qsizetype size)
{
    std::vector<QByteArray> out;
    for (qsizetype at = 0; at < stream.size(); at += size)
        out.push_back(stream.mid(at, size));
    return out;
}

// The floor: a buffer cut at "\n\n", searched on from where the last search
// stopped; the event line and the one data line of each block read in place.
template<typename OnEvent>
void bareCut(const std::vector<QByteArray> &chunks, OnEvent onEvent)
{
    QByteArray buffer;
    qsizetype from = 0;
    for (const QByteArray &chunk : chunks) {
        buffer += chunk;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = buffer.indexOf("\n\n", std::max(from, start));
            if (end < 0)
                break;
            const QByteArrayView block = QByteArrayView(buffer).sliced(start, end - start);
            const qsizetype lf = block.indexOf('\n');
            SseEvent event;
            event.type = QString::fromUtf8(block.sliced(7, lf - 7));
            const QByteArrayView data = block.sliced(lf + 7);
            event.data = Json::parse(data.begin(), data.end());
            onEvent(event);
            start = end + 2;
        }
        buffer.remove(0, start);
        from = std::max<qsizetype>(0, buffer.size() - 1);
    }
}

struct ParserRun
{
    qsizetype events = 0;
    qsizetype units = 0;
    qsizetype mostHeld = 0;
};

ParserRun parse(const std::vector<QByteArray> &chunks)
{
    ParserRun run;
    SseEventParser parser;
    const SseEventParser::EventCallback count = [&run](const SseEvent &event) {
        ++run.events;
        run.units += event.type.size() + qsizetype(event.data.size());
        return true;
    };
    for (const QByteArray &chunk : chunks) {
        parser.feed(chunk, count);
        run.mostHeld = std::max(run.mostHeld, parser.openBlockSize());
    }
    parser.finish(count);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int blocks = 0;
    const QByteArray stream = thinkingDeltas(&blocks);
    const std::vector<QByteArray> chunks4k = cut(stream, 4096);
    const std::vector<QByteArray> whole{stream};
    const std::vector<QByteArray> chunks64 = cut(stream, 64);

    // The four runs take turns in every round and each ratio is taken within
    // its round, so a busy machine slows both sides of it alike.
    qsizetype floorEvents = 0;
    qsizetype floorUnits = 0;
    ParserRun run4k;
    ParserRun run64;
    std::vector<double> floors, times4k, wholes, times64, ratio4k, ratioWhole, ratio64;
    for (int round = 0; round < rounds; ++round) {
        floorEvents = 0;
        floorUnits = 0;
        const double floor = bench::elapsedMs([&] {
            bareCut(chunks4k, [&](const SseEvent &event) {
                ++floorEvents;
                floorUnits += event.type.size() + qsizetype(event.data.size());
            });
        });
        const double at4k = bench::elapsedMs([&] { run4k = parse(chunks4k); });
        const double atWhole = bench::elapsedMs([&] { (void)parse(whole); });
        const double at64 = bench::elapsedMs([&] { run64 = parse(chunks64); });
        floors.push_back(floor);
        times4k.push_back(at4k);
        wholes.push_back(atWhole);
        times64.push_back(at64);
        ratio4k.push_back(at4k / floor);
        ratioWhole.push_back(atWhole / at4k);
        ratio64.push_back(at64 / at4k);
    }
    const double floor = bench::median(floors);
    const double at4k = bench::median(times4k);
    const double atWhole = bench::median(wholes);
    const double at64 = bench::median(times64);

    std::printf("stream: %.2f MiB, %d thinking_delta blocks\n", double(stream.size()) / (1 << 20), blocks);
    std::printf("SseEventParser, 4 KiB chunks: %.2f ms; floor (indexOf \"\\n\\n\" + same JSON parse): %.2f ms: %.2fx (goal <= 1.3x)\n",
                at4k, floor, bench::median(ratio4k));
    std::printf("one chunk: %.2f ms, %.2fx of 4 KiB; 64-byte chunks: %.2f ms, %.2fx of 4 KiB (goal <= 1.2x each)\n",
                atWhole, bench::median(ratioWhole), at64, bench::median(ratio64));
    std::printf("held between chunks: at most %lld bytes in 4 KiB chunks, %lld in 64-byte chunks (open block and line)\n",
                static_cast<long long>(run4k.mostHeld), static_cast<long long>(run64.mostHeld));
    const bool same = run4k.events == blocks && run64.events == blocks && floorEvents == blocks
        && run4k.units == floorUnits;
    if (!same)
        std::printf("MISMATCH: parser %lld events, floor %lld\n", static_cast<long long>(run4k.events),
                    static_cast<long long>(floorEvents));
    return same ? 0 : 1;
}
