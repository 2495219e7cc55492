/*
 * Builds deals from backend JSON or from rows of the on-device table, and tells closed deals from
 * open ones. JSON goes through the reader form, which the backend list also calls for each
 * element, so both routes share one set of defaults. The row form copies the columns and adds no
 * defaults.
 */
#include "app/crm/deals/project.h"

#include "app/core/json_reader.h"

namespace corvana {

Project Project::fromJson(const Json &data)
{
    return fromReader(JsonReader(data, QStringLiteral("project")));
}

Project Project::fromReader(const JsonReader &r)
{
    Project p;
    p.id = r.text("id");
    p.companyId = r.text("company_id");
    p.name = r.text("name");
    p.salesStage = r.textOr("sales_stage", QStringLiteral("initial"));
    p.projectType = r.optText("project_type");
    p.budget = r.optText("budget");
    p.amount = r.optText("amount");
    p.startDate = r.optDateTime("start_date");
    p.closedDate = r.optDateTime("closed_date");
    p.notes = r.optText("notes");
    // createdAt is not optional, so an answer without it gets the moment of reading.
    p.createdAt = r.optDateTime("created_at").value_or(DateTime::now());
    p.updatedAt = r.optDateTime("updated_at");
    p.ownerId = r.optText("owner_id");
    p.ownerName = r.optText("owner_name");
    p.ownerAssignedAt = r.optDateTime("owner_assigned_at");
    return p;
}

Project Project::fromRow(const LocalProject &row)
{
    using T = LocalProjectsTable;
    Project p;
    p.id = row.get(T::id);
    // The column clientId fills the same field as the backend's company_id.
    p.companyId = row.get(T::clientId);
    p.name = row.get(T::name);
    p.salesStage = row.get(T::salesStage);
    p.projectType = row.get(T::projectType);
    p.budget = row.get(T::budget);
    p.amount = row.get(T::amount);
    p.startDate = row.get(T::startDate);
    p.closedDate = row.get(T::closedDate);
    p.notes = row.get(T::notes);
    p.createdAt = row.get(T::createdAt);
    p.updatedAt = row.get(T::updatedAt);
    p.ownerId = row.get(T::ownerId);
    p.ownerName = row.get(T::ownerName);
    p.ownerAssignedAt = row.get(T::ownerAssignedAt);
    return p;
}

bool isProjectClosed(const Project &project)
{
    return project.salesStage == u"won" || project.salesStage == u"lost";
}

bool isProjectOpen(const Project &project)
{
    // A plain negation, so a stage with an unfamiliar name counts as open.
    return !isProjectClosed(project);
}

} // namespace corvana
