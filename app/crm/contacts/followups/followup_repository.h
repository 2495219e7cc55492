#pragma once

#include "app/crm/contacts/followups/followup.h"
#include "app/crm/contacts/followups/timeline_day.h"
#include "app/data/sync/local_first_write.h"
#include "app/shell_api/area_slots.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;
class LocalQuery;

struct FollowupListQuery
{
    std::optional<QString> projectId{};
    bool includeWithoutProject = false; // only with a project id
    qint64 offset = 0;
    qint64 limit = 50;
};

struct FollowupCreateRequest
{
    QString companyId{};
    std::optional<QString> projectId{};
    std::optional<QString> salesStage{};
    std::optional<QString> summary{};
    // Local only; the cloud create does not send them.
    std::optional<QString> source{};
    std::optional<QString> screenshotId{};
    std::optional<QString> nextAction{};
    std::optional<QString> amount{};
    std::optional<QString> notes{};
    QStringList needs{};
};

// The arguments of a day-by-day timeline read (the keyword empty for none).
struct TimelineDailyRequest
{
    int days = 7;
    QString keyword{};
    bool filterNeeds = false;
    bool filterAmount = false;
    bool filterNextAction = false;
    bool filterRisk = false;
};

// The one way to read and write follow-ups, on the device or on the backend.
class FollowupRepository
{
public:
    virtual ~FollowupRepository() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;
    // Newest first (created_at, then id).
    virtual QCoro::Task<std::vector<Followup>> listByCompany(QString companyId, FollowupListQuery query) = 0;
    virtual QCoro::Task<std::optional<Followup>> create(FollowupCreateRequest request) = 0;
    virtual QCoro::Task<bool> update(QString id, QString summary) = 0;
    virtual QCoro::Task<bool> remove(QString id) = 0;
    // The work-log days, newest first; none when no data came (logged).
    virtual QCoro::Task<std::optional<std::vector<TimelineDay>>> timelineDaily(TimelineDailyRequest request) = 0;
};


// Follow-ups of a personal space in local_followups. Each write commits with
// its outbox entries, client counters and deal moves in one transaction (an
// outbox failure raises LocalWriteError and leaves nothing behind).
class LocalFollowupRepo : public FollowupRepository
{
public:
    explicit LocalFollowupRepo(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<std::vector<Followup>> listByCompany(QString companyId, FollowupListQuery query) override;
    QCoro::Task<std::optional<Followup>> create(FollowupCreateRequest request) override;
    QCoro::Task<bool> update(QString id, QString summary) override;
    QCoro::Task<bool> remove(QString id) override;

    QCoro::Task<std::optional<Followup>> getById(QString id);
    QCoro::Task<bool> updateContent(QString id, std::optional<QString> summary, QStringList needs,
                                    std::optional<QString> amount, std::optional<QString> nextAction,
                                    std::optional<QString> notes, QStringList clearedFields);
    QCoro::Task<void> upsertFromServer(Followup followup);
    QCoro::Task<std::vector<Followup>> listRecent(qint64 limit);
    // Every follow-up of the space.
    QCoro::Task<qint64> countAll();
    QCoro::Task<std::optional<std::vector<TimelineDay>>> timelineDaily(TimelineDailyRequest request) override;

    // --- steps for a caller's own job (several writes in one transaction) ---
    // The deal of a new follow-up: the requested one, else the client's
    // default deal; the deal moves to the stage when it differs.
    static std::optional<QString> resolveProjectForFollowupIn(LocalDbSession &s, const QString &companyId,
                                                              const std::optional<QString> &projectId,
                                                              const std::optional<QString> &stage, const DateTime &now,
                                                              std::vector<OutboxChange> &outbox);
    // Answers the new id.
    static QString createIn(LocalDbSession &s, const FollowupCreateRequest &request, std::vector<OutboxChange> &outbox);
    static bool updateIn(LocalDbSession &s, const QString &id, const QString &summary, std::vector<OutboxChange> &outbox);
    // The step form of updateContent: summary, needs, amount, next action and
    // notes as given (none stores null), the cleared fields in the payload.
    static bool updateContentIn(LocalDbSession &s, const QString &id, const std::optional<QString> &summary,
                                const QStringList &needs, const std::optional<QString> &amount,
                                const std::optional<QString> &nextAction, const std::optional<QString> &notes,
                                const QStringList &clearedFields, std::vector<OutboxChange> &outbox);
    static bool deleteIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox);
    static void upsertFromServerIn(LocalDbSession &s, const Followup &followup);
    // A pulled page; each client's figures recounted once for it.
    static void upsertPageFromServerIn(LocalDbSession &s, const std::vector<Followup> &followups);

private:
    QCoro::Task<std::vector<Followup>> withAttachments(std::vector<LocalFollowup> rows,
                                                       std::map<QString, QStringList> thumbnails);
    QCoro::Task<std::vector<Followup>> listRows(LocalQuery query);

    std::shared_ptr<LocalDatabase> m_db;
};

// The backend's follow-up paths through the shared ApiClient.
class ApiFollowupRepo : public FollowupRepository
{
public:
    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<std::vector<Followup>> listByCompany(QString companyId, FollowupListQuery query) override;
    QCoro::Task<std::optional<Followup>> create(FollowupCreateRequest request) override;
    QCoro::Task<bool> update(QString id, QString summary) override;
    QCoro::Task<bool> remove(QString id) override;
    QCoro::Task<std::optional<std::vector<TimelineDay>>> timelineDaily(TimelineDailyRequest request) override;
};

// GET /api/v1/contacts/timeline/daily; none for a status other than 200 or a failure (logged).
QCoro::Task<std::optional<std::vector<TimelineDay>>> apiTimelineDaily(TimelineDailyRequest request);

// None when the call failed or an element did not read as a follow-up.
QCoro::Task<std::optional<std::vector<Followup>>> apiFetchCompanyFollowups(QString companyId, FollowupListQuery query);
QCoro::Task<std::vector<Followup>> fetchCompanyFollowupsOrEmpty(QString companyId, FollowupListQuery query);
// One page of a client's follow-ups for the client page: through the backend
// directly (none when the call failed, so a failure differs from an empty
// page), or the local store's company query (its errors reach the caller).
QCoro::Task<std::optional<std::vector<Followup>>> fetchCompanyFollowups(std::shared_ptr<FollowupRepository> repository,
                                                                        QString companyId, bool includeUnassigned,
                                                                        std::optional<QString> projectId,
                                                                        qint64 limit = 50, qint64 offset = 0);
QCoro::Task<std::optional<Followup>> apiCreateFollowup(QString companyId, std::optional<QString> projectId,
                                                       std::optional<QString> salesStage, std::optional<QString> summary);
QCoro::Task<bool> apiUpdateFollowup(QString id, QString summary);
QCoro::Task<bool> apiDeleteFollowup(QString id);

[[nodiscard]] std::shared_ptr<FollowupRepository> createFollowupRepository();
[[nodiscard]] std::shared_ptr<FollowupRepository> followupRepository();

} // namespace corvana
