#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvana::test {

// The client routes of the fake backend, answering with the statuses the
// service gives (200 for every call).
namespace client_routes {

inline const QString clientsPath = QStringLiteral("/api/v1/clients");
// The path as the server sees it (decoded).
[[nodiscard]] QString clientPath(const QString &id);

[[nodiscard]] QByteArray clientJson(const QString &id, const QString &name,
                                    const QString &createdAt = QStringLiteral("2024-05-01T08:00:00Z"));
// {"items": [...], "total": n} plus "filter_stats" when given.
[[nodiscard]] QByteArray clientListJson(const QList<QByteArray> &items, qint64 total,
                                        const QByteArray &filterStats = {});

void routeListClients(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeClientDetail(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);
void routeCreateClient(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeUpdateClient(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);
void routeDeleteClient(FakeBackend &backend, const QString &id, int status = 200);

// The screenshot editor's client proposals (GET, limit 100 or a search of 8).
inline const QString autocompletePath = QStringLiteral("/api/v1/clients/autocomplete");
// {"items": [...]} of the given item objects.
[[nodiscard]] QByteArray autocompleteJson(const QList<QByteArray> &items);
void routeAutocomplete(FakeBackend &backend, const FakeReply &reply);

} // namespace client_routes
} // namespace corvana::test
