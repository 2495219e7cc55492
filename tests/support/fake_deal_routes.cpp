/*
 * Builds JSON payloads and scripts replies for the deal, follow-up, attachment and sales-action
 * endpoints of a FakeBackend. Most free route functions register one fixed reply for a method and
 * path, while the paged sales-action list computes its answer from the query. DefaultDealServer
 * keeps state: its constructor registers the sync endpoints, answerPush sorts pushed changes into
 * accepted and refused and updates the deal tables, and pullPage reads those tables back. What a
 * pull returns therefore depends on the pushes before it and on the mode fixed at construction.
 */
#include "tests/support/fake_deal_routes.h"

#include "app/core/date_time.h"

#include <QUrlQuery>

namespace corvana::test::deal_routes {

// The client id goes out under "company_id" here, while the sync pages of DefaultDealServer use
// "client_id"; the two shapes are not interchangeable.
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

// Each entry must be complete, valid JSON text such as projectJson returns, because the parse
// result is dereferenced directly. An empty list gives an empty array.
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

// A 204 reply carries no content in HTTP, so that status gets an empty body; any other status gets
// the success object.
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

void routeCreateSalesAction(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", QStringLiteral("/api/v1/agent/sales-actions"), FakeReply::json(body, status));
}

void routeCompleteSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("POST", QStringLiteral("/api/v1/agent/sales-actions/") + id + QStringLiteral("/complete"),
                  FakeReply::json(body, status));
}

void routeRescheduleSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("POST", QStringLiteral("/api/v1/agent/sales-actions/") + id + QStringLiteral("/reschedule"),
                  FakeReply::json(body, status));
}

// Computes each page from the request's offset and limit, using the absolute index in the ids.
// With total 450 and limit 200, offset 400 yields a400 to a449 and offset 600 yields an empty
// list.
void routeSalesActionPages(FakeBackend &backend, int total, int failingOffset)
{
    backend.route("GET", QStringLiteral("/api/v1/agent/sales-actions"), [total, failingOffset](const RecordedRequest &r) {
        const int offset = r.query(QStringLiteral("offset")).toInt();
        const int limit = r.query(QStringLiteral("limit")).toInt();
        // Compared for equality, so the failure triggers only when a page starts exactly at this
        // offset.
        if (offset == failingOffset)
            return FakeReply::json(R"({"detail":"boom"})", 500);
        Json items = Json::array();
        for (int i = offset; i < std::min(total, offset + limit); ++i)
            items.push_back(salesActionJson(QStringLiteral("a%1").arg(i)));
        return FakeReply::json(json::dumpBytes(Json{{"items", items}}));
    });
}

QString actionCentrePath(ActionCentreCall call, const QString &actionId)
{
    const QString base = QStringLiteral("/api/v1/agent/sales-actions");
    switch (call) {
    case ActionCentreCall::prepBrief: return base + QLatin1Char('/') + actionId + QStringLiteral("/prep-brief");
    case ActionCentreCall::dealCountdowns: return base + QStringLiteral("/deal-countdowns");
    case ActionCentreCall::coolingRisks: return base + QStringLiteral("/cooling-risks");
    // Reading and saving the weights share one path and differ only in the HTTP method that
    // routeActionCentre picks.
    case ActionCentreCall::getScoreWeights:
    case ActionCentreCall::saveScoreWeights: return QStringLiteral("/api/v1/agent/sales-action-score-settings");
    case ActionCentreCall::teamOverview: return base + QStringLiteral("/team-overview");
    case ActionCentreCall::teamActivity: return base + QStringLiteral("/team-activity");
    }
    return base;
}

void routeActionCentre(FakeBackend &backend, ActionCentreCall call, FakeReply reply, const QString &actionId)
{
    const QByteArray method = call == ActionCentreCall::saveScoreWeights ? "PUT" : "GET";
    backend.route(method, actionCentrePath(call, actionId), std::move(reply));
}

// Only the body of `shape` is replaced, so a status or delay set by the caller survives. The
// method and path are those of routeSalesActionPages, so the two are alternatives on one backend.
void routeSalesActionList(FakeBackend &backend, const Json &items, FakeReply shape)
{
    shape.body = json::dumpBytes(Json{{"items", items}});
    backend.route("GET", QStringLiteral("/api/v1/agent/sales-actions"), std::move(shape));
}

void routeConfirmSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("POST", QStringLiteral("/api/v1/agent/sales-actions/") + id + QStringLiteral("/confirm"),
                  FakeReply::json(body, status));
}

void routeSkipSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("POST", QStringLiteral("/api/v1/agent/sales-actions/") + id + QStringLiteral("/skip"),
                  FakeReply::json(body, status));
}

// The handlers capture `this`, so the object must stay alive at the same address for as long as
// the backend may answer sync requests.
DefaultDealServer::DefaultDealServer(FakeBackend &backend, Mode mode, UnknownDeal unknown)
    : m_mode(mode)
    , m_unknown(unknown)
{
    backend.route("POST", QStringLiteral("/api/v1/sync/push"), [this](const RecordedRequest &r) {
        const auto body = json::parse(r.body);
        // Checked before answerPush runs, so one refused id rejects the whole batch and none of
        // its changes reach pushed(), the accepted list or the deal tables.
        if (body && body->contains("changes"))
            for (const auto &change : (*body)["changes"])
                if (m_refusing.contains(json::stringAt(change, "id").value_or(QString())))
                    return FakeReply::json(R"({"detail":"not valid"})", 422);
        return FakeReply::json(json::dumpBytes(answerPush(body ? *body : Json::object())));
    });
    const QStringList types{QStringLiteral("client"),       QStringLiteral("contact"), QStringLiteral("project"),
                            QStringLiteral("followup"),     QStringLiteral("contract"),
                            QStringLiteral("pending_item"), QStringLiteral("import_batch"),
                            QStringLiteral("sales_action")};
    for (const auto &type : types) {
        backend.route("GET", QStringLiteral("/api/v1/sync/pull/") + type,
                      [this, type](const RecordedRequest &) { return FakeReply::json(json::dumpBytes(pullPage(type))); });
    }
}

// A push holds one entity type and the tables carry over between pushes, so a deal has to arrive
// in an earlier push than the follow-ups that name it, or those are refused.
Json DefaultDealServer::answerPush(const Json &body)
{
    const QString type = json::stringAt(body, "entity_type").value_or(QString());
    qint64 accepted = 0;
    Json conflicts = Json::array();
    for (auto change : body.contains("changes") ? body["changes"] : Json::array()) {
        // `change` is a copy, so stamping the type leaves the request body alone. It is logged
        // before any decision, so pushed() also holds changes refused below.
        change["entity_type"] = json::toStd(type);
        m_pushed.append(change);
        const QString id = json::stringAt(change, "id").value_or(QString());
        const QString client = json::stringAt(change, "client_id").value_or(QString());
        const bool isDeal = type == u"project";
        // Only the legacy server reads the key on a deal change.
        const bool toDefault = json::stringAt(change, "project_ref") == QStringLiteral("default")
            && (!isDeal || m_unknown == UnknownDeal::mapsItsDefault);
        // The first change that refers to a client's default creates it and later ones reuse it.
        // For client "c1" the id is "srv-default-c1", which also joins m_deals so that children
        // may name it directly afterwards.
        if (toDefault && !client.isEmpty() && !m_defaults.contains(client)) {
            m_defaults.insert(client, QStringLiteral("srv-default-") + client);
            m_deals.insert(m_defaults.value(client));
            m_defaultMadeAt.insert(client, json::toStd(DateTime::now().toUtc().toIso8601String()));
        }
        // A deal the server was never given cannot hold a change.
        const QString named = type == u"project" ? id : json::stringAt(change, "project_id").value_or(QString());
        // A change that names no deal has nothing to look up and passes. For a deal change its own
        // id is looked up, and a create passes because it introduces that id. A follow-up with
        // project_id "p9" counts as known only once "p9" is in m_deals.
        const bool knownDeal = named.isEmpty() || m_deals.contains(named) || (type == u"project" && json::stringAt(change, "op") == QStringLiteral("create"));
        // Under storesIt a non-create change of an unknown deal brings the deal into being. Its id
        // joins m_deals, so the next change to it takes the ordinary path below and replaces the
        // stored copy.
        if (isDeal && !toDefault && !knownDeal && m_unknown == UnknownDeal::storesIt) {
            Json stored = change;
            stored.erase("entity_type");
            stored.erase("project_ref");
            m_storedDeals.insert(id, stored);
            m_deals.insert(id);
            m_accepted.append(change);
            ++accepted;
            continue;
        }
        // A refusal is reported inside the normal answer and does not stop the rest of the batch.
        // The conflict entry holds just id and reason, while m_refused keeps the whole change.
        if (!toDefault && !knownDeal) {
            Json refusal = Json::object();
            refusal["entity_id"] = json::toStd(id);
            refusal["reason"] = "project_not_synced";
            conflicts.push_back(refusal);
            change["reason"] = "project_not_synced";
            m_refused.append(change);
            continue;
        }
        if (type == u"client")
            m_clients.insert(id, change);
        if (type == u"project") {
            // A deal change lands on the default either through project_ref or by naming the
            // server's own id for it. Only the stage is kept then, and a device id mapped this way
            // is not added to m_deals here.
            if (toDefault || (!client.isEmpty() && m_defaults.value(client) == id))
                m_defaultStages.insert(client, json::stringAt(change, "sales_stage").value_or(QStringLiteral("initial")));
            else
                m_deals.insert(id);
            if (m_storedDeals.contains(id)) {
                Json stored = change;
                stored.erase("entity_type");
                m_storedDeals.insert(id, stored);
            }
        }
        m_accepted.append(change);
        ++accepted;
    }
    Json answer = Json::object();
    answer["accepted"] = accepted;
    answer["rejected"] = conflicts.size();
    answer["conflicts"] = conflicts;
    return answer;
}

// Rebuilds the full state of one type on each call. There is no cursor, so repeated pulls bring
// the same entries until another push changes the tables, and one page holds them all.
Json DefaultDealServer::pullPage(const QString &type) const
{
    Json changes = Json::array();
    auto add = [&](const Json &data) { changes.push_back(Json{{"op", "update"}, {"data", data}}); };
    if (m_mode == Mode::echoes) {
        for (const auto &change : m_accepted) {
            if (json::stringAt(change, "entity_type") != type)
                continue;
            Json data = change;
            data.erase("entity_type");
            add(data);
        }
    } else if (m_mode == Mode::namesItsDefault) {
        // Only clients that have a default appear. Both pages are built from the same entry, so
        // "default_project_id" of the client equals "id" of the deal, for example "srv-default-c1"
        // for "c1".
        for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it) {
            const QString stage = m_defaultStages.value(it.key(), QStringLiteral("initial"));
            Json data = Json::object();
            if (type == u"client") {
                data["id"] = json::toStd(it.key());
                data["name"] = "甲";
                data["created_at"] = "2024-05-01T00:00:00Z";
                data["default_project_id"] = json::toStd(*it);
                data["default_project_stage"] = json::toStd(stage);
            } else if (type == u"project") {
                data["id"] = json::toStd(*it);
                data["client_id"] = json::toStd(it.key());
                data["name"] = "默认商机";
                data["sales_stage"] = json::toStd(stage);
                // Made while the device's push ran: later than the edits it queued before.
                const std::string madeAt = m_defaultMadeAt.value(it.key(), "2024-05-01T00:00:00Z");
                data["created_at"] = madeAt;
                data["updated_at"] = madeAt;
            } else {
                continue;
            }
            add(data);
        }
    } else if (type == u"client") {
        // The server's own view of the client: no default named, none of the device's deals counted.
        for (const auto &pushedClient : m_clients) {
            Json data = Json::object();
            for (const char *key : {"id", "name", "created_at", "updated_at"})
                data[key] = pushedClient.contains(key) ? pushedClient[key] : Json(nullptr);
            data["active_project_count"] = 0;
            data["followup_count"] = 0;
            data["default_project_stage"] = "initial";
            // Under namesNoDefault the key stays absent, so a test can tell a missing key from a
            // null one.
            if (m_mode == Mode::nullDefault)
                data["default_project_id"] = nullptr;
            add(data);
        }
    }
    // Deals stored under the device's ids come back as ordinary deals.
    if (type == u"project" && m_mode != Mode::echoes)
        for (const auto &stored : m_storedDeals)
            add(stored);
    Json page = Json::object();
    page["changes"] = changes;
    page["has_more"] = false;
    page["server_time"] = nullptr;
    return page;
}

// The comparison adds 0 or 1 per stored deal, so a client with a default and two stored deals
// gives 3. m_storedDeals fills only under storesIt; with the other settings the result is 0 or 1.
int DefaultDealServer::dealCount(const QString &clientId) const
{
    int n = m_defaults.contains(clientId) ? 1 : 0;
    for (const auto &stored : m_storedDeals)
        n += json::stringAt(stored, "client_id") == clientId;
    return n;
}

} // namespace corvana::test::deal_routes
