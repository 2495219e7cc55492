#pragma once

#include "app/crm/deals/project.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// The fields of a create and of an update; none leaves a field out.
struct ProjectCreateRequest
{
    QString clientId{};
    QString name{};
    std::optional<QString> salesStage{};
    std::optional<QString> projectType{};
    std::optional<QString> budget{};
    std::optional<QString> notes{};
};

// The message is shown to the user as it is.
struct ProjectDeleteResult
{
    bool success = false;
    QString message{};
};

// The one way to read and write deals, on the device or on the backend.
class ProjectRepository
{
public:
    virtual ~ProjectRepository() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;
    // Newest first. The cloud form logs a transport error and raises it again.
    virtual QCoro::Task<std::vector<Project>> listByCompany(QString clientId) = 0;
    // None when refused or failed.
    virtual QCoro::Task<std::optional<Project>> create(ProjectCreateRequest request) = 0;
    virtual QCoro::Task<std::optional<Project>> update(QString id, ProjectCreateRequest request) = 0;
    virtual QCoro::Task<ProjectDeleteResult> remove(QString id) = 0;
    virtual QCoro::Task<bool> setDefault(QString id) = 0;
    // The forms the deal mutation uses: the cloud ones raise transport errors
    // so that they can become a message; the local ones are the plain ones.
    virtual QCoro::Task<std::optional<Project>> createOrThrow(ProjectCreateRequest request) { return create(std::move(request)); }
    virtual QCoro::Task<std::optional<Project>> updateOrThrow(QString id, ProjectCreateRequest request)
    {
        return update(std::move(id), std::move(request));
    }
};

// A new repository for the current data mode.
[[nodiscard]] std::shared_ptr<ProjectRepository> createProjectRepository();
// The process-wide one, dropped by the tenant and logout resets.
[[nodiscard]] std::shared_ptr<ProjectRepository> projectRepository();

// One deal write with its failure turned into one short sentence.
struct ProjectMutationOutcome
{
    std::optional<QString> error{};
    std::optional<Project> project{};
};
namespace ProjectMutation {
using Write = std::function<QCoro::Task<std::optional<Project>>()>;
QCoro::Task<ProjectMutationOutcome> run(QString clientId, Write write, QString name,
                                        std::shared_ptr<ProjectRepository> repository,
                                        std::optional<QString> excludeId = std::nullopt);
} // namespace ProjectMutation

} // namespace corvana
