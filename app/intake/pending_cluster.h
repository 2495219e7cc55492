#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/intake/pending_item.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

// The pending items of one company (or customer) on one day, shown and
// archived together.
struct PendingCluster
{
    QString key;
    std::optional<QString> clusterDate{};
    std::optional<QString> confirmedDate{};
    std::optional<QString> customerName{};
    std::optional<QString> company{};
    std::optional<QString> clusterClientId{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> amount{};
    QStringList mergedNeeds{};
    QStringList pendingIds{};
    QStringList thumbnailUrls{};
    bool thumbnailsAreLocalFiles = false;
    qint64 pendingCount = 0;
    std::optional<QString> matchedContactId{};
    std::optional<QString> matchedContactName{};
    std::optional<double> matchScore{};
    std::optional<QString> aiSummaryJson{};
    bool isNewClient = false;

    // Throws JsonReadError for a missing key or a value of the wrong type.
    [[nodiscard]] static PendingCluster fromJson(const Json &json);
};

// The company trimmed, else the customer name trimmed, else "未分类".
[[nodiscard]] QString clusterLabelOf(const std::optional<QString> &company, const std::optional<QString> &customerName);
// yyyy-MM-dd in the zone the time carries.
[[nodiscard]] QString formatDateYmd(const DateTime &time);
// The time an item is grouped by: created_at; for a confirmed grouping
// confirmed_at, else updated_at, else created_at.
[[nodiscard]] DateTime clusterTimeOf(const PendingItem &item, bool confirmed);
// Label "@" local day of the cluster time.
[[nodiscard]] QString clusterKeyOf(const PendingItem &item, bool confirmed);

// Groups items (newest first, as the local query answers them) into clusters
// in the order of their first items.
[[nodiscard]] std::vector<PendingCluster> buildPendingClusters(const std::vector<PendingItem> &items, bool confirmed);

} // namespace corvana
