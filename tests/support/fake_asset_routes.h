#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvana::test {

// The two asset lists of the fake backend (artifacts, experience cards),
// answering 200 with a page as the service does.
namespace asset_routes {

inline const QString artifactsPath = QStringLiteral("/api/v1/agent/artifacts");
inline const QString experienceCardsPath = QStringLiteral("/api/v1/agent/experience-cards");

[[nodiscard]] QByteArray artifactJson(const QString &id, const QString &title, const QString &clientId);
[[nodiscard]] QByteArray experienceCardJson(const QString &id, const QString &summary);
// {"items": [...], "total": total}
[[nodiscard]] QByteArray pageJson(const QList<QByteArray> &items, qint64 total);

void routeArtifacts(FakeBackend &backend, const QByteArray &body, int status = 200, int delayMs = 0);

// A server-side artifact list answering "offset", "limit" and "partner_id"
// from its rows as they are at each request; a test inserts or removes rows
// between two pages.
struct PagedArtifacts
{
    struct Row
    {
        QByteArray json;
        QString partnerId;
    };
    QList<Row> rows;
    int delayMs = 0;

    void add(const QByteArray &json, const QString &partnerId = {}) { rows.append({json, partnerId}); }
    void insertFront(const QByteArray &json, const QString &partnerId = {}) { rows.prepend({json, partnerId}); }
};
// GET artifactsPath answered from `set` (kept alive by the caller).
void routePagedArtifacts(FakeBackend &backend, std::shared_ptr<PagedArtifacts> set);
// One artifact of `kind` and `status` with the given flags, e.g. "has_html".
[[nodiscard]] QByteArray artifactOf(const QString &id, const QString &kind, const QString &status,
                                    const QStringList &flags = {}, const QString &extra = {});
void routeExperienceCards(FakeBackend &backend, const QByteArray &body, int status = 200, int delayMs = 0);

// The artifact calls, with the statuses the service answers: 200 for every
// write and the share, a body streamed for a download.
void routeArtifactStorage(FakeBackend &backend, const QByteArray &body, int status = 200);
// POST ".../{id}/archive", ".../unshare" (tail given), DELETE and PATCH ".../{id}" (tail empty).
void routeArtifactWrite(FakeBackend &backend, const QByteArray &method, const QString &encodedId, const QString &tail,
                        int status = 200);
void routeArtifactShare(FakeBackend &backend, const QString &encodedId, const QByteArray &body, int status = 200);
void routeArtifactDownload(FakeBackend &backend, const QString &encodedId, const QString &format,
                           const QByteArray &bytes, int status = 200, int delayMs = 0);

// PUT ".../{id}" and POST ".../{id}/confirm" answer the card; DELETE answers 200.
void routeExperienceCardWrite(FakeBackend &backend, const QByteArray &method, const QString &id, const QString &tail,
                              const QByteArray &body, int status = 200);

// "/api/v1/agent/memory/" + tail ("all", "decisions", "preferences", "export").
inline const QString memoryPath = QStringLiteral("/api/v1/agent/memory");
void routeMemoryList(FakeBackend &backend, const QString &tail, const QByteArray &body, int status = 200);
void routeMemoryDelete(FakeBackend &backend, const QString &id, int status = 204);
void routeMemoryExport(FakeBackend &backend, const QByteArray &body, int status = 200);

inline const QString profilePath = QStringLiteral("/api/v1/agent/profile");
void routeProfile(FakeBackend &backend, const QByteArray &method, const QByteArray &body, int status = 200,
                  int delayMs = 0);

} // namespace asset_routes
} // namespace corvana::test
