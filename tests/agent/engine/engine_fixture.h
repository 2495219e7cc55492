#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "tests/data/sync/sync_fixture.h"

#include <QString>

#include <optional>

namespace corvana::test {

// A client row as the tools read it; unset fields stay NULL.
struct ClientSeed
{
    QString id{};
    QString name{};
    std::optional<QString> industry{};
    std::optional<QString> city{};
    std::optional<QString> level{};
    std::optional<QString> stage{};
    std::optional<QString> projectId{};
    DateTime createdAt = DateTime::local(2024, 5, 1, 9);
    std::optional<DateTime> lastActivityAt{};
    std::optional<QString> phone{};
};

struct FollowupSeed
{
    QString id{};
    std::optional<QString> companyId{};
    std::optional<QString> summary{};
    DateTime createdAt = DateTime::local(2024, 5, 2, 9);
    std::optional<QString> nextAction{};
    std::optional<DateTime> nextActionDate{};
};

struct ActionSeed
{
    QString id{};
    QString title{};
    QString status{};
    std::optional<DateTime> dueAt{};
    QString actionType = QStringLiteral("visit");
    std::optional<QString> clientName{};
    DateTime createdAt = DateTime::local(2024, 5, 1, 9);
};

void addClient(SyncFixture &fx, const ClientSeed &seed);
void addFollowup(SyncFixture &fx, const FollowupSeed &seed);
void addDeal(SyncFixture &fx, const QString &id, const QString &clientId, const QString &name, const QString &stage);
void addAction(SyncFixture &fx, const ActionSeed &seed);
void addPending(SyncFixture &fx, const QString &id, const std::optional<QString> &company, const QString &customer,
                const QString &status);
void addContract(SyncFixture &fx, const QString &id, const QString &title, const std::optional<QString> &amount,
                 const QString &status);
void addContact(SyncFixture &fx, const QString &id, const QString &name, const std::optional<QString> &phone,
                const std::optional<QString> &company, const QString &clientId = {});

// Pins the clock (local wall time) until the fixture ends.
void fixClock(const DateTime &now);

// The executor's reply on the current space.
QString runTool(const QString &name, const Json &args = Json::object());
// The reply parsed as JSON (null when it is plain text).
Json runToolJson(const QString &name, const Json &args = Json::object());

} // namespace corvana::test
