#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QList>
#include <QStringList>
#include <QString>

namespace corvana::test {

// The contract routes of the fake backend, over one in-memory list, with the
// statuses the service gives (200 for every success).
namespace contract_routes {

// A contract as the backend sends it.
[[nodiscard]] Json contractJson(const QString &id, const QString &companyId, const QString &title = QStringLiteral("合同"),
                                const QString &createdAt = QStringLiteral("2024-05-01T08:00:00Z"));

class ContractServer
{
public:
    explicit ContractServer(FakeBackend &backend);

    QList<Json> contracts;
    // A server that ignores "skip" and answers the first page every time.
    bool ignoresSkip = false;
    // The status a create answers (the body is the stored contract).
    int createStatus = 200;
    // The list page at this skip answers 500 (negative: none).
    qint64 failingSkip = -1;
    Json statistics = Json::object();
    int statisticsStatus = 200;
    // The status of updates, archives and deletes.
    int writeStatus = 200;
    // Creates and updates wait for its release when set.
    std::shared_ptr<ReplyHold> writeHold{};
    // Fields an update leaves as they were (a server that keeps an emptied amount).
    QStringList keptOnUpdate{};

    // PUT, DELETE and POST …/archive for the contract with this id.
    void routeRecord(const QString &id);

private:
    FakeReply listPage(const RecordedRequest &request) const;
    [[nodiscard]] FakeReply held(FakeReply reply) const;
    int indexOf(const QString &id) const;

    FakeBackend &m_backend;
};

} // namespace contract_routes
} // namespace corvana::test
