#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvana::test {

// The two asset lists of the fake backend (artifacts, experience cards),
// answering 200 with a page as the service does.
namespace asset_routes {

inline const QString artifactsPath = QStringLiteral("/api/v1/agent/artifacts");
inline const QString experienceCardsPath = QStringLiteral("/api/v1/agent/experience-cards");

[[nodiscard]] QByteArray artifactJson(const QString &id, const QString &title, const QString &clientId);
[[nodiscard]] QByteArray experienceCardJson(const QString &id, const QString &title);
// {"items": [...], "total": total}
[[nodiscard]] QByteArray pageJson(const QList<QByteArray> &items, qint64 total);

void routeArtifacts(FakeBackend &backend, const QByteArray &body, int status = 200, int delayMs = 0);
void routeExperienceCards(FakeBackend &backend, const QByteArray &body, int status = 200, int delayMs = 0);

} // namespace asset_routes
} // namespace corvana::test
