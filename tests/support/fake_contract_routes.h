#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QList>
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

private:
    FakeReply listPage(const RecordedRequest &request) const;
};

} // namespace contract_routes
} // namespace corvana::test
