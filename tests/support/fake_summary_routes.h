#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvana::test {

// The win/loss review routes of the fake backend: the list answers 200 with
// {"summaries": [...]}, a started generation 200 with {"success": true}.
namespace summary_routes {

[[nodiscard]] QString listPath(const QString &clientId);
[[nodiscard]] QString generatePath(const QString &clientId);

// One review entry; no deal id makes it a client-level one.
[[nodiscard]] Json summaryJson(const QString &id, const std::optional<QString> &projectId, const QString &outcome,
                               const QString &status, const QString &createdAt = QStringLiteral("2024-05-01T08:00:00Z"));
[[nodiscard]] QByteArray listBody(const QList<Json> &summaries);

void routeSummaries(FakeBackend &backend, const QString &clientId, const QList<Json> &summaries);
// Each list request answers the next state, the last one repeating.
void routeSummaryStates(FakeBackend &backend, const QString &clientId, const QList<QList<Json>> &states);
void routeGenerate(FakeBackend &backend, const QString &clientId, FakeReply reply = FakeReply::json(R"({"success":true})"));

} // namespace summary_routes
} // namespace corvana::test
