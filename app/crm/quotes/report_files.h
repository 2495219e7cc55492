#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

// "战报-" + the cleaned period label + "-yyyyMMdd_HHmmss.docx" (local time).
[[nodiscard]] QString warReportDocxFileName(const QString &periodLabel);
// "澜序报告_" + the cleaned title (40 at most, "研究报告" when nothing is left) + "_yyyyMMdd_HHmm.docx".
[[nodiscard]] QString researchReportDocxFileName(const QString &title);
// Runs of path and blank characters become "_"; anything but ASCII letters,
// digits, "_", "-" and CJK ideographs goes: no name leaves its folder.
[[nodiscard]] QString cleanReportFileNamePart(const QString &text);

// `name` while no file in `folder` has it, else name-2, name-3 … before the
// extension: a report made in the same second or minute as another never
// replaces it.
[[nodiscard]] QString unusedReportFileName(const QString &folder, const QString &name);

// Where the agent's report tools write; replaceable (tests, a later setting).
using ReportDirResolver = std::function<QCoro::Task<QString>()>;
// Default: the downloads folder, else the private temporary folder.
[[nodiscard]] ReportDirResolver &docxExportDirResolver();
// Default: the folder of docxExportDirResolver, else the private temporary folder.
[[nodiscard]] ReportDirResolver &warReportDirResolver();
// Files made for a later step (attachments, previews) go to this user's private folder.
[[nodiscard]] QString tempExportDirectory();

struct ReportSaveResult
{
    QString path{};  // the written file
    QString error{}; // empty on success
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};
// Replaces folder/name in one step. Refuses a name that is no plain file name
// and a path that would end outside the folder (a link included).
[[nodiscard]] ReportSaveResult saveReportDocx(const QString &folder, const QString &name, const QByteArray &bytes);

// A stage given by key (exact) or by its label; none otherwise.
[[nodiscard]] std::optional<QString> resolveSalesStageKey(const QString &text);
// "初接触(initial)".
[[nodiscard]] QString salesStageChoiceText(const QString &key, const QString &label);

} // namespace corvana
