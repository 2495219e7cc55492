/*
 * Writes a titled list of sections as a Word file and answers with JSON text that carries the
 * saved path. Arguments are checked first, then the document is built, a folder chosen, a free
 * name picked in that folder and the bytes written. Failures of the build, the folder or the write
 * end in one shared error reply, while wrongly shaped arguments leave as ToolArgumentError.
 */
#include "app/agent/engine/tools/report_docx_tool.h"

#include "app/agent/engine/tools/tool_shared.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/crm/quotes/docx/docx_writer.h"
#include "app/crm/quotes/docx/report_markdown.h"
#include "app/crm/quotes/report_files.h"

namespace corvana {

namespace {

const QString kTag = QStringLiteral("LocalExportDocx");

// Never rejects a type: another value is taken in its text form, and an absent or null title
// becomes empty.
QString titleArg(const Json &args)
{
    const auto it = args.find("title");
    if (it == args.end() || it->is_null())
        return {};
    return json::textOf(*it).trimmed();
}

Json sectionsArg(const Json &args)
{
    const auto it = args.find("sections");
    if (it == args.end() || it->is_null())
        return Json::array();
    // Absent or null sections count as an empty list, which call answers with an error reply; a
    // value of another type raises instead.
    if (!it->is_array())
        throw ToolArgumentError("参数 sections 必须是列表");
    return *it;
}

// Outside the coroutine: a throw inside a coroutine's catch block ends the program on GCC 12.
bool hasContent(const Json &sections)
{
    try {
        return hasReportContent(sections);
    } catch (const DocxError &e) {
        throw ToolArgumentError(e.what());
    }
}

// Logs the error and puts it into the reply under "data", where toolError would use "message". The
// text also tells the model to print the report in the chat, so the user still gets the content.
QString failureReply(const QString &error)
{
    Logger::error(QStringLiteral("本地报告 docx 生成失败"), kTag, error);
    Json reply = Json::object();
    reply["status"] = "error";
    reply["data"] = json::toStd(QStringLiteral("Word 文档生成失败（") + error
                                + QStringLiteral("）。请先在回复中输出报告全文供用户复制。"));
    return toolJson(reply);
}

} // namespace

QCoro::Task<QString> ReportDocxTool::call(Json args)
{
    const QString title = titleArg(args);
    const Json sections = sectionsArg(args);
    if (!hasContent(sections)) {
        Json reply = Json::object();
        reply["status"] = "error";
        reply["data"] = json::toStd(QStringLiteral("未提供报告内容，未生成 Word 文档。请先收集资料并整理为 sections"
                                                   "（章节标题/段落/要点/引述/代码/表格）后重新调用。"));
        co_return toolJson(reply);
    }

    auto building = buildResearchReportDocxAsync(title, sections);
    const ReportDocxBuild built = co_await building;
    if (!built.error.isEmpty())
        co_return failureReply(built.error);

    // Declared before the try so that a resolver that throws leaves it empty and takes the same
    // way to the temporary folder as a resolver that answers with an empty path.
    QString folder;
    try {
        auto resolving = docxExportDirResolver()();
        folder = co_await resolving;
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("导出目录不可用，改用临时目录: ") + QString::fromUtf8(e.what()), kTag);
    }
    if (folder.isEmpty())
        folder = privateTempFolder();
    if (folder.isEmpty())
        co_return failureReply(QStringLiteral("没有可写入的文件夹"));

    // The free name depends on the folder, so this must come after the fallback above has settled
    // it.
    const QString name = unusedReportFileName(folder, researchReportDocxFileName(title));
    const ReportSaveResult saved = saveReportDocx(folder, name, built.bytes);
    if (!saved.ok())
        co_return failureReply(saved.error);

    Json logged = Json::object();
    logged["path"] = json::toStd(saved.path);
    logged["bytes"] = built.bytes.size();
    Logger::info(QStringLiteral("本地报告 docx 已生成"), kTag, logged);

    Json reply = Json::object();
    reply["status"] = "success";
    // An empty title is shown as 研究报告 in this sentence only; the file name was made from the title
    // as given. The count is the number of list entries received.
    reply["data"] = json::toStd(QStringLiteral("已生成 Word 文档《") + (title.isEmpty() ? QStringLiteral("研究报告") : title)
                                + QStringLiteral("》（") + QString::number(sections.size())
                                + QStringLiteral(" 个章节），已保存到：") + saved.path
                                + QStringLiteral("。请在回复中原样告知用户该保存路径。"));
    reply["path"] = json::toStd(saved.path);
    reply["file"] = "docx";
    co_return toolJson(reply);
}

} // namespace corvana
