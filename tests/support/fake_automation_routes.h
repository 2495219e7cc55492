#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvana::test {

namespace automation_routes {

[[nodiscard]] Json automationJson(const QString &id, const QString &name, bool enabled = true,
                                  const QString &scheduleType = QStringLiteral("cron"));

// The automation routes with the statuses the backend gives (list 200, create
// and preset 201, PUT 200, DELETE 204, run 202 with a run id), a list kept in
// memory, and knobs for the failures and oddities the screens must survive.
struct FakeAutomations
{
    QList<Json> automations;
    int listStatus = 200;
    std::optional<QByteArray> listBody; // the answer as it is, in place of the list
    int createStatus = 201;
    std::optional<QByteArray> createBody;
    int presetStatus = 201;
    int updateStatus = 200;
    int deleteStatus = 204;
    int runStatus = 202;
    bool runWithId = true;
    std::optional<Json> runAnswer; // the run request's answer as it is
    // Answers of the run-status query in turn (the last repeats); nothing is a 503.
    QList<std::optional<Json>> runStates;
    QList<Json> runs;
    int runsStatus = 200;
    QByteArray errorBody = R"({"detail":"出错了"})";
    int delayMs = 0;
    int createdCount = 0;

    // Routes for the listed ids, `extraIds`, and the ids creations hand out
    // ("created-1" …).
    static std::shared_ptr<FakeAutomations> install(FakeBackend &backend, QList<Json> automations,
                                                    const QStringList &extraIds = {});
    void routeId(FakeBackend &backend, const QString &id);

private:
    std::weak_ptr<FakeAutomations> m_self;
};

} // namespace automation_routes
} // namespace corvana::test
