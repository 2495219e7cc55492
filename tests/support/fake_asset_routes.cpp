#include "tests/support/fake_asset_routes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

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
                        {QStringLiteral("kind"), QStringLiteral("weekly_report")},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("status"), QStringLiteral("rendered")},
                        {QStringLiteral("has_html"), true},
                        {QStringLiteral("storage_bytes"), 2048},
                        {QStringLiteral("client_id"), clientId},
                        {QStringLiteral("created_at"), QStringLiteral("2025-03-17T09:30:00Z")},
                        {QStringLiteral("html_content"), QStringLiteral("<p>不在列表形式里</p>")}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray experienceCardJson(const QString &id, const QString &summary)
{
    const QJsonObject o{{QStringLiteral("id"), id},
                        {QStringLiteral("summary"), summary},
                        {QStringLiteral("card_type"), QStringLiteral("win_review")},
                        {QStringLiteral("stage"), QStringLiteral("draft")},
                        {QStringLiteral("confidence"), 0.8}};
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

void routePagedArtifacts(FakeBackend &backend, std::shared_ptr<PagedArtifacts> set)
{
    backend.route("GET", artifactsPath, [set](const RecordedRequest &request) {
        const QUrlQuery query(request.url);
        const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
        const int limit = query.hasQueryItem(QStringLiteral("limit")) ? query.queryItemValue(QStringLiteral("limit")).toInt() : 20;
        const QString partner = query.queryItemValue(QStringLiteral("partner_id"));
        QList<QByteArray> matching;
        for (const PagedArtifacts::Row &row : set->rows)
            if (!query.hasQueryItem(QStringLiteral("partner_id")) || row.partnerId == partner)
                matching.append(row.json);
        const QList<QByteArray> page = matching.mid(offset, limit);
        FakeReply r = FakeReply::json(pageJson(page, matching.size()));
        r.delayMs = set->delayMs;
        return r;
    });
}

QByteArray artifactOf(const QString &id, const QString &kind, const QString &status, const QStringList &flags,
                      const QString &extra)
{
    QString body = QStringLiteral(R"({"id":")") + id + QStringLiteral(R"(","title":"资产 )") + id
                   + QStringLiteral(R"(","kind":")") + kind + QStringLiteral(R"(","status":")") + status
                   + QStringLiteral(R"(","created_at":"2025-03-17T09:30:00Z")");
    for (const QString &flag : flags)
        body += QStringLiteral(",\"") + flag + QStringLiteral("\":true");
    body += extra + QLatin1Char('}');
    return body.toUtf8();
}

void routeExperienceCards(FakeBackend &backend, const QByteArray &body, int status, int delayMs)
{
    backend.route("GET", experienceCardsPath, reply(body, status, delayMs));
}

void routeArtifactStorage(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("GET", artifactsPath + QStringLiteral("/storage"), reply(body, status, 0));
}

void routeArtifactWrite(FakeBackend &backend, const QByteArray &method, const QString &encodedId, const QString &tail,
                        int status)
{
    backend.route(method, artifactsPath + QLatin1Char('/') + encodedId + tail, reply(QByteArrayLiteral("{}"), status, 0));
}

void routeArtifactShare(FakeBackend &backend, const QString &encodedId, const QByteArray &body, int status)
{
    backend.route("POST", artifactsPath + QLatin1Char('/') + encodedId + QStringLiteral("/share"),
                  reply(body, status, 0));
}

void routeArtifactDownload(FakeBackend &backend, const QString &encodedId, const QString &format,
                           const QByteArray &bytes, int status, int delayMs)
{
    FakeReply r;
    r.status = status;
    r.body = bytes;
    r.contentType = status == 200 ? QByteArray("application/octet-stream") : QByteArray("application/json");
    r.delayMs = delayMs;
    backend.route("GET", artifactsPath + QLatin1Char('/') + encodedId + QLatin1Char('/') + format, r);
}

void routeExperienceCardWrite(FakeBackend &backend, const QByteArray &method, const QString &id, const QString &tail,
                              const QByteArray &body, int status)
{
    backend.route(method, experienceCardsPath + QLatin1Char('/') + id + tail, reply(body, status, 0));
}

void routeMemoryList(FakeBackend &backend, const QString &tail, const QByteArray &body, int status)
{
    backend.route("GET", memoryPath + QLatin1Char('/') + tail, reply(body, status, 0));
}

void routeMemoryDelete(FakeBackend &backend, const QString &id, int status)
{
    backend.route("DELETE", memoryPath + QLatin1Char('/') + id, reply(QByteArray(), status, 0));
}

void routeMemoryExport(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", memoryPath + QStringLiteral("/export"), reply(body, status, 0));
}

void routeProfile(FakeBackend &backend, const QByteArray &method, const QByteArray &body, int status, int delayMs)
{
    backend.route(method, profilePath, reply(body, status, delayMs));
}

} // namespace corvana::test::asset_routes
