#include "app/intake/cluster_summary.h"

#include "app/core/json_reader.h"

#include <QSet>

#include <algorithm>

namespace corvana {

namespace {

Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

} // namespace

ClusterSummary ClusterSummary::fromJson(const Json &json)
{
    const JsonReader r = readObject(json, QStringLiteral("ClusterSummary"));
    ClusterSummary s;
    s.pendingIds = r.textList("pending_ids");
    s.summarizedIds = r.has("summarized_ids") ? r.textList("summarized_ids") : s.pendingIds;
    s.company = r.optText("company");
    s.customer = r.optText("customer");
    s.phone = r.optText("phone");
    s.email = r.optText("email");
    s.address = r.optText("address");
    s.companyAddress = r.optText("company_address");
    s.nickname = r.optText("nickname");
    s.gender = r.optText("gender");
    s.department = r.optText("department");
    s.position = r.optText("position");
    s.wechat = r.optText("wechat");
    s.needs = r.textList("needs");
    s.amount = r.optText("amount");
    s.nextAction = r.optText("next_action");
    s.notes = r.optText("notes");
    s.summary = r.optText("summary");
    s.industry = r.optText("industry");
    s.city = r.optText("city");
    s.website = r.optText("website");
    s.size = r.optText("size");
    s.mainBusiness = r.optText("main_business");
    s.salesStage = r.optText("sales_stage");
    s.customerLevel = r.optText("customer_level");
    s.projectId = r.optText("project_id");
    return s;
}

Json ClusterSummary::toJson() const
{
    Json j = Json::object();
    j["pending_ids"] = json::fromStringList(pendingIds);
    j["summarized_ids"] = json::fromStringList(summarizedIds);
    j["company"] = textOrNull(company);
    j["customer"] = textOrNull(customer);
    j["phone"] = textOrNull(phone);
    j["email"] = textOrNull(email);
    j["address"] = textOrNull(address);
    j["company_address"] = textOrNull(companyAddress);
    j["nickname"] = textOrNull(nickname);
    j["gender"] = textOrNull(gender);
    j["department"] = textOrNull(department);
    j["position"] = textOrNull(position);
    j["wechat"] = textOrNull(wechat);
    j["needs"] = json::fromStringList(needs);
    j["amount"] = textOrNull(amount);
    j["next_action"] = textOrNull(nextAction);
    j["notes"] = textOrNull(notes);
    j["summary"] = textOrNull(summary);
    j["industry"] = textOrNull(industry);
    j["city"] = textOrNull(city);
    j["website"] = textOrNull(website);
    j["size"] = textOrNull(size);
    j["main_business"] = textOrNull(mainBusiness);
    j["sales_stage"] = textOrNull(salesStage);
    j["customer_level"] = textOrNull(customerLevel);
    j["project_id"] = textOrNull(projectId);
    return j;
}

ClusterSummary ClusterSummary::withSummarizedIds(const QStringList &ids) const
{
    ClusterSummary copy = *this;
    copy.summarizedIds = ids;
    return copy;
}

const ClusterSummary *SummaryCache::find(const QString &key) const
{
    for (const auto &[k, summary] : m_entries)
        if (k == key)
            return &summary;
    return nullptr;
}

void SummaryCache::insert(const QString &key, ClusterSummary summary)
{
    for (auto &[k, stored] : m_entries)
        if (k == key) {
            stored = std::move(summary);
            return;
        }
    m_entries.emplace_back(key, std::move(summary));
}

void SummaryCache::remove(const QString &key)
{
    std::erase_if(m_entries, [&](const auto &entry) { return entry.first == key; });
}

QString clusterIdsKey(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids.join(QLatin1Char(','));
}

std::optional<ClusterSummary> clusterSummaryFor(const SummaryCache &cache, const QStringList &pendingIds)
{
    const QSet<QString> wanted(pendingIds.begin(), pendingIds.end());
    for (const auto &[key, summary] : cache.entries()) {
        const QSet<QString> covered(summary.summarizedIds.begin(), summary.summarizedIds.end());
        if (!covered.intersects(wanted))
            continue;
        if (covered.contains(wanted))
            return summary;
    }
    return std::nullopt;
}

} // namespace corvana
