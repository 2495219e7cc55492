#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvana::test {

// The client-import routes of the fake backend: the analysis and import
// upload, the preset list, the template, the history and the rollback.
namespace import_routes {

inline const QString importPath = QStringLiteral("/api/v1/clients/import");
inline const QString presetsPath = QStringLiteral("/api/v1/clients/import/presets");
inline const QString templatePath = QStringLiteral("/api/v1/clients/import/template");
inline const QString historyPath = QStringLiteral("/api/v1/clients/import/history");
// As the fake records it: decoded.
[[nodiscard]] QString rollbackPath(const QString &id);

// One upload as the backend saw it: the query in its order and the one file part.
struct Upload
{
    QList<QPair<QString, QString>> query;
    QString fileName;
    QByteArray content;
    int fileParts = 0;
    int otherParts = 0;

    [[nodiscard]] QStringList queryKeys() const;
    [[nodiscard]] QString value(const QString &key) const;
    [[nodiscard]] bool has(const QString &key) const;
    [[nodiscard]] bool isPreview() const { return value(QStringLiteral("preview")) == u"true"; }
};
[[nodiscard]] Upload readUpload(const RecordedRequest &request);
[[nodiscard]] QList<Upload> uploads(const FakeBackend &backend);

// The refusals the service answers with.
enum class Refusal {
    creditsShort,            // 402 {"detail": {"error": "insufficient_credits", "required": 12, "remaining": 3.5}}
    creditsShortNoNumbers,   // 402 with the credits detail but without required
    quota,                   // 402 {"detail": "<detail>"} (no credits detail)
    blocked,                 // 403 {"detail": "<detail>"}
    badRequest,              // 400 {"detail": "<detail>"}
    serverError,             // 500 {"detail": "<detail>"}
};
[[nodiscard]] FakeReply refusal(Refusal kind, const QString &detail = {});

using UploadHandler = std::function<FakeReply(const Upload &upload)>;
// Analyses and refreshes (preview=true) get `preview`, imports get `result`.
void routeImport(FakeBackend &backend, UploadHandler preview, UploadHandler result);
void routeImport(FakeBackend &backend, FakeReply preview, FakeReply result);

void routePresets(FakeBackend &backend, FakeReply reply);
void routeTemplate(FakeBackend &backend, FakeReply reply);
// `pages(page, pageSize)` answers each history request.
void routeHistory(FakeBackend &backend, std::function<FakeReply(int page, int pageSize)> pages);
void routeRollback(FakeBackend &backend, const QString &id, FakeReply reply);

// A history answer: `count` batches named "import-<n>.csv" starting at `first`.
[[nodiscard]] QByteArray historyJson(int first, int count, qint64 total, bool canRollback = true);

} // namespace import_routes
} // namespace corvana::test
