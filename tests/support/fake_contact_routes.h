#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace corvana::test {

// The contact routes of a client on the fake backend, answering with the
// statuses the service gives (200 for every call).
namespace contact_routes {

// The paths as the server sees them (decoded).
[[nodiscard]] QString contactsPath(const QString &clientId);
[[nodiscard]] QString contactPath(const QString &clientId, const QString &contactId);

[[nodiscard]] QByteArray contactJson(const QString &id, const QString &name, const QString &clientId,
                                     const QString &phone = {});
// The same with further fields ("phone", "position", "email", "wechat", …).
[[nodiscard]] QByteArray contactJson(const QString &id, const QString &name, const QString &clientId,
                                     const QJsonObject &fields);

void routeListContacts(FakeBackend &backend, const QString &clientId, const QList<QByteArray> &items, int status = 200);
void routeCreateContact(FakeBackend &backend, const QString &clientId, const QByteArray &body, int status = 200);
void routeUpdateContact(FakeBackend &backend, const QString &clientId, const QString &contactId,
                        const QByteArray &body, int status = 200);
void routeDeleteContact(FakeBackend &backend, const QString &clientId, const QString &contactId, int status = 200);

} // namespace contact_routes
} // namespace corvana::test
