/*
 * Builds JSON bodies for clients and registers fixed answers for the client calls on the fake
 * backend. The builders return raw bytes that fit into one another: single clients go into a list
 * body, which then goes to a routing function. Nothing is stored between calls, so a create,
 * update or delete does not change what the list route answers.
 */
#include "tests/support/fake_client_routes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test::client_routes {

QString clientPath(const QString &id)
{
    return clientsPath + QLatin1Char('/') + id;
}

// The tags are sent as an explicit null and the contact count is fixed at 1, so a test that needs
// other values has to write its own JSON.
QByteArray clientJson(const QString &id, const QString &name, const QString &createdAt)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("tags"), QJsonValue::Null},
                                     {QStringLiteral("contact_count"), 1},
                                     {QStringLiteral("created_at"), createdAt}})
        .toJson(QJsonDocument::Compact);
}

QByteArray clientListJson(const QList<QByteArray> &items, qint64 total, const QByteArray &filterStats)
{
    // The total is taken as given and not counted from the items, so 2 items with a total of 120
    // can stand for the first page of a longer list.
    QByteArray body = "{\"items\":[" + items.join(',') + "],\"total\":" + QByteArray::number(total);
    // The stats are pasted in as they are and must be valid JSON; when empty, the key is left out
    // altogether.
    if (!filterStats.isEmpty())
        body += ",\"filter_stats\":" + filterStats;
    return body + '}';
}

void routeListClients(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("GET", clientsPath, FakeReply::json(body, status));
}

QByteArray autocompleteJson(const QList<QByteArray> &items)
{
    QByteArray out = "{\"items\": [";
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The comma goes before each item except the first, so no items give an empty array and
        // two items get a single comma.
        if (i)
            out += ',';
        out += items.at(i);
    }
    return out + "]}";
}

void routeAutocomplete(FakeBackend &backend, const FakeReply &reply)
{
    backend.route("GET", autocompletePath, reply);
}

void routeClientDetail(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("GET", clientPath(id), FakeReply::json(body, status));
}

void routeCreateClient(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", clientsPath, FakeReply::json(body, status));
}

void routeUpdateClient(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("PUT", clientPath(id), FakeReply::json(body, status));
}

void routeDeleteClient(FakeBackend &backend, const QString &id, int status)
{
    // A 204 carries no body; any other status, error statuses included, answers an empty object.
    backend.route("DELETE", clientPath(id), FakeReply::json(status == 204 ? QByteArray() : QByteArrayLiteral("{}"), status));
}

} // namespace corvana::test::client_routes
