#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

struct ClusterSummary;
struct PendingCluster;

// What one archive of a cluster carries, named as the backend's batch call
// names it: the first three from the cluster, the rest from the edited summary.
struct PendingArchiveInput
{
    QStringList pendingIds{};
    std::optional<QString> clusterCompany{};
    std::optional<QString> clusterClientId{};
    std::optional<QString> customerName{};
    std::optional<QString> company{};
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
    std::optional<QString> summary{};
    std::optional<QString> notes{};
    std::optional<QString> industry{};
    std::optional<QString> city{};
    std::optional<QString> website{};
    std::optional<QString> size{};
    std::optional<QString> mainBusiness{};
    std::optional<QString> salesStage{};
    std::optional<QString> customerLevel{};
    std::optional<QString> projectId{};
};

[[nodiscard]] PendingArchiveInput archiveInputOf(const PendingCluster &cluster, const ClusterSummary &summary,
                                                 const std::optional<QString> &clusterClientId);

// Present and not blank; a filled value is used untrimmed.
[[nodiscard]] bool isFilled(const std::optional<QString> &value);

} // namespace corvana
