/*
 * Turns a report written in Markdown into a Word file on disk and records an undo entry for it.
 * runWarReportTool takes the text from the arguments, builds the document, finds a folder and a
 * free name, saves, and only then records the file's size and time. Errors from building and
 * saving meet in one string, so both end in the same error answer and leave no undo entry.
 */
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/engine/writes/write_steps.h"

#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/crm/quotes/docx/docx_writer.h"
#include "app/crm/quotes/docx/report_markdown.h"
#include "app/crm/quotes/report_files.h"

#include <QDir>
#include <QFileInfo>

namespace corvana {

namespace {

using namespace write_steps;

// A name already taken (two reports in one second) gets "-2", "-3": no report replaces another.
QString freeName(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return name;
    // Cuts five characters without looking, so the name must end in ".docx". If "a.docx" is taken,
    // the stem is "a" and the loop tries "a-2.docx", then "a-3.docx".
    const QString stem = name.chopped(5); // ".docx"
    for (int n = 2;; ++n) {
        const QString next = stem + u'-' + QString::number(n) + QStringLiteral(".docx");
        if (!QFileInfo::exists(dir.filePath(next)))
            return next;
    }
}

QCoro::Task<QString> reportFolder()
{
    QString folder;
    try {
        // The first call fetches the resolver and the second runs it. A resolver that throws and
        // one that answers an empty path both lead to the private temporary folder, so a report
        // can still be saved.
        auto resolving = warReportDirResolver()();
        folder = co_await resolving;
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("战报目录解析失败，回退系统临时目录"), logTag,
                        Json{{"error", e.what()}});
        folder.clear();
    }
    co_return folder.isEmpty() ? privateTempFolder() : folder;
}

} // namespace

QCoro::Task<std::optional<QString>> runWarReportTool(LocalToolExecutor &executor, Json args)
{
    QString report = anyText(args, "report").value_or(QString()).trimmed();
    if (report.isEmpty())
        report = anyText(args, "content").value_or(QString()).trimmed();
    if (report.isEmpty())
        co_return toolError(QStringLiteral("缺少战报内容"));
    // The file name cleans the label: a period never leads the file out of its folder.
    const QString label = warReportPeriodLabel(anyText(args, "period").value_or(QStringLiteral("daily")));
    const Json blocks = markdownToDocxBlocks(report);
    auto building = buildResearchReportDocxAsync(QStringLiteral("战报·") + label, blocks);
    const ReportDocxBuild built = co_await building;
    QString error = built.error;
    QString path;
    if (error.isEmpty()) {
        const QString folder = co_await reportFolder();
        const ReportSaveResult saved = saveReportDocx(folder, freeName(folder, warReportDocxFileName(label)), built.bytes);
        error = saved.error;
        path = saved.path;
    }
    if (!error.isEmpty()) {
        Logger::error(QStringLiteral("本地战报保存失败"), logTag, error);
        co_return toolError(QStringLiteral("战报保存失败：") + error + QStringLiteral("。请先在回复中输出战报全文供用户复制。"));
    }
    Logger::info(QStringLiteral("本地战报 docx 已保存"), logTag, Json{{"path", json::toStd(path)}});
    // Read from the file after the save, because the undo compares these two numbers with the file
    // on disk and leaves a report that differs in either.
    const QFileInfo written(path);
    executor.recordUndo(QStringLiteral("create_war_report"), path, Json::object(),
                        Json{{"size", written.size()}, {"mtime", written.lastModified().toMSecsSinceEpoch()}});
    Json reply = Json::object();
    reply["status"] = "success";
    reply["report_id"] = json::toStd(path);
    reply["path"] = json::toStd(path);
    reply["message"] = json::toStd(QStringLiteral("战报已保存为 Word 文档：") + path
                                   + QStringLiteral("（5 分钟内可撤销）。请在回复中原样告知用户保存路径。"));
    co_return toolJson(reply);
}

QString warReportPeriodLabel(const QString &period)
{
    if (period == u"daily")
        return QStringLiteral("今日");
    if (period == u"weekly")
        return QStringLiteral("本周");
    if (period == u"monthly")
        return QStringLiteral("本月");
    // An unknown period is its own label, and the match is exact: "weekly" gives "本周", while
    // "Weekly" stays "Weekly".
    return period;
}

} // namespace corvana
