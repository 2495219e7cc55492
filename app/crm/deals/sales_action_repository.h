#pragma once

#include "app/crm/deals/sales_action.h"
#include "app/data/sync/local_first_write.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// The one way to read and move sales actions. Lists answer none when the
// read failed; moves answer the action after the change, none when refused.
class SalesActionRepository
{
public:
    virtual ~SalesActionRepository() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;
    virtual QCoro::Task<std::optional<std::vector<SalesAction>>> listDrafts() = 0;
    // Draft, scheduled and doing.
    virtual QCoro::Task<std::optional<std::vector<SalesAction>>> listActive() = 0;
    virtual QCoro::Task<std::optional<SalesAction>> confirm(QString id) = 0;
    virtual QCoro::Task<std::optional<SalesAction>> skip(QString id, std::optional<QString> reason) = 0;
    virtual QCoro::Task<std::optional<SalesAction>> complete(QString id) = 0;
};

struct SalesActionCreateRequest
{
    QString actionType = QStringLiteral("other");
    std::optional<QString> clientId{};
    std::optional<QString> clientNameSnapshot{};
    std::optional<QString> detail{};
    std::optional<DateTime> dueAt{};
    QString source = QStringLiteral("manual");
    QString title{};
    std::optional<QString> followupId{};
    std::optional<qint64> estMinutes{};
    std::optional<QString> priority{};
    std::optional<QString> location{};
    std::optional<double> aiConfidence{};
    std::optional<QString> projectId{};
};

// The status machine of local actions.
[[nodiscard]] bool isAllowedTransition(const QString &from, const QString &to);
[[nodiscard]] bool isAllowedRevert(const QString &from, const QString &to);

// Actions of a personal space in local_sales_actions, every change with its
// outbox entry in the same transaction (an outbox failure raises LocalWriteError).
class LocalSalesActionRepo : public SalesActionRepository
{
public:
    explicit LocalSalesActionRepo(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<std::optional<std::vector<SalesAction>>> listDrafts() override;
    QCoro::Task<std::optional<std::vector<SalesAction>>> listActive() override;
    QCoro::Task<std::optional<SalesAction>> confirm(QString id) override;
    QCoro::Task<std::optional<SalesAction>> skip(QString id, std::optional<QString> reason) override;
    QCoro::Task<std::optional<SalesAction>> complete(QString id) override;

    QCoro::Task<std::optional<SalesAction>> create(SalesActionCreateRequest request);
    QCoro::Task<std::optional<SalesAction>> transition(QString id, QString status,
                                                       std::optional<QString> skipReason = std::nullopt);
    // The agent's undo: done or rescheduled back to draft, scheduled or doing.
    QCoro::Task<std::optional<SalesAction>> changeStatus(QString id, QString status);
    QCoro::Task<bool> remove(QString id);
    QCoro::Task<std::optional<SalesAction>> getById(QString id);

    // --- steps for a caller's own job; `warning` carries a refusal's log line ---
    static std::optional<SalesAction> createIn(LocalDbSession &s, const SalesActionCreateRequest &request,
                                               std::vector<OutboxChange> &outbox);
    static std::optional<SalesAction> transitionIn(LocalDbSession &s, const QString &id, const QString &status,
                                                   const std::optional<QString> &skipReason,
                                                   std::vector<OutboxChange> &outbox,
                                                   std::optional<QString> &warning);
    static std::optional<SalesAction> changeStatusIn(LocalDbSession &s, const QString &id, const QString &status,
                                                     std::vector<OutboxChange> &outbox,
                                                     std::optional<QString> &warning);
    static bool deleteIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox);
    [[nodiscard]] static std::optional<SalesAction> getByIdIn(LocalDbSession &s, const QString &id);
    // A record read from the backend, written as a pull writes it; queues nothing.
    static void upsertFromServerIn(LocalDbSession &s, const SalesAction &action);

private:
    QCoro::Task<std::optional<std::vector<SalesAction>>> listOf(QStringList statuses, bool catchErrors);
    QCoro::Task<std::optional<SalesAction>> move(QString id, QString status, std::optional<QString> skipReason,
                                                 bool revert);

    std::shared_ptr<LocalDatabase> m_db;
};

// The backend's sales-action service.
class ApiSalesActionRepo : public SalesActionRepository
{
public:
    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<std::optional<std::vector<SalesAction>>> listDrafts() override;
    QCoro::Task<std::optional<std::vector<SalesAction>>> listActive() override;
    QCoro::Task<std::optional<SalesAction>> confirm(QString id) override;
    QCoro::Task<std::optional<SalesAction>> skip(QString id, std::optional<QString> reason) override;
    QCoro::Task<std::optional<SalesAction>> complete(QString id) override;
};

QCoro::Task<std::optional<std::vector<SalesAction>>> apiListSalesActions(qint64 offset, std::optional<QString> status);
// Pages of 200, at most 50; any failed page makes the whole list none.
QCoro::Task<std::optional<std::vector<SalesAction>>> apiListAllSalesActions(std::optional<QString> status);
QCoro::Task<std::optional<SalesAction>> apiConfirmSalesAction(QString id);
QCoro::Task<std::optional<SalesAction>> apiSkipSalesAction(QString id, std::optional<QString> reason);
QCoro::Task<std::optional<SalesAction>> apiCompleteSalesAction(QString id);
QCoro::Task<std::optional<SalesAction>> apiCreateSalesAction(SalesActionCreateRequest request);
QCoro::Task<std::optional<RescheduleResult>> apiRescheduleSalesAction(QString id, DateTime newDueAt,
                                                                      std::optional<QString> reason);

[[nodiscard]] std::shared_ptr<SalesActionRepository> createSalesActionRepository();
[[nodiscard]] std::shared_ptr<SalesActionRepository> salesActionRepository();

} // namespace corvana
