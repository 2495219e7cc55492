/*
 * Turns artifact JSON into an Artifact and back, and holds the string tables that sort artifact
 * kinds, formats and statuses and give them display text. Text and numbers go through a reader,
 * while flags are read straight from the raw JSON by jsonFlag. Kind, format and file extension
 * form a chain: artifactFileFormat maps a kind to a format name, and artifactFileExtension maps
 * that name to a suffix. The functions share no changing state, so they can be called in any
 * order.
 */
#include "app/agent/assets/artifact.h"

#include "app/core/date_time.h"
#include "app/core/json_reader.h"

namespace corvana {

namespace {

// An absent value gives JSON null, so its key stays in the output, while a present but empty
// string is written as "".
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json();
}

} // namespace

// The order of the tests matters: find needs an object, and get<bool> throws on a value of another
// type, so both are checked first. A missing key and a non-object both give false.
bool jsonFlag(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

Artifact Artifact::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("artifact"));
    Artifact a;
    a.id = r.textOr("id", {});
    a.kind = r.textOr("kind", {});
    a.title = r.textOr("title", {});
    a.status = r.textOr("status", {});
    a.sensitivity = r.textOr("sensitivity", QStringLiteral("redacted"));
    // Flags bypass the reader, so a flag of the wrong type reads false and does not fail the whole
    // artifact.
    a.hasHtml = jsonFlag(value, "has_html");
    a.hasPdf = jsonFlag(value, "has_pdf");
    a.hasPng = jsonFlag(value, "has_png");
    a.publicShareEnabled = jsonFlag(value, "public_share_enabled");
    // A missing size becomes 0, so after reading, an unknown size and an empty artifact look
    // alike.
    a.storageBytes = r.optTruncated("storage_bytes").value_or(0);
    a.parentArtifactId = r.optText("parent_artifact_id");
    a.isTemplate = jsonFlag(value, "is_template");
    a.createdAt = r.optText("created_at");
    a.renderedAt = r.optText("rendered_at");
    a.clientId = r.optText("client_id");
    a.clientName = r.optText("client_name");
    return a;
}

// Defaults filled in by fromJson are written out as real values: input without "sensitivity" comes
// back with "redacted".
Json Artifact::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["kind"] = json::toStd(kind);
    out["title"] = json::toStd(title);
    out["status"] = json::toStd(status);
    out["sensitivity"] = json::toStd(sensitivity);
    out["has_html"] = hasHtml;
    out["has_pdf"] = hasPdf;
    out["has_png"] = hasPng;
    out["public_share_enabled"] = publicShareEnabled;
    out["storage_bytes"] = storageBytes;
    out["parent_artifact_id"] = optionalText(parentArtifactId);
    out["is_template"] = isTemplate;
    out["created_at"] = optionalText(createdAt);
    out["rendered_at"] = optionalText(renderedAt);
    out["client_id"] = optionalText(clientId);
    out["client_name"] = optionalText(clientName);
    return out;
}

// The base class is built before m_message, so the text is copied for what() before the move
// empties the parameter.
ArtifactDownloadRejected::ArtifactDownloadRejected(QString message)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
{
}

ArtifactShareRejected::ArtifactShareRejected(QString message)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
{
}

// Matching is exact and case-sensitive. Kinds such as "task_note" and "free_pdf" have labels below
// but are not reports.
bool isReportKind(const QString &kind)
{
    static const QStringList kinds{QStringLiteral("weekly_report"),   QStringLiteral("funnel_snapshot"),
                                   QStringLiteral("daily_report"),    QStringLiteral("monthly_report"),
                                   QStringLiteral("client_analysis"), QStringLiteral("followup_review")};
    return kinds.contains(kind);
}

// Derived from artifactFileFormat, so a kind given a format there counts as a file kind here
// without a second list.
bool isFileKind(const QString &kind)
{
    return artifactFileFormat(kind).has_value();
}

std::optional<QString> artifactFileFormat(const QString &kind)
{
    if (kind == u"report_sheet" || kind == u"clients_export")
        return QStringLiteral("excel");
    if (kind == u"report_docx")
        return QStringLiteral("docx");
    return std::nullopt;
}

// Takes format names, not file suffixes: "excel" passes, "xlsx" does not.
bool isArtifactDownloadFormat(const QString &format)
{
    static const QStringList formats{QStringLiteral("html"), QStringLiteral("pdf"),   QStringLiteral("png"),
                                     QStringLiteral("docx"), QStringLiteral("excel"), QStringLiteral("poster")};
    return formats.contains(format);
}

// For example, kind "clients_export" gives format "excel", which gives the suffix "xlsx" here.
QString artifactFileExtension(const QString &format)
{
    if (format == u"poster")
        return QStringLiteral("png");
    if (format == u"excel")
        return QStringLiteral("xlsx");
    return format;
}

// The table is built on the first call and then reused. An unlisted or empty kind gets the general
// label, so the result is never empty.
QString artifactKindLabel(const QString &kind)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("weekly_report"), QStringLiteral("销售周报")},
        {QStringLiteral("funnel_snapshot"), QStringLiteral("销售漏斗快照")},
        {QStringLiteral("daily_report"), QStringLiteral("销售日报")},
        {QStringLiteral("monthly_report"), QStringLiteral("销售月报")},
        {QStringLiteral("client_analysis"), QStringLiteral("客户分析")},
        {QStringLiteral("followup_review"), QStringLiteral("跟进复盘")},
        {QStringLiteral("task_note"), QStringLiteral("任务笔记")},
        {QStringLiteral("clients_export"), QStringLiteral("客户清单")},
        {QStringLiteral("report_docx"), QStringLiteral("研究报告")},
        {QStringLiteral("report_sheet"), QStringLiteral("数据表格")},
        {QStringLiteral("free_pdf"), QStringLiteral("PDF 文档")},
    };
    return labels.value(kind, QStringLiteral("其他交付物"));
}

QString artifactStatusLabel(const QString &status)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("draft"), QStringLiteral("草稿")},
        {QStringLiteral("rendered"), QStringLiteral("已渲染")},
        {QStringLiteral("failed"), QStringLiteral("失败")},
        {QStringLiteral("archived"), QStringLiteral("已归档")},
    };
    return labels.value(status, QStringLiteral("未知状态"));
}

// The conversion to local time comes before the date is taken, so 20:00 UTC shows as the next day
// at UTC+8. Text that does not parse and is shorter than ten characters is returned whole.
QString formatShortDate(const QString &text)
{
    if (const auto parsed = tryParseDateTime(text))
        return parsed->toLocal().date().toString(QStringLiteral("yyyy-MM-dd"));
    return text.left(10);
}

} // namespace corvana
