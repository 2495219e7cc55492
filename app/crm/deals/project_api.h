#pragma once

#include "app/crm/deals/project_repository.h"

namespace corvana {

// Deals on the backend through the shared ApiClient. Every call but the list
// and the raising forms logs its failure and answers none, false or a failed
// delete result.
class ApiProjectRepo : public ProjectRepository
{
public:
    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<std::vector<Project>> listByCompany(QString clientId) override;
    QCoro::Task<std::optional<Project>> create(ProjectCreateRequest request) override;
    QCoro::Task<std::optional<Project>> update(QString id, ProjectCreateRequest request) override;
    QCoro::Task<ProjectDeleteResult> remove(QString id) override;
    QCoro::Task<bool> setDefault(QString id) override;
    QCoro::Task<std::optional<Project>> createOrThrow(ProjectCreateRequest request) override;
    QCoro::Task<std::optional<Project>> updateOrThrow(QString id, ProjectCreateRequest request) override;
};

// None when the call failed or answered other than 2xx (logged).
QCoro::Task<std::optional<std::vector<Project>>> apiListCompanyProjects(QString clientId);
QCoro::Task<std::optional<Project>> apiCreateProject(ProjectCreateRequest request, bool rethrow);
QCoro::Task<std::optional<Project>> apiUpdateProject(QString id, ProjectCreateRequest request, bool rethrow);
QCoro::Task<ProjectDeleteResult> apiDeleteProject(QString id);
QCoro::Task<bool> apiSetDefaultProject(QString id);

} // namespace corvana
