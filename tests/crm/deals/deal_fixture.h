/*
 * Puts client, deal and contract rows straight into a SyncFixture's local database and reads
 * clients and outbox entries back for checks. The insert helpers share one fixed creation time, so
 * their rows tie on that column. A contract takes its client and deal ids as given, with no check
 * here that those rows exist.
 */
#pragma once

#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_tables.h"
#include "tests/data/local_db/local_db_fixtures.h"
#include "tests/data/sync/sync_fixture.h"

#include <QTest>

#include <QStringList>

namespace corvana::test {

inline void addClient(SyncFixture &fx, const QString &id, const std::optional<QString> &defaultProject = {})
{
    LocalClientsCompanion row;
    row.set(LocalClientsTable::id, id)
        .set(LocalClientsTable::name, QStringLiteral("客户") + id)
        .set(LocalClientsTable::createdAt, DateTime::local(2024, 5, 1, 9))
        .set(LocalClientsTable::defaultProjectId, defaultProject);
    fx.insert(row);
}

inline void addProject(SyncFixture &fx, const QString &id, const QString &clientId, const QString &name,
                       const QString &stage = QStringLiteral("initial"))
{
    LocalProjectsCompanion row;
    row.set(LocalProjectsTable::id, id)
        .set(LocalProjectsTable::clientId, clientId)
        .set(LocalProjectsTable::name, name)
        .set(LocalProjectsTable::salesStage, stage)
        .set(LocalProjectsTable::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

inline void addContract(SyncFixture &fx, const QString &id, const QString &clientId, const QString &projectId)
{
    LocalContractsCompanion row;
    row.set(LocalContractsTable::id, id)
        .set(LocalContractsTable::clientId, clientId)
        .set(LocalContractsTable::projectId, std::optional<QString>(projectId))
        .set(LocalContractsTable::title, QStringLiteral("合同"))
        .set(LocalContractsTable::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

// Scans the whole table and gives nullopt when no id matches, so a test can check absence too.
inline std::optional<LocalClient> clientOf(SyncFixture &fx, const QString &id)
{
    for (const auto &raw : fx.rows(LocalClientsTable::def)) {
        LocalClient row(raw);
        if (row.get(LocalClientsTable::id) == id)
            return row;
    }
    return std::nullopt;
}

inline QStringList outboxLines(SyncFixture &fx)
{
    QStringList lines;
    for (const auto &e : fx.outbox())
        lines.append(e.get(LocalSyncOutboxTable::entityType) + QLatin1Char(':') + e.get(LocalSyncOutboxTable::op));
    return lines;
}

// The index must name an existing entry, since at() throws past the end, and the payload must be
// valid JSON, since the parse result is dereferenced directly.
inline Json outboxPayload(SyncFixture &fx, int index)
{
    return *json::parse(fx.outbox().at(size_t(index)).get(LocalSyncOutboxTable::dataJson));
}

// Makes every outbox insert fail, as a full disk would.
inline void breakOutbox(SyncFixture &fx)
{
    (void)runTaskValue(fx.db()->count(LocalClientsTable::def));
    RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
    // RAISE(ABORT) fails the insert and undoes that one statement. A failed QVERIFY returns from
    // this helper alone, so the calling test still runs on.
    QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER full_outbox BEFORE INSERT ON local_sync_outbox "
                                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
}

} // namespace corvana::test
