// The follow-up attachment store over an index of 5,000 entries for 1,000
// follow-ups: a cold load with attachmentsOfMany for 50 follow-ups (floor:
// reading and decoding the same bytes once), one saveFile of 10 KB and one
// removeAttachment (floor: encoding the index and writing it once through
// QSaveFile), and a warm attachmentsOfMany. Medians of 5 runs; each cold load
// starts with the decoded index forgotten.

#include "tests/data/sync/sync_fixture.h"

#include "app/crm/contacts/followups/followup_attach_local.h"
#include "bench/bench_await.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace corvana;
using namespace corvana::test;
// Ends as the task does: the tests' waiting helper polls every millisecond.
using corvana::bench::await;

namespace {

constexpr int followups = 1'000;
constexpr int perFollowup = 5;
constexpr int runs = 5;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Json buildIndex(const QString &root)
{
    Json index = Json::object();
    for (int f = 0; f < followups; ++f) {
        Json entries = Json::array();
        for (int a = 0; a < perFollowup; ++a) {
            const QString path = root + QStringLiteral("/f%1/1718000000000_%2.pdf").arg(f).arg(a, 8, 10, QLatin1Char('0'));
            Json e = Json::object();
            e["id"] = json::toStd(QStringLiteral("att-%1-%2").arg(f).arg(a));
            e["filename"] = json::toStd(QFileInfo(path).fileName());
            e["original_filename"] = "报价单.pdf";
            e["file_type"] = "document";
            e["file_size"] = 10240;
            e["thumbnail_url"] = nullptr;
            e["download_url"] = json::toStd(path);
            e["created_at"] = "2024-06-01T08:00:00.000Z";
            entries.push_back(std::move(e));
        }
        index[json::toStd(QStringLiteral("f%1").arg(f))] = std::move(entries);
    }
    return index;
}

void report(const char *name, double value, double floor)
{
    std::printf("%-34s %8.2f ms   floor %8.2f ms   ratio %.2f\n", name, value, floor, floor > 0 ? value / floor : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    SyncFixture fx;
    FollowupAttachLocal store(fx.db());
    QDir().mkpath(store.rootDir());
    const Json index = buildIndex(store.rootDir());
    {
        QSaveFile out(store.indexPath());
        out.open(QIODevice::WriteOnly);
        out.write(json::dumpBytes(index));
        out.commit();
    }
    QStringList ids;
    for (int f = 0; f < 50; ++f)
        ids.append(QStringLiteral("f%1").arg(f * 20));

    std::vector<double> readFloors, coldLoads, warmLoads, writeFloors, saves, removes;
    bool ok = true;
    QTemporaryDir src;
    const QString file = src.filePath(QStringLiteral("ten.pdf"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(10 * 1024, 'x'));
    }
    const QString floorPath = store.rootDir() + QStringLiteral("/floor.json");
    for (int run = 0; run < runs; ++run) {
        // Floor: read and decode the same bytes once; the decoded index is
        // freed after the clock stops, as the store keeps its own.
        QElapsedTimer t;
        t.start();
        std::optional<Json> decoded;
        {
            QFile in(store.indexPath());
            in.open(QIODevice::ReadOnly);
            decoded = json::parse(in.readAll());
        }
        readFloors.push_back(ms(t));
        if (!decoded)
            return 1;
        decoded.reset();

        FollowupAttachLocal::dropCache();
        t.restart();
        const auto cold = await(store.attachmentsOfMany(ids));
        coldLoads.push_back(ms(t));

        t.restart();
        const auto warm = await(store.attachmentsOfMany(ids));
        warmLoads.push_back(ms(t));

        // Floor: encode the index and write it once through QSaveFile.
        t.restart();
        {
            QSaveFile out(floorPath);
            out.open(QIODevice::WriteOnly);
            out.write(json::dumpBytes(index));
            out.commit();
        }
        writeFloors.push_back(ms(t));

        t.restart();
        const auto saved = await(store.saveFile(QStringLiteral("f7"), file));
        saves.push_back(ms(t));

        t.restart();
        const bool removed = await(store.removeAttachment(QStringLiteral("f7"), saved ? saved->id : QString()));
        removes.push_back(ms(t));
        ok = ok && cold.size() == 50 && warm.size() == 50 && saved && removed;
    }

    std::printf("index: %d entries over %d follow-ups, %lld bytes\n", followups * perFollowup, followups,
                qlonglong(QFileInfo(store.indexPath()).size()));
    std::printf("median of %d runs\n", runs);
    report("cold load + attachmentsOfMany(50)", median(coldLoads), median(readFloors));
    report("saveFile (10 KB)", median(saves), median(writeFloors));
    report("removeAttachment", median(removes), median(writeFloors));
    std::printf("%-34s %8.3f ms   goal < 1 ms\n", "warm attachmentsOfMany(50)", median(warmLoads));
    return ok ? 0 : 1;
}
