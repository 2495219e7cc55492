#pragma once

#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace corvana {

// The AI summary of one cluster: the customer and company it found, needs,
// amount, next step, narrative and the deal chosen for the archive.
// `summarizedIds` are the items it was made from; they decide which cluster
// it belongs to.
struct ClusterSummary
{
    QStringList pendingIds{};
    QStringList summarizedIds{};
    std::optional<QString> company{};
    std::optional<QString> customer{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    std::optional<QString> companyAddress{};
    std::optional<QString> nickname{};
    std::optional<QString> gender{};
    std::optional<QString> department{};
    std::optional<QString> position{};
    std::optional<QString> wechat{};
    QStringList needs{};
    std::optional<QString> amount{};
    std::optional<QString> nextAction{};
    std::optional<QString> notes{};
    std::optional<QString> summary{};
    std::optional<QString> industry{};
    std::optional<QString> city{};
    std::optional<QString> website{};
    std::optional<QString> size{};
    std::optional<QString> mainBusiness{};
    std::optional<QString> salesStage{};
    std::optional<QString> customerLevel{};
    std::optional<QString> projectId{};

    // Throws JsonReadError for a value of another type (a number as amount,
    // an object as needs). Without "summarized_ids" the pending ids count.
    [[nodiscard]] static ClusterSummary fromJson(const Json &json);
    // All 26 keys in order, absent values as null.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] ClusterSummary withSummarizedIds(const QStringList &ids) const;

    friend bool operator==(const ClusterSummary &, const ClusterSummary &) = default;
};

// Cluster key → summary, in insertion order (the lookup takes the first match).
class SummaryCache
{
public:
    [[nodiscard]] const std::vector<std::pair<QString, ClusterSummary>> &entries() const { return m_entries; }
    [[nodiscard]] const ClusterSummary *find(const QString &key) const;
    [[nodiscard]] bool contains(const QString &key) const { return find(key) != nullptr; }
    // A known key keeps its place.
    void insert(const QString &key, ClusterSummary summary);
    void remove(const QString &key);
    void clear() { m_entries.clear(); }
    [[nodiscard]] bool isEmpty() const { return m_entries.empty(); }
    [[nodiscard]] int size() const { return int(m_entries.size()); }

private:
    std::vector<std::pair<QString, ClusterSummary>> m_entries;
};

// The ids sorted ascending and joined with ",".
[[nodiscard]] QString clusterIdsKey(QStringList ids);

// The first cached summary whose summarized ids hold every one of the ids.
[[nodiscard]] std::optional<ClusterSummary> clusterSummaryFor(const SummaryCache &cache, const QStringList &pendingIds);

} // namespace corvana
