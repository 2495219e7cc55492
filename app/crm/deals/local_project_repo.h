#pragma once

#include "app/crm/deals/project_repository.h"
#include "app/data/sync/local_first_write.h"

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// What one write step did: the deal (none for a refusal or a missing deal) and
// the warning a refusal owes the log (written on the UI thread).
struct ProjectStepResult
{
    std::optional<Project> project{};
    std::optional<QString> warning{};
};

// Deals of a personal space in local_projects, every change with its outbox
// entries in the same transaction (an outbox failure rolls it back and raises
// LocalWriteError). Keeps the client's open-deal count and default stage.
class LocalProjectRepo : public ProjectRepository
{
public:
    explicit LocalProjectRepo(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<std::vector<Project>> listByCompany(QString clientId) override;
    QCoro::Task<std::vector<Project>> listByCompany(QString clientId, bool activeOnly);
    QCoro::Task<std::optional<Project>> getById(QString id);
    QCoro::Task<std::optional<Project>> create(ProjectCreateRequest request) override;
    QCoro::Task<std::optional<Project>> update(QString id, ProjectCreateRequest request) override;
    QCoro::Task<ProjectDeleteResult> remove(QString id) override;
    QCoro::Task<bool> setDefault(QString id) override;

    // --- steps for a caller's own job (several writes in one transaction) ---
    // Each runs in a savepoint and appends the outbox changes it owes. An id a
    // sync replaced stands for the deal that took its place.
    static ProjectStepResult createIn(LocalDbSession &s, const ProjectCreateRequest &request,
                                      std::vector<OutboxChange> &outbox);
    static ProjectStepResult updateIn(LocalDbSession &s, const QString &id, const ProjectCreateRequest &request,
                                      std::vector<OutboxChange> &outbox);
    // The stage alone (a won contract, its undo); none for a missing deal.
    static std::optional<Project> setStageIn(LocalDbSession &s, const QString &id, const QString &stage,
                                             std::vector<OutboxChange> &outbox);
    static ProjectDeleteResult deleteIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox);
    // True only when a client row took the deal as its default.
    static bool setDefaultIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox);
    [[nodiscard]] static std::optional<Project> getByIdIn(LocalDbSession &s, const QString &id);
    // A record read from the backend, written as a pull writes it; queues nothing.
    static void upsertFromServerIn(LocalDbSession &s, const Project &project);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

} // namespace corvana
