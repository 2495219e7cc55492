/*
 * Serves a client list and its recycle bin from one shared state, so that a delete, restore, purge
 * or clear shows up in the next list request. The constructor routes the two list calls and the
 * clear; calls that carry an id get their routes when the id is added. The handlers hold the state
 * by shared pointer, so it stays valid for them even after the fixture is gone. Statuses set by a
 * test are read when a request arrives, which lets a test change them between two calls. Preview,
 * merge and export stand apart: they send fixed bytes and leave the state alone.
 */
#include "tests/support/fake_client_maintenance_routes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvana::test {

namespace {

const QString clientsPath = QStringLiteral("/api/v1/clients");

FakeReply jsonReply(const QJsonObject &object, int status = 200)
{
    return FakeReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// Builds the answer of the write routes from the status alone: 204 has an empty body, another 2xx
// such as 200 gives {"success":true}, and anything else, such as 500, gives a "detail" text.
FakeReply writeReply(int status)
{
    if (status == 204)
        return FakeReply::json(QByteArray(), 204);
    if (status >= 200 && status < 300)
        return jsonReply({{QStringLiteral("success"), true}}, status);
    return jsonReply({{QStringLiteral("detail"), QStringLiteral("服务端拒绝")}}, status);
}

// Falls back when the value does not parse as an int, so "abc" or an empty value gives the
// fallback while "0" is kept as 0.
int queryNumber(const RecordedRequest &r, const QString &key, int fallback)
{
    bool ok = false;
    const int value = r.query(key).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

FakeClientMaintenance::FakeClientMaintenance(FakeBackend &backend)
    : m_backend(backend)
    , m_state(std::make_shared<State>())
{
    auto state = m_state;
    m_backend.route("GET", clientsPath, [state](const RecordedRequest &r) {
        const int skip = queryNumber(r, QStringLiteral("skip"), 0);
        const int limit = queryNumber(r, QStringLiteral("limit"), 50);
        const QString search = r.query(QStringLiteral("search"));
        QList<Item> matching;
        for (const Item &c : state->clients)
            if (search.isEmpty() || c.name.contains(search, Qt::CaseInsensitive))
                matching.append(c);
        QJsonArray items;
        // Paging runs over the filtered list: with 5 matches, skip=2 and limit=2 give indexes 2
        // and 3, while "total" still reports 5. A skip past the end gives an empty page.
        for (int i = skip; i < matching.size() && i < skip + limit; ++i) {
            const Item &c = matching.at(i);
            items.append(QJsonObject{{QStringLiteral("id"), c.id},
                                     {QStringLiteral("name"), c.name},
                                     {QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:00:00Z")}});
        }
        return jsonReply({{QStringLiteral("items"), items}, {QStringLiteral("total"), int(matching.size())}});
    });
    m_backend.route("GET", binPath, [state](const RecordedRequest &r) {
        if (state->binListStatus != 200)
            return jsonReply({{QStringLiteral("detail"), QStringLiteral("回收站不可用")}}, state->binListStatus);
        const int offset = queryNumber(r, QStringLiteral("offset"), 0);
        const int limit = queryNumber(r, QStringLiteral("limit"), 50);
        QJsonArray items;
        for (int i = offset; i < state->bin.size() && i < offset + limit; ++i) {
            const Item &e = state->bin.at(i);
            QJsonObject entry{{QStringLiteral("id"), e.id},
                              {QStringLiteral("name"), e.name},
                              {QStringLiteral("deleted_at"), QStringLiteral("2024-05-01T08:00:00Z")},
                              {QStringLiteral("expires_at"), QStringLiteral("2024-05-31T08:00:00Z")},
                              {QStringLiteral("counts"), QJsonObject{{QStringLiteral("contacts"), 2},
                                                                     {QStringLiteral("followups"), 3}}}};
            // The extras go in last because insert replaces an existing key, so a test can
            // override "expires_at" or "counts" as well as add new keys.
            for (auto it = e.extra.begin(); it != e.extra.end(); ++it)
                entry.insert(it.key(), it.value());
            items.append(entry);
        }
        return jsonReply({{QStringLiteral("items"), items}, {QStringLiteral("total"), int(state->bin.size())}});
    });
    m_backend.route("DELETE", binPath + QStringLiteral("/clear"), [state](const RecordedRequest &) {
        // The bin is emptied just for a 2xx status; a refused clear leaves the entries in place.
        if (state->binWriteStatus >= 200 && state->binWriteStatus < 300)
            state->bin.clear();
        return writeReply(state->binWriteStatus);
    });
}

void FakeClientMaintenance::addClient(const QString &id, const QString &name)
{
    m_state->clients.append({id, name, {}});
    routeClientDelete(m_backend, m_state, id);
    // Routed now: a handler must not add routes while the backend runs it.
    routeBinEntry(m_backend, m_state, id);
}

void FakeClientMaintenance::addBinEntry(const QString &id, const QString &name, const QJsonObject &extra)
{
    m_state->bin.append({id, name, extra});
    routeBinEntry(m_backend, m_state, id);
}

void FakeClientMaintenance::refuseDelete(const QString &id, int status)
{
    // The delete handler looks this up at request time, so a refusal works whether it is set
    // before or after the client is added. A second call for the same id replaces the status.
    m_state->refused.insert(id, status);
}

void FakeClientMaintenance::routeClientDelete(FakeBackend &backend, std::shared_ptr<State> state, const QString &id)
{
    backend.route("DELETE", clientsPath + QLatin1Char('/') + id, [state, id](const RecordedRequest &) {
        // The refusal is checked before the list is touched, which is what keeps the client out of
        // the bin.
        if (state->refused.contains(id))
            return writeReply(state->refused.value(id));
        for (qsizetype i = 0; i < state->clients.size(); ++i) {
            if (state->clients.at(i).id == id) {
                // The whole item moves, including its extras, and goes to the front, so the bin
                // lists the latest delete first. Deleting a and then b from [a, b, c] leaves
                // clients [c] and bin [b, a].
                state->bin.prepend(state->clients.takeAt(i));
                return writeReply(200);
            }
        }
        return jsonReply({{QStringLiteral("detail"), QStringLiteral("客户不存在")}}, 404);
    });
}

void FakeClientMaintenance::routeBinEntry(FakeBackend &backend, std::shared_ptr<State> state, const QString &id)
{
    const QString entryPath = binPath + QLatin1Char('/') + id;
    // Finds and removes in one step. The result is empty when the id is not in the bin, as for a
    // client that has not been deleted yet, and the callers turn that into a 404.
    auto take = [state](const QString &entryId) -> std::optional<Item> {
        for (qsizetype i = 0; i < state->bin.size(); ++i) {
            if (state->bin.at(i).id == entryId)
                return state->bin.takeAt(i);
        }
        return std::nullopt;
    };
    backend.route("POST", entryPath + QStringLiteral("/restore"), [state, take, id](const RecordedRequest &) {
        // This has to come before take(), since take() already removes the entry; a refused
        // restore must leave the bin as it was.
        if (state->binWriteStatus < 200 || state->binWriteStatus >= 300)
            return writeReply(state->binWriteStatus);
        const std::optional<Item> item = take(id);
        if (!item)
            return jsonReply({{QStringLiteral("detail"), QStringLiteral("条目不存在")}}, 404);
        // A restored client goes to the end of the list, not back to its former place: deleting a
        // from [a, b] and restoring it gives [b, a].
        state->clients.append(*item);
        return writeReply(state->binWriteStatus);
    });
    backend.route("DELETE", entryPath, [state, take, id](const RecordedRequest &) {
        if (state->binWriteStatus < 200 || state->binWriteStatus >= 300)
            return writeReply(state->binWriteStatus);
        // Calling take() is the purge itself; the removed item is dropped.
        if (!take(id))
            return jsonReply({{QStringLiteral("detail"), QStringLiteral("条目不存在")}}, 404);
        return writeReply(state->binWriteStatus);
    });
}

void FakeClientMaintenance::routePreview(const QByteArray &body, int status)
{
    m_backend.route("GET", previewPath, FakeReply::json(body, status));
}

// The answer is fixed, so a merge removes no client from the state; a test that expects a changed
// list has to arrange it itself.
void FakeClientMaintenance::routeMerge(const QByteArray &body, int status)
{
    m_backend.route("POST", mergePath, FakeReply::json(body, status));
}

void FakeClientMaintenance::routeExport(const QByteArray &bytes, int status)
{
    FakeReply reply = FakeReply::json(bytes, status);
    reply.contentType = "application/octet-stream";
    m_backend.route("GET", exportPath, reply);
}

QStringList FakeClientMaintenance::clientIds() const
{
    QStringList ids;
    for (const Item &c : m_state->clients)
        ids.append(c.id);
    return ids;
}

QStringList FakeClientMaintenance::binIds() const
{
    QStringList ids;
    for (const Item &e : m_state->bin)
        ids.append(e.id);
    return ids;
}

} // namespace corvana::test
