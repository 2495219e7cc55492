#include "tests/support/fake_deal_routes.h"

#include <QUrlQuery>

namespace corvana::test::deal_routes {

QByteArray projectJson(const QString &id, const QString &clientId, const QString &name, const QString &stage)
{
    Json p = Json::object();
    p["id"] = json::toStd(id);
    p["company_id"] = json::toStd(clientId);
    p["name"] = json::toStd(name);
    p["sales_stage"] = json::toStd(stage);
    p["created_at"] = "2024-05-01T08:00:00Z";
    return json::dumpBytes(p);
}

QByteArray followupJson(const QString &id, const QString &companyId, const QString &createdAt)
{
    Json f = Json::object();
    f["id"] = json::toStd(id);
    f["company_id"] = json::toStd(companyId);
    f["summary"] = "拜访";
    f["created_at"] = json::toStd(createdAt);
    return json::dumpBytes(f);
}

Json salesActionJson(const QString &id, const QString &status)
{
    Json a = Json::object();
    a["id"] = json::toStd(id);
    a["title"] = "回访";
    a["status"] = json::toStd(status);
    return a;
}

void routeCompanyProjects(FakeBackend &backend, const QString &clientId, const QByteArray &body, int status)
{
    backend.route("GET", QStringLiteral("/api/v1/projects/by-company/") + clientId, FakeReply::json(body, status));
}

QByteArray projectListJson(const QList<QByteArray> &projects)
{
    Json list = Json::array();
    for (const auto &p : projects)
        list.push_back(*json::parse(p));
    return json::dumpBytes(list);
}

Json attachmentJson(const QString &id, const QString &filename, const QString &originalFilename,
                    const QString &downloadUrl, const QString &createdAt)
{
    Json a = Json::object();
    a["id"] = json::toStd(id);
    a["filename"] = json::toStd(filename);
    a["original_filename"] = json::toStd(originalFilename);
    a["file_type"] = "document";
    a["file_size"] = 2048;
    a["mime_type"] = "application/pdf";
    a["download_url"] = json::toStd(downloadUrl);
    if (!createdAt.isEmpty())
        a["created_at"] = json::toStd(createdAt);
    return a;
}

void routeUploadAttachment(FakeBackend &backend, const QString &followupId, const QByteArray &body, int status)
{
    backend.route("POST", QStringLiteral("/api/v1/followups/") + followupId + QStringLiteral("/attachments"),
                  FakeReply::json(body, status));
}

void routeDeleteAttachment(FakeBackend &backend, const QString &followupId, const QString &attachmentId, int status)
{
    backend.route("DELETE",
                  QStringLiteral("/api/v1/followups/") + followupId + QStringLiteral("/attachments/") + attachmentId,
                  FakeReply::json(status == 204 ? QByteArray() : QByteArray(R"({"success":true})"), status));
}

void routeFileDownload(FakeBackend &backend, const QString &path, const QByteArray &bytes, int status, int delayMs)
{
    FakeReply reply;
    reply.status = status;
    reply.body = bytes;
    reply.contentType = "application/octet-stream";
    reply.delayMs = delayMs;
    backend.route("GET", path, reply);
}

void routeCreateFollowup(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", QStringLiteral("/api/v1/followups"), FakeReply::json(body, status));
}

void routeCompanyFollowups(FakeBackend &backend, const QString &companyId, const QByteArray &body, int status)
{
    backend.route("GET", QStringLiteral("/api/v1/clients/") + companyId + QStringLiteral("/followups"),
                  FakeReply::json(body, status));
}

void routeSalesActionPages(FakeBackend &backend, int total, int failingOffset)
{
    backend.route("GET", QStringLiteral("/api/v1/agent/sales-actions"), [total, failingOffset](const RecordedRequest &r) {
        const int offset = r.query(QStringLiteral("offset")).toInt();
        const int limit = r.query(QStringLiteral("limit")).toInt();
        if (offset == failingOffset)
            return FakeReply::json(R"({"detail":"boom"})", 500);
        Json items = Json::array();
        for (int i = offset; i < std::min(total, offset + limit); ++i)
            items.push_back(salesActionJson(QStringLiteral("a%1").arg(i)));
        return FakeReply::json(json::dumpBytes(Json{{"items", items}}));
    });
}

DefaultDealServer::DefaultDealServer(FakeBackend &backend)
{
    backend.route("POST", QStringLiteral("/api/v1/sync/push"), [this](const RecordedRequest &r) {
        const auto body = json::parse(r.body);
        const QString type = body ? json::stringAt(*body, "entity_type").value_or(QString()) : QString();
        Json changes = body && body->contains("changes") ? (*body)["changes"] : Json::array();
        for (auto change : changes) {
            change["entity_type"] = json::toStd(type);
            if (json::stringAt(change, "project_ref") == QStringLiteral("default")) {
                const QString client = json::stringAt(change, "client_id").value_or(QString());
                if (!client.isEmpty() && !m_defaults.contains(client))
                    m_defaults.insert(client, QStringLiteral("srv-default-") + client);
            }
            m_pushed.append(change);
        }
        return FakeReply::json(json::dumpBytes(Json{{"accepted", changes.size()}, {"rejected", 0}}));
    });
    const QStringList types{QStringLiteral("client"),       QStringLiteral("contact"), QStringLiteral("project"),
                            QStringLiteral("followup"),     QStringLiteral("contract"),
                            QStringLiteral("pending_item"), QStringLiteral("import_batch"),
                            QStringLiteral("sales_action")};
    for (const auto &type : types) {
        backend.route("GET", QStringLiteral("/api/v1/sync/pull/") + type, [this, type](const RecordedRequest &) {
            Json changes = Json::array();
            for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it) {
                Json data = Json::object();
                if (type == u"client") {
                    data["id"] = json::toStd(it.key());
                    data["name"] = "甲";
                    data["created_at"] = "2024-05-01T00:00:00Z";
                    data["default_project_id"] = json::toStd(*it);
                    data["default_project_stage"] = "initial";
                } else if (type == u"project") {
                    data["id"] = json::toStd(*it);
                    data["client_id"] = json::toStd(it.key());
                    data["name"] = "默认商机";
                    data["sales_stage"] = "initial";
                    data["created_at"] = "2024-05-01T00:00:00Z";
                } else {
                    continue;
                }
                changes.push_back(Json{{"op", "update"}, {"data", data}});
            }
            Json page = Json::object();
            page["changes"] = changes;
            page["has_more"] = false;
            page["server_time"] = nullptr;
            return FakeReply::json(json::dumpBytes(page));
        });
    }
}

} // namespace corvana::test::deal_routes
