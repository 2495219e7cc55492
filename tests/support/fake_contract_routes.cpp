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
{
    const QString base = QStringLiteral("/api/v1/contracts");
    backend.route("GET", base, [this](const RecordedRequest &r) { return listPage(r); });
    backend.route("POST", base, [this](const RecordedRequest &r) {
        Json c = *json::parse(r.body);
        c["id"] = json::toStd(QStringLiteral("srv-%1").arg(contracts.size() + 1));
        c["created_at"] = "2024-06-01T08:00:00Z";
        contracts.append(c);
        return FakeReply::json(json::dumpBytes(c), createStatus);
    });
    backend.route("GET", base + QStringLiteral("/statistics"), [this](const RecordedRequest &) {
        return FakeReply::json(json::dumpBytes(statistics), statisticsStatus);
    });
}

FakeReply ContractServer::listPage(const RecordedRequest &r) const
{
    const qint64 skip = ignoresSkip ? 0 : r.query(QStringLiteral("skip")).toLongLong();
    const qint64 limit = r.query(QStringLiteral("limit")).toLongLong();
    if (skip == failingSkip)
        return FakeReply::json(R"({"detail":"boom"})", 500);
    const QString company = r.query(QStringLiteral("company_id"));
    QList<Json> matching;
    for (const auto &c : contracts)
        if (company.isEmpty() || json::stringAt(c, "company_id") == company)
            matching.append(c);
    Json items = Json::array();
    for (qint64 i = skip; i < matching.size() && i < skip + limit; ++i)
        items.push_back(matching.at(i));
    Json page = Json::object();
    page["items"] = items;
    page["total"] = matching.size();
    return FakeReply::json(json::dumpBytes(page));
}

} // namespace corvana::test::contract_routes
