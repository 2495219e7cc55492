#pragma once

#include "app/crm/contacts/followups/followup.h"
#include "app/crm/contacts/followups/ui/followup_timeline_card.h"
#include "app/crm/contacts/followups/ui/followup_timeline_state.h"
#include "app/crm/deals/project.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

// The deal list as the panel shows it, and the deal shown.
struct ProjectSelectionResult
{
    std::vector<Project> deals{};
    std::optional<Project> selected{};
    int index = 0;
};

// After a load: the client's default deal moves to the front; the shown deal
// is the first hit of a deal not among `knownIds` (given after a create), the
// deal selected so far, the one the page was opened with, the default, the first.
[[nodiscard]] ProjectSelectionResult selectProjectAfterLoad(std::vector<Project> deals,
                                                            const std::optional<QString> &defaultProjectId,
                                                            const std::optional<QString> &selectedId,
                                                            const std::optional<QString> &routeProjectId,
                                                            const std::optional<QStringList> &knownIds = std::nullopt);

// (is the client's default, deal id) of the shown deal; (false, none) without one.
[[nodiscard]] FollowupSelection currentProjectSelection(const std::optional<Project> &selected,
                                                        const std::optional<QString> &defaultProjectId);

// The deal's own follow-ups, and for the default deal those of no deal.
[[nodiscard]] bool isFollowupOfProject(const Followup &followup, const Project &deal, bool isDefault);
// The same calendar day in the device's zone.
[[nodiscard]] bool sameLocalDay(const DateTime &a, const DateTime &b);
// The stage a deal of the list has now; none for no id or an unknown one.
[[nodiscard]] std::optional<QString> projectStageOf(const std::vector<Project> &deals, const std::optional<QString> &dealId);

[[nodiscard]] bool isOpenProject(const Project &deal);

using StageChangeTest = std::function<bool(const std::optional<QString> &newer, const std::optional<QString> &older)>;
using StageChangeKindOf = std::function<QString(const std::optional<QString> &newer, const std::optional<QString> &older)>;

// The cards of the shown deal, newest first: day bounds by created_at and the
// stage mark against the next older follow-up.
[[nodiscard]] std::vector<FollowupCardInputs> followupCardRows(const std::vector<Followup> &followups, const Project &deal,
                                                               bool isDefault, const std::vector<Project> &deals,
                                                               const StageChangeTest &isStageChange,
                                                               const StageChangeKindOf &stageChangeKind);

} // namespace corvana
