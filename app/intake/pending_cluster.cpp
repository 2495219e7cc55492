/*
 * Produces clusters in two ways: read from the backend's JSON, or built on the device from single
 * items. Building groups items by a key of customer label and local calendar day, takes the
 * headline fields from the newest item and merges needs, ids and one thumbnail from the group. The
 * confirmed flag selects which time gives the day, so it must be the same wherever keys are
 * compared.
 */
#include "app/intake/pending_cluster.h"

#include "app/core/json_reader.h"

#include <algorithm>
#include <map>

namespace corvana {

namespace {

QStringList optTextList(const JsonReader &r, const char *key)
{
    return r.at(key).is_null() ? QStringList() : r.textList(key);
}

// Only a JSON true counts; 1 or "true" gives false without an error.
bool trueOnly(const JsonReader &r, const char *key)
{
    const Json &v = r.at(key);
    return v.is_boolean() && v.get<bool>();
}

} // namespace

PendingCluster PendingCluster::fromJson(const Json &json)
{
    const JsonReader r = readObject(json, QStringLiteral("cluster"));
    PendingCluster c;
    c.key = r.text("cluster_key");
    c.clusterDate = r.optText("cluster_date");
    c.confirmedDate = r.optText("confirmed_date");
    c.customerName = r.optText("customer_name");
    c.company = r.optText("company");
    c.clusterClientId = r.optText("cluster_client_id");
    c.phone = r.optText("phone");
    c.email = r.optText("email");
    c.amount = r.optText("amount");
    c.mergedNeeds = optTextList(r, "merged_needs");
    c.pendingIds = optTextList(r, "pending_ids");
    c.thumbnailUrls = optTextList(r, "thumbnail_urls");
    c.thumbnailsAreLocalFiles = trueOnly(r, "thumbnails_are_local_files");
    c.pendingCount = r.optInteger("pending_count").value_or(0);
    c.matchedContactId = r.optText("matched_contact_id");
    c.matchedContactName = r.optText("matched_contact_name");
    c.matchScore = r.optNumber("match_score");
    c.aiSummaryJson = r.optText("ai_summary_json");
    c.isNewClient = r.optBool("is_new_client").value_or(false);
    return c;
}

// A blank company falls through to the name, and the result is trimmed: company "  " with name "
// Li " gives "Li".
QString clusterLabelOf(const std::optional<QString> &company, const std::optional<QString> &customerName)
{
    if (company && !company->trimmed().isEmpty())
        return company->trimmed();
    if (customerName && !customerName->trimmed().isEmpty())
        return customerName->trimmed();
    return QStringLiteral("未分类");
}

QString formatDateYmd(const DateTime &time)
{
    return time.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// A confirmed item without a confirmation time falls back to its last update, then to its
// creation.
DateTime clusterTimeOf(const PendingItem &item, bool confirmed)
{
    if (confirmed)
        return item.confirmedAt.value_or(item.updatedAt.value_or(item.createdAt));
    return item.createdAt;
}

// For example "ABC@2024-03-05". Items with neither company nor name share one cluster per day.
QString clusterKeyOf(const PendingItem &item, bool confirmed)
{
    return clusterLabelOf(item.company, item.customerName) + QLatin1Char('@')
        + formatDateYmd(clusterTimeOf(item, confirmed).toLocal());
}

std::vector<PendingCluster> buildPendingClusters(const std::vector<PendingItem> &items, bool confirmed)
{
    // The map sorts by key, so this list keeps the order in which clusters first appear.
    std::vector<QString> order;
    std::map<QString, std::vector<const PendingItem *>> groups;
    for (const auto &item : items) {
        const QString key = clusterKeyOf(item, confirmed);
        auto &group = groups[key];
        if (group.empty())
            order.push_back(key);
        group.push_back(&item);
    }
    std::vector<PendingCluster> clusters;
    for (const auto &key : order) {
        auto group = groups[key];
        // Newest first; items created at the same time keep their input order.
        std::stable_sort(group.begin(), group.end(),
                         [](const PendingItem *a, const PendingItem *b) { return b->createdAt < a->createdAt; });
        const PendingItem &newest = *group.front();
        PendingCluster c;
        c.key = key;
        // The day is part of the key, so the newest item's date holds for the whole group.
        c.clusterDate = formatDateYmd(clusterTimeOf(newest, confirmed).toLocal());
        if (confirmed)
            c.confirmedDate = c.clusterDate;
        c.customerName = newest.customerName;
        c.company = newest.company;
        c.phone = newest.phone;
        for (const PendingItem *item : group) {
            for (const auto &need : item->needs)
                if (!c.mergedNeeds.contains(need))
                    c.mergedNeeds.append(need);
            c.pendingIds.append(item->id);
            // The newest item that has a thumbnail supplies the only one.
            if (c.thumbnailUrls.isEmpty() && item->thumbnailUrl) {
                c.thumbnailUrls.append(*item->thumbnailUrl);
                c.thumbnailsAreLocalFiles = true;
            }
        }
        c.pendingCount = c.pendingIds.size();
        clusters.push_back(std::move(c));
    }
    return clusters;
}

} // namespace corvana
