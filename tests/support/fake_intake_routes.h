#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

namespace corvana::test {

// One part of a multipart/form-data body as the backend receives it.
struct FormPart
{
    QString name;
    std::optional<QString> fileName;
    QByteArray contentType;
    QByteArray data;
};

// The parts of a recorded request in order; empty when it is no multipart form.
[[nodiscard]] QList<FormPart> readMultipart(const RecordedRequest &request);
[[nodiscard]] std::optional<FormPart> formPart(const QList<FormPart> &parts, const QString &name);

// The parse and pending-item routes of the fake backend.
namespace intake_routes {

inline const QString parsePath = QStringLiteral("/api/v1/parse");

// A pending item as the backend sends it.
[[nodiscard]] Json pendingJson(const QString &id, const QString &createdAt = QStringLiteral("2024-05-01T08:00:00Z"),
                               const QString &status = QStringLiteral("pending"));
// GET /api/v1/pending over `total` generated items, paged by "skip" and
// "limit" (all of them without a limit).
void routePendingWindow(FakeBackend &backend, int total);
// GET /api/v1/pending/<id>.
void routePendingItem(FakeBackend &backend, const QString &id, FakeReply reply);
void routePendingCount(FakeBackend &backend, int count);
// POST /api/v1/parse.
void routeParse(FakeBackend &backend, FakeReply reply);
// POST /api/v1/pending/batch: the archive of a cluster.
void routeBatch(FakeBackend &backend, FakeReply reply);
// POST /api/v1/pending/summarize: the AI summary of a cluster.
void routeSummarize(FakeBackend &backend, FakeReply reply);
// A summary answer as the backend sends it (no "summarized_ids").
[[nodiscard]] QByteArray summaryAnswer(const QStringList &pendingIds, const QString &company,
                                       const QString &summary = QStringLiteral("客户想要报价"));
// A successful parse answer with a pending id and a data object.
[[nodiscard]] QByteArray parseSuccess(const QString &pendingId, const Json &data = Json::object(),
                                      const QString &screenshotId = QStringLiteral("shot-1"));

} // namespace intake_routes
} // namespace corvana::test
