/*
 * Runs a small contract service over one public list that tests fill and inspect directly.
 * Creates, updates, archives and deletes change that list, and the list call filters and pages it
 * on each request. The handlers capture the server object itself, so it must stay alive and in
 * place as long as the backend can run them. A contract put into the list by hand is listed at
 * once, but needs a routeRecord call before it can be updated, archived or deleted.
 */
#include "tests/support/fake_contract_routes.h"

namespace corvana::test::contract_routes {

Json contractJson(const QString &id, const QString &companyId, const QString &title, const QString &createdAt)
{
    Json c = Json::object();
    c["id"] = json::toStd(id);
    c["company_id"] = json::toStd(companyId);
    c["title"] = json::toStd(title);
    c["status"] = "active";
    c["contract_type"] = "service";
    c["created_at"] = json::toStd(createdAt);
    return c;
}

ContractServer::ContractServer(FakeBackend &backend)
    : m_backend(backend)
{
    const QString base = QStringLiteral("/api/v1/contracts");
    backend.route("GET", base, [this](const RecordedRequest &r) { return listPage(r); });
    backend.route("POST", base, [this](const RecordedRequest &r) {
        // The parse result is used directly, so a create has to send a valid JSON object.
        Json c = *json::parse(r.body);
        // The id comes from the current list size: the first create on an empty list gets srv-1,
        // and with two contracts already there it gets srv-3. It is set after parsing, so it
        // replaces an id sent in the body.
        c["id"] = json::toStd(QStringLiteral("srv-%1").arg(contracts.size() + 1));
        c["created_at"] = "2024-06-01T08:00:00Z";
        contracts.append(c);
        routeRecord(json::stringAt(c, "id").value_or(QString()));
        return held(FakeReply::json(json::dumpBytes(c), createStatus));
    });
    backend.route("GET", base + QStringLiteral("/statistics"), [this](const RecordedRequest &) {
        return FakeReply::json(json::dumpBytes(statistics), statisticsStatus);
    });
}

FakeReply ContractServer::held(FakeReply reply) const
{
    // Without a hold the reply goes out unchanged. Creates and successful updates pass through
    // here; refusals, deletes and archives do not wait.
    return writeHold ? reply.heldBy(writeHold) : reply;
}

// Handlers call this on each request instead of remembering an index, because a delete shifts the
// contracts behind it. It gives -1 when no contract has the id.
int ContractServer::indexOf(const QString &id) const
{
    for (int i = 0; i < contracts.size(); ++i)
        if (json::stringAt(contracts.at(i), "id") == id)
            return i;
    return -1;
}

void ContractServer::routeRecord(const QString &id)
{
    const QString path = QStringLiteral("/api/v1/contracts/") + id;
    m_backend.route("PUT", path, [this, id](const RecordedRequest &r) {
        const int i = indexOf(id);
        // An unknown id answers 404 whatever writeStatus says. For a known one, any status other
        // than 200 counts as a refusal and changes nothing.
        if (i < 0 || writeStatus != 200)
            return FakeReply::json(R"({"detail":"no"})", i < 0 ? 404 : writeStatus);
        const Json fields = *json::parse(r.body);
        // Merges the sent keys into the stored contract; keys that are not sent stay. With
        // "amount" in keptOnUpdate, a body with a new title and a null amount changes the title
        // alone, and the reply shows the old amount.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (!keptOnUpdate.contains(QString::fromStdString(it.key())))
                contracts[i][it.key()] = it.value();
        return held(FakeReply::json(json::dumpBytes(contracts.at(i))));
    });
    m_backend.route("DELETE", path, [this, id](const RecordedRequest &) {
        const int i = indexOf(id);
        if (i < 0 || writeStatus != 200)
            return FakeReply::json(R"({"detail":"no"})", i < 0 ? 404 : writeStatus);
        contracts.removeAt(i);
        return FakeReply::json(R"({"ok":true})");
    });
    m_backend.route("POST", path + QStringLiteral("/archive"), [this, id](const RecordedRequest &) {
        const int i = indexOf(id);
        if (i < 0 || writeStatus != 200)
            return FakeReply::json(R"({"detail":"no"})", i < 0 ? 404 : writeStatus);
        contracts[i]["status"] = "archived";
        return FakeReply::json(json::dumpBytes(contracts.at(i)));
    });
}

FakeReply ContractServer::listPage(const RecordedRequest &r) const
{
    const qint64 skip = ignoresSkip ? 0 : r.query(QStringLiteral("skip")).toLongLong();
    const qint64 limit = r.query(QStringLiteral("limit")).toLongLong();
    // Compared after ignoresSkip has been applied. With failingSkip at 50 and pages of 50, the
    // first page loads and the second answers 500.
    if (skip == failingSkip)
        return FakeReply::json(R"({"detail":"boom"})", 500);
    const QString company = r.query(QStringLiteral("company_id"));
    QList<Json> matching;
    for (const auto &c : contracts)
        if (company.isEmpty() || json::stringAt(c, "company_id") == company)
            matching.append(c);
    Json items = Json::array();
    // A request without a usable limit gets 0 here, and so an empty page.
    for (qint64 i = skip; i < matching.size() && i < skip + limit; ++i)
        items.push_back(matching.at(i));
    Json page = Json::object();
    page["items"] = items;
    // Counted after the company filter but before paging, so it can exceed the number of items
    // sent.
    page["total"] = matching.size();
    return FakeReply::json(json::dumpBytes(page));
}

} // namespace corvana::test::contract_routes
