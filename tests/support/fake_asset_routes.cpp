#include "tests/support/fake_asset_routes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test::asset_routes {

namespace {

FakeReply reply(const QByteArray &body, int status, int delayMs)
{
    FakeReply r = FakeReply::json(body, status);
    r.delayMs = delayMs;
    return r;
}

} // namespace

QByteArray artifactJson(const QString &id, const QString &title, const QString &clientId)
{
    const QJsonObject o{{QStringLiteral("id"), id},
                        {QStringLiteral("kind"), QStringLiteral("proposal")},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("status"), QStringLiteral("ready")},
                        {QStringLiteral("has_html"), true},
                        {QStringLiteral("storage_bytes"), 2048},
                        {QStringLiteral("client_id"), clientId},
                        {QStringLiteral("created_at"), QStringLiteral("2025-03-17T09:30:00Z")},
                        {QStringLiteral("html_content"), QStringLiteral("<p>不在列表形式里</p>")}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray experienceCardJson(const QString &id, const QString &title)
{
    const QJsonObject o{{QStringLiteral("id"), id},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("card_type"), QStringLiteral("tactic")},
                        {QStringLiteral("stage"), QStringLiteral("negotiating")}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray pageJson(const QList<QByteArray> &items, qint64 total)
{
    return QByteArrayLiteral("{\"items\":[") + items.join(',') + QByteArrayLiteral("],\"total\":")
        + QByteArray::number(total) + '}';
}

void routeArtifacts(FakeBackend &backend, const QByteArray &body, int status, int delayMs)
{
    backend.route("GET", artifactsPath, reply(body, status, delayMs));
}

void routeExperienceCards(FakeBackend &backend, const QByteArray &body, int status, int delayMs)
{
    backend.route("GET", experienceCardsPath, reply(body, status, delayMs));
}

} // namespace corvana::test::asset_routes
