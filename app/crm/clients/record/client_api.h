#pragma once

#include "app/crm/clients/record/client_repository.h"

#include <QList>
#include <QPair>

namespace corvana {

struct ClientListResult
{
    std::vector<Client> clients{};
    qint64 total = 0;
    Json filterStats = Json::object();
    bool failed = false;
};

// GET /api/v1/clients. Never raises: any failure is logged and answers a
// failed result; one unreadable client is skipped and logged.
QCoro::Task<ClientListResult> listClients(QList<QPair<QString, QString>> query);
// The query string of a ClientQuery (device id, paging, filters, sort, statistics).
[[nodiscard]] QList<QPair<QString, QString>> clientListParameters(const ClientQuery &query);
QCoro::Task<std::optional<Client>> apiGetClientDetail(QString id);
// Raises the HTTP-layer error (a 409 for a taken name) after logging it.
QCoro::Task<std::optional<Client>> apiCreateClient(ClientWriteRequest values);
QCoro::Task<std::optional<Client>> apiUpdateClient(QString id, ClientWriteRequest values);
// Raises the HTTP-layer error after logging it; false for any other failure.
QCoro::Task<bool> apiDeleteClient(QString id);

// The recycle bin. The list runs under guardApiCall and answers none for any
// failure; the other three log and raise an HTTP-layer error, and answer
// false for anything else. Any 2xx is success.
QCoro::Task<std::optional<Json>> apiListRecycleBin(qint64 offset);
QCoro::Task<bool> apiRestoreClient(QString id);
QCoro::Task<bool> apiPurgeRecycleBinEntry(QString id);
QCoro::Task<bool> apiClearRecycleBin();
// Under guardApiCall: the answer object, or none after the failure was logged.
QCoro::Task<std::optional<Json>> apiPreviewClientMerge(QString sourceId, QString targetId);
QCoro::Task<std::optional<Json>> apiMergeClients(QString sourceId, QString targetId);

// The client body of a create or update: never "email"; "clear_fields" only when given.
[[nodiscard]] Json clientWriteBody(const ClientWriteRequest &values, bool withClearedFields);

// Every client operation on the backend.
class ApiClientRepo : public ClientRepository
{
public:
    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<ClientPage> list(ClientQuery query) override;
    QCoro::Task<std::optional<Client>> getById(QString id) override;
    QCoro::Task<std::optional<Client>> create(ClientWriteRequest request) override;
    QCoro::Task<std::optional<Client>> update(QString id, ClientWriteRequest request) override;
    QCoro::Task<bool> remove(QString id) override;

    QCoro::Task<std::optional<ClientMergePreview>> mergePreview(QString sourceId, QString targetId) override;
    QCoro::Task<std::optional<ClientMergeResult>> merge(QString sourceId, QString targetId) override;
    // Raises "获取客户回收站失败" when there is no answer; an unreadable answer raises its read error.
    QCoro::Task<RecycleBinListing> listRecycleBin(qint64 offset = 0) override;
    QCoro::Task<bool> restoreFromRecycleBin(QString id) override;
    QCoro::Task<bool> purgeFromRecycleBin(QString id) override;
    QCoro::Task<bool> clearRecycleBin() override;
};

} // namespace corvana
