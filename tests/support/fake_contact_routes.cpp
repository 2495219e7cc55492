/*
 * Builds contact JSON and registers fixed answers for the contact calls below one client. Each
 * route is bound to the ids in its path, so a test registers it separately for every client or
 * contact it touches. No contact is kept between calls: a later list shows a change only if the
 * test routes the list again.
 */
#include "tests/support/fake_contact_routes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test::contact_routes {

QString contactsPath(const QString &clientId)
{
    return QStringLiteral("/api/v1/clients/") + clientId + QStringLiteral("/contacts");
}

QString contactPath(const QString &clientId, const QString &contactId)
{
    return contactsPath(clientId) + QLatin1Char('/') + contactId;
}

QByteArray contactJson(const QString &id, const QString &name, const QString &clientId, const QString &phone)
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("client_id"), clientId},
                  {QStringLiteral("needs"), QJsonValue::Null},
                  {QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:00:00Z")}};
    // An empty phone leaves the key out instead of sending an empty string.
    if (!phone.isEmpty())
        o.insert(QStringLiteral("phone"), phone);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray contactJson(const QString &id, const QString &name, const QString &clientId, const QJsonObject &fields)
{
    // The three-argument call picks the overload with the defaulted phone. Giving the fields
    // parameter a default as well would make this call ambiguous.
    QJsonObject o = QJsonDocument::fromJson(contactJson(id, name, clientId)).object();
    // Insert replaces existing keys, so the fields can also override base values such as the null
    // "needs", or send an empty "phone", which the other overload leaves out.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void routeListContacts(FakeBackend &backend, const QString &clientId, const QList<QByteArray> &items, int status)
{
    // The answer is a bare array with no "items" or "total" around it; an empty list gives [].
    backend.route("GET", contactsPath(clientId), FakeReply::json('[' + items.join(',') + ']', status));
}

void routeCreateContact(FakeBackend &backend, const QString &clientId, const QByteArray &body, int status)
{
    backend.route("POST", contactsPath(clientId), FakeReply::json(body, status));
}

void routeUpdateContact(FakeBackend &backend, const QString &clientId, const QString &contactId,
                        const QByteArray &body, int status)
{
    backend.route("PUT", contactPath(clientId, contactId), FakeReply::json(body, status));
}

void routeDeleteContact(FakeBackend &backend, const QString &clientId, const QString &contactId, int status)
{
    backend.route("DELETE", contactPath(clientId, contactId),
                  FakeReply::json(status == 204 ? QByteArray() : QByteArrayLiteral("{}"), status));
}

} // namespace corvana::test::contact_routes
