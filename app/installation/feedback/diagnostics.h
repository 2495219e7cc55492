#pragma once

#include "app/agent/models/local_model_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace corvana {

// What the diagnostics report is made of, gathered on the device.
struct DiagnosticsInfo
{
    QDateTime exportedAt;
    QString platform = QStringLiteral("linux");
    QString tier = QStringLiteral("unknown");
    std::vector<local_models::StoredModel> localModels;
    QStringList telemetry;
    std::optional<QString> logTail;
    // The signed-in user's tokens and the web-search key: masked like model keys.
    QStringList otherSecrets;
};

struct FeedbackSnapshot
{
    QString text;
    int lineCount = 0;
    std::optional<QString> modelErrorLine;
};

inline constexpr int kSnapshotCharacterCap = 61440;

using LogTailSupplier = std::function<QString()>;

// Never fails because of one source; each falls back on its own with a warning.
QCoro::Task<DiagnosticsInfo> collectDiagnostics(std::optional<LogTailSupplier> logTail = std::nullopt);
[[nodiscard]] QString buildDiagnosticsText(const DiagnosticsInfo &info);
QCoro::Task<FeedbackSnapshot> buildFeedbackSnapshot();
// The snapshot of already read lines (the last 400) and collected info.
[[nodiscard]] FeedbackSnapshot composeFeedbackSnapshot(const QStringList &lines, const DiagnosticsInfo &info);

// The last `maxLines` of the newest three daily log files, oldest first; read
// on a worker, each file from its end. [] on any problem.
QCoro::Task<QStringList> readRecentLogLines(int maxLines);
// The same over a folder, synchronous (the worker's part).
[[nodiscard]] QStringList readRecentLogLinesIn(const QString &folder, int maxLines);
// Bounded: a busy logger cannot hold up the feedback dialog.
QCoro::Task<> waitForLogFlush();

[[nodiscard]] QStringList parseTelemetryQueue(const std::optional<QString> &raw);

[[nodiscard]] QString maskSecrets(const QString &text, const std::vector<local_models::StoredModel> &localModels,
                                  const QStringList &otherSecrets = {});
[[nodiscard]] QString maskContacts(const QString &text);
[[nodiscard]] QString maskEmail(const QString &text);
[[nodiscard]] QString maskPhone(const QString &text);
[[nodiscard]] QString maskBaseUrl(const QString &text);

[[nodiscard]] QString diagnosticsFileName(const QDateTime &time);
// "导出诊断文件": the report through the save dialog; toasts while `context` is shown.
QCoro::Task<> exportDiagnosticsFile(QWidget *context);

} // namespace corvana
