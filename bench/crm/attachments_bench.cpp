// The follow-up attachment store over an index of 5,000 entries for 1,000
// follow-ups: a cold load with attachmentsOfMany for 50 follow-ups (floor:
// reading and decoding the same bytes once), one saveFile of 10 KB and one
// removeAttachment (floor: encoding the index and writing it once through
// QSaveFile), and a warm attachmentsOfMany.

#include "tests/data/sync/sync_fixture.h"

#include "app/crm/contacts/followups/followup_attach_local.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int followups = 1'000;
constexpr int perFollowup = 5;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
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

    // Floor: read and decode the same bytes once.
    QElapsedTimer t;
    t.start();
    {
        QFile in(store.indexPath());
        in.open(QIODevice::ReadOnly);
        const auto decoded = json::parse(in.readAll());
        if (!decoded)
            return 1;
    }
    const double readFloor = ms(t);

    t.restart();
    const auto cold = runTaskValue(store.attachmentsOfMany(ids));
    const double coldLoad = ms(t);

    t.restart();
    const auto warm = runTaskValue(store.attachmentsOfMany(ids));
    const double warmLoad = ms(t);

    // Floor: encode the index and write it once through QSaveFile.
    const QString floorPath = store.rootDir() + QStringLiteral("/floor.json");
    t.restart();
    {
        QSaveFile out(floorPath);
        out.open(QIODevice::WriteOnly);
        out.write(json::dumpBytes(index));
        out.commit();
    }
    const double writeFloor = ms(t);

    QTemporaryDir src;
    const QString file = src.filePath(QStringLiteral("ten.pdf"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(10 * 1024, 'x'));
    }
    t.restart();
    const auto saved = runTaskValue(store.saveFile(QStringLiteral("f7"), file));
    const double save = ms(t);

    t.restart();
    const bool removed = runTaskValue(store.removeAttachment(QStringLiteral("f7"), saved ? saved->id : QString()));
    const double remove = ms(t);

    std::printf("index: %d entries over %d follow-ups, %lld bytes\n", followups * perFollowup, followups,
                qlonglong(QFileInfo(store.indexPath()).size()));
    report("cold load + attachmentsOfMany(50)", coldLoad, readFloor);
    report("saveFile (10 KB)", save, writeFloor);
    report("removeAttachment", remove, writeFloor);
    std::printf("%-34s %8.3f ms   goal < 1 ms\n", "warm attachmentsOfMany(50)", warmLoad);
    return cold.size() == 50 && warm.size() == 50 && saved && removed ? 0 : 1;
}
