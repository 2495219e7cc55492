#pragma once

#include "app/crm/clients/maintenance/client_maintenance_records.h"
#include "app/crm/clients/record/client.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// The values of one create or update: the whole set the client should have,
// not a patch. `clearedFields` names what the user emptied (snake_case keys).
struct ClientWriteRequest
{
    QString name{};
    std::optional<QString> industry{};
    std::optional<QString> city{};
    std::optional<QString> address{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> website{};
    std::optional<QString> size{};
    std::optional<QString> mainBusiness{};
    std::optional<QString> customerLevel{};
    QStringList tags{};
    std::optional<QString> notes{};
    QSet<QString> clearedFields{};
};

// Which clients match, in which order, one page at a time.
struct ClientQuery
{
    qint64 offset = 0;
    qint64 limit = 50;
    std::optional<QString> search{};
    std::optional<QString> levels{};
    std::optional<QString> stages{};
    std::optional<QString> industries{};
    std::optional<QString> cities{};
    std::optional<QString> sizes{};
    std::optional<QString> sortBy{};
    std::optional<QString> sortOrder{};
    bool includeFacets = false;
    QMap<QString, QString> filters{};
};

struct ClientPage
{
    std::vector<Client> items{};
    qint64 total = 0;
    // Local: "city", "size", "industry", "level", "stage" → value → count;
    // cloud: the backend's "filter_stats" as it came.
    std::optional<Json> facets{};
    bool failed = false;
};

// Called with the number of ids handled so far, on the UI thread.
using RemoveProgress = std::function<void(int processed)>;

// The one way to read and write clients, on the device or on the backend.
// create answers none when the name is taken (local) or the answer is not a
// client (cloud); update none for no such client, a taken name or a failed
// call; remove false when there was no such client.
class ClientRepository
{
public:
    virtual ~ClientRepository() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;
    virtual QCoro::Task<ClientPage> list(ClientQuery query) = 0;
    virtual QCoro::Task<std::optional<Client>> getById(QString id) = 0;
    virtual QCoro::Task<std::optional<Client>> create(ClientWriteRequest request) = 0;
    virtual QCoro::Task<std::optional<Client>> update(QString id, ClientWriteRequest request) = 0;
    virtual QCoro::Task<bool> remove(QString id) = 0;
    // A long read in two steps, so that each page does not filter and sort
    // again: every matching id in the query's order (its paging ignored),
    // then the clients of some of them in that order, an id no longer there
    // left out. Both raise when they cannot read. Here through `list` page by
    // page (the query's limit) and `getById` one id after another.
    virtual QCoro::Task<QStringList> listIds(ClientQuery query);
    virtual QCoro::Task<std::vector<Client>> listByIds(QStringList ids);
    // One answer per id, in order: true when that client was deleted. Never
    // raises: a refusal or failure is logged and answers false. Here one
    // `remove` after another; a tenant switch meanwhile fails the rest unsent.
    virtual QCoro::Task<std::vector<bool>> removeMany(QStringList ids, RemoveProgress progress = {});

    // The device has no merge and no recycle bin: nothing, an empty listing,
    // false. The cloud repository overrides them; a bin listing that cannot be
    // read raises.
    virtual QCoro::Task<std::optional<ClientMergePreview>> mergePreview(QString sourceId, QString targetId);
    virtual QCoro::Task<std::optional<ClientMergeResult>> merge(QString sourceId, QString targetId);
    virtual QCoro::Task<RecycleBinListing> listRecycleBin(qint64 offset = 0);
    virtual QCoro::Task<bool> restoreFromRecycleBin(QString id);
    virtual QCoro::Task<bool> purgeFromRecycleBin(QString id);
    virtual QCoro::Task<bool> clearRecycleBin();
};

// A new repository for the current data mode on every call.
[[nodiscard]] std::shared_ptr<ClientRepository> clientRepoForDataMode();
// The process-wide one: built on first use, dropped by the tenant and logout resets.
[[nodiscard]] std::shared_ptr<ClientRepository> clientRepository();

} // namespace corvana
