/*
 * Builds review entries and serves them on a FakeBackend, either as one fixed list or as a
 * sequence of lists that a polling client steps through. Starting a generation changes nothing in
 * the list route, so a test sets up the later states itself.
 */
#include "tests/support/fake_summary_routes.h"

namespace corvana::test::summary_routes {

QString listPath(const QString &clientId)
{
    return QStringLiteral("/api/v1/clients/") + clientId + QStringLiteral("/sales_summary");
}

QString generatePath(const QString &clientId)
{
    return listPath(clientId) + QStringLiteral("/generate");
}

Json summaryJson(const QString &id, const std::optional<QString> &projectId, const QString &outcome,
                 const QString &status, const QString &createdAt)
{
    Json s = Json::object();
    s["id"] = json::toStd(id);
    s["company_id"] = "k1";
    // A missing project id is written as null, not left out.
    s["project_id"] = projectId ? Json(json::toStd(*projectId)) : Json();
    s["outcome"] = json::toStd(outcome);
    s["status"] = json::toStd(status);
    s["created_at"] = json::toStd(createdAt);
    return s;
}

QByteArray listBody(const QList<Json> &summaries)
{
    // Starting from an array makes an empty input come out as {"summaries":[]}.
    Json list = Json::array();
    for (const Json &s : summaries)
        list.push_back(s);
    return json::dumpBytes(Json{{"summaries", list}});
}

void routeSummaries(FakeBackend &backend, const QString &clientId, const QList<Json> &summaries)
{
    backend.route("GET", listPath(clientId), FakeReply::json(listBody(summaries)));
}

void routeSummaryStates(FakeBackend &backend, const QString &clientId, const QList<QList<Json>> &states)
{
    // One whole answer per state: with a pending and then a finished list, the first request sees
    // pending and the second finished.
    QList<FakeReply> replies;
    for (const auto &state : states)
        replies.append(FakeReply::json(listBody(state)));
    backend.routeSequence("GET", listPath(clientId), replies);
}

void routeGenerate(FakeBackend &backend, const QString &clientId, FakeReply reply)
{
    backend.route("POST", generatePath(clientId), std::move(reply));
}

} // namespace corvana::test::summary_routes
