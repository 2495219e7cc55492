/*
 * Chooses the on-device or the backend deal repository, and runs deal writes so that a failure
 * ends in one sentence for the user. A deal, an HTTP error or a full disk ends the run at once.
 * None and other exceptions lead to a second read of the client's deals, to see whether the name
 * is taken.
 */
#include "app/crm/deals/project_repository.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/project_api.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

namespace {

const QString mutationTag = QStringLiteral("ProjectMutation");
const QString networkText = QStringLiteral("网络异常，请检查网络后重试");

} // namespace

std::shared_ptr<ProjectRepository> createProjectRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalProjectRepo>(LocalDatabase::current());
    return std::make_shared<ApiProjectRepo>();
}

std::shared_ptr<ProjectRepository> projectRepository()
{
    // Made on the first call. The holder gets the factory and not a finished repository, so it can
    // build a new one after a reset.
    static RepositoryHolder<ProjectRepository> holder(createProjectRepository);
    return holder.get();
}

QCoro::Task<ProjectMutationOutcome> ProjectMutation::run(QString clientId, Write write, QString name,
                                                         std::shared_ptr<ProjectRepository> repository,
                                                         std::optional<QString> excludeId)
{
    try {
        // Called inside the try, so that an exception thrown before the first suspension is
        // handled too.
        auto task = write();
        auto project = co_await task;
        if (project)
            co_return ProjectMutationOutcome{std::nullopt, std::move(project)};
    } catch (const HttpError &error) {
        co_return ProjectMutationOutcome{networkErrorMessage(error), std::nullopt};
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Logger::error(QStringLiteral("商机写操作抛异常"), mutationTag, describeException(error));
        // Other exceptions fall through to the name check, which stands after the handlers because
        // co_await is not allowed inside one.
        if (isDiskFullError(error))
            co_return ProjectMutationOutcome{kDiskFullMessage, std::nullopt};
    }
    // No deal came back: a taken name is the likely cause, else the service.
    std::vector<Project> list;
    try {
        auto read = repository->listByCompany(clientId);
        list = co_await read;
    } catch (...) {
        Logger::warning(QStringLiteral("商机写失败后回查列表也失败，按网络 / 服务异常提示"), mutationTag,
                        Json{{"error", json::toStd(describeException(std::current_exception()))}});
        co_return ProjectMutationOutcome{networkText, std::nullopt};
    }
    // Blanks at the ends are ignored but case counts: "Plan A " matches "Plan A", not "plan a". An
    // update has to pass its own id as excludeId, or its unchanged name would match itself.
    const QString wanted = name.trimmed();
    for (const auto &p : list)
        if (p.name.trimmed() == wanted && (!excludeId || p.id != *excludeId))
            co_return ProjectMutationOutcome{QStringLiteral("该公司下已存在相同名称的商机，请使用不同的商机名称"),
                                             std::nullopt};
    co_return ProjectMutationOutcome{QStringLiteral("操作失败，请稍后重试"), std::nullopt};
}

} // namespace corvana
