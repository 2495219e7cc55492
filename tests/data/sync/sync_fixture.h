#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QString>

#include <memory>
#include <vector>

namespace corvana {
class LocalDatabase;
}

namespace corvana::test {

// One signed-in personal space per test: private home, a token, tenant "t1"
// with its own database, the fake backend behind apiBaseUrl, sync switched on.
class SyncFixture
{
public:
    SyncFixture();
    ~SyncFixture();

    FakeBackend &backend() { return *m_backend; }
    [[nodiscard]] std::shared_ptr<LocalDatabase> db() const;

    // An outbox row written straight into the table (times in whole seconds).
    void queue(const QString &type, const QString &entityId, const QString &op, const Json &payload,
               const DateTime &updatedAt, const DateTime &createdAt = DateTime::now());
    [[nodiscard]] std::vector<LocalSyncOutboxData> outbox() const;
    [[nodiscard]] std::vector<LocalSyncConflictData> conflicts() const;
    [[nodiscard]] std::vector<LocalRow> rows(const localdb::TableDef &table) const;
    void insert(const LocalCompanion &row) const;
    [[nodiscard]] std::optional<QString> meta(const QString &key) const;
    void setMeta(const QString &key, const QString &value) const;

    // Answers the push route with accepted = number of changes.
    void acceptAllPushes();
    // Empty pages for every type.
    void emptyPulls();

    [[nodiscard]] static int logCount(const QString &text);

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeBackend> m_backend;
};

[[nodiscard]] QByteArray pageJson(const Json &changes, bool hasMore = false, const Json &serverTime = nullptr);
[[nodiscard]] Json clientRecord(const QString &id, const QString &name, const QString &updatedAt = {});

} // namespace corvana::test
