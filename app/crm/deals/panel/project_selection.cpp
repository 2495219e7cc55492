/*
 * Decides which deal is selected after a load and which follow-ups are shown under it. Loading
 * puts the default deal first and picks an index into that new order; the selected deal and the
 * default flag then settle which follow-ups belong to it. Card rows are built by comparing
 * neighbours among the shown follow-ups, so the list must arrive newest first.
 */
#include "app/crm/deals/panel/project_selection.h"

#include <algorithm>

namespace corvana {

ProjectSelectionResult selectProjectAfterLoad(std::vector<Project> deals, const std::optional<QString> &defaultProjectId,
                                              const std::optional<QString> &selectedId,
                                              const std::optional<QString> &routeProjectId,
                                              const std::optional<QStringList> &knownIds)
{
    ProjectSelectionResult out;
    if (defaultProjectId && !deals.empty()) {
        const auto it = std::find_if(deals.begin(), deals.end(), [&](const Project &p) { return p.id == *defaultProjectId; });
        // Moves the default deal to the front and keeps the others in order: [a, b, c] with
        // default c becomes [c, a, b]. It has to happen before the search, because the index
        // refers to the final order.
        if (it != deals.end())
            std::rotate(deals.begin(), it, it + 1);
    }
    out.deals = std::move(deals);
    if (out.deals.empty())
        return out;
    auto indexOf = [&](const std::function<bool(const Project &)> &hit) -> int {
        for (size_t i = 0; i < out.deals.size(); ++i)
            if (hit(out.deals[i]))
                return int(i);
        return -1;
    };
    auto byId = [&](const std::optional<QString> &id) {
        return id ? indexOf([&](const Project &p) { return p.id == *id; }) : -1;
    };
    int index = -1;
    // A deal absent from the known ids beats the earlier selection: known [a, b] and loaded [a, b,
    // c] select c. An empty known list makes the first deal count as new.
    if (knownIds)
        index = indexOf([&](const Project &p) { return !knownIds->contains(p.id); });
    if (index < 0)
        index = byId(selectedId);
    if (index < 0)
        index = byId(routeProjectId);
    if (index < 0)
        index = byId(defaultProjectId);
    if (index < 0)
        index = 0;
    out.index = index;
    out.selected = out.deals[size_t(index)];
    return out;
}

FollowupSelection currentProjectSelection(const std::optional<Project> &selected,
                                          const std::optional<QString> &defaultProjectId)
{
    if (!selected)
        return {};
    return {defaultProjectId && selected->id == *defaultProjectId, selected->id};
}

bool isFollowupOfProject(const Followup &followup, const Project &deal, bool isDefault)
{
    if (followup.projectId)
        return *followup.projectId == deal.id;
    // A follow-up without a deal belongs to the default deal, so it shows up there and nowhere
    // else.
    return isDefault;
}

bool sameLocalDay(const DateTime &a, const DateTime &b)
{
    return a.toLocal().date() == b.toLocal().date();
}

std::optional<QString> projectStageOf(const std::vector<Project> &deals, const std::optional<QString> &dealId)
{
    if (!dealId)
        return std::nullopt;
    for (const Project &deal : deals)
        if (deal.id == *dealId)
            return deal.salesStage;
    return std::nullopt;
}

bool isOpenProject(const Project &deal)
{
    return deal.salesStage != u"won" && deal.salesStage != u"lost";
}

std::vector<FollowupCardInputs> followupCardRows(const std::vector<Followup> &followups, const Project &deal,
                                                 bool isDefault, const std::vector<Project> &deals,
                                                 const StageChangeTest &isStageChange,
                                                 const StageChangeKindOf &stageChangeKind)
{
    std::vector<const Followup *> shown;
    shown.reserve(followups.size());
    for (const Followup &f : followups)
        if (isFollowupOfProject(f, deal, isDefault))
            shown.push_back(&f);
    std::vector<FollowupCardInputs> rows;
    rows.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const Followup &f = *shown[i];
        // Neighbours are taken after the filter, so another deal's notes in between don't affect
        // day breaks or stage changes. The last row has no older note and is compared with an
        // empty stage.
        const Followup *older = i + 1 < shown.size() ? shown[i + 1] : nullptr;
        FollowupCardInputs row;
        row.followup = f;
        row.firstOfDay = i == 0 || !sameLocalDay(f.createdAt, shown[i - 1]->createdAt);
        row.lastOfDay = !older || !sameLocalDay(f.createdAt, older->createdAt);
        row.olderStage = older ? older->salesStage : std::nullopt;
        row.stageChanged = isStageChange ? isStageChange(f.salesStage, row.olderStage) : false;
        row.changeKind = stageChangeKind ? stageChangeKind(f.salesStage, row.olderStage) : QStringLiteral("none");
        // Looked up by the note's own deal id, so it stays empty for a note without one, even
        // under the default deal.
        row.dealStage = projectStageOf(deals, f.projectId);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace corvana
