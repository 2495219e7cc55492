/*
 * Converts a follow-up and its attachments between the backend's JSON, the row of the local
 * database and the Followup struct. Reading JSON is strict apart from two lenient dates, while the
 * list columns of a row hold JSON text that falls back to an empty list when it does not decode. A
 * row carries neither attachments nor image paths, so followupFromRow takes both as arguments and
 * followupToRow leaves them out. A second, smaller read path selects seven columns and rebuilds a
 * partial Followup by cell position.
 */
#include "app/crm/contacts/followups/followup.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/crm/contacts/followups/followup_descriptions.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

namespace corvana {

namespace {

// Serves next_action_date and updated_at: a missing or unparseable value becomes none and the rest
// of the follow-up is still read. created_at goes through the reader's own dateTime instead, which
// throws.
std::optional<DateTime> lenientDate(const JsonReader &r, const char *key)
{
    if (!r.has(key))
        return std::nullopt;
    return tryParseDateTime(json::textOf(r.at(key)));
}

// Text that does not decode is logged under the name in `what` and gives an empty list, so one
// damaged column does not stop the row from being read. Valid JSON that is no array also gives an
// empty list, but without a log.
QStringList decodeTextList(const QString &jsonText, const char *what)
{
    QStringList out;
    const auto parsed = json::parse(jsonText);
    if (!parsed) {
        Logger::debug(QStringLiteral("local_followup_repo: %1 JSON decode failed: ").arg(QString::fromLatin1(what))
                      + jsonText);
        return out;
    }
    if (parsed->is_array())
        for (const auto &item : *parsed)
            out.append(json::textOf(item));
    return out;
}

// None becomes an explicit null, so the key is still present in the written object.
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

} // namespace

FollowupAttachment followupAttachmentFromJson(const Json &data)
{
    const JsonReader r(data, QStringLiteral("attachment"));
    FollowupAttachment a;
    a.id = r.text("id");
    a.filename = r.text("filename");
    a.originalFilename = r.text("original_filename");
    a.fileType = r.text("file_type");
    // A missing size counts as 0 bytes instead of failing the attachment.
    a.fileSize = r.integerOr("file_size", 0);
    a.mimeType = r.optText("mime_type");
    a.thumbnailUrl = r.optText("thumbnail_url");
    a.downloadUrl = r.text("download_url");
    // Required here, so an object straight from followupAttachmentToJson cannot be read back by
    // this function until a caller has added "created_at".
    a.createdAt = r.dateTime("created_at");
    return a;
}

// localImagePaths has no JSON member and stays empty; followupFromRow is the function that fills
// it.
Followup followupFromJson(const Json &data)
{
    const JsonReader r(data, QStringLiteral("followup"));
    Followup f;
    f.id = r.text("id");
    f.companyId = r.optText("company_id");
    f.customerId = r.optText("customer_id");
    f.projectId = r.optText("project_id");
    f.screenshotId = r.optText("screenshot_id");
    f.summary = r.optText("summary");
    f.needs = r.textList("needs");
    f.amount = r.optText("amount");
    f.nextAction = r.optText("next_action");
    f.nextActionDate = lenientDate(r, "next_action_date");
    f.notes = r.optText("notes");
    f.thumbnailUrl = r.optText("thumbnail_url");
    f.imageUrl = r.optText("image_url");
    f.thumbnailUrls = r.textList("thumbnail_urls");
    f.imageUrls = r.textList("image_urls");
    f.createdAt = r.dateTime("created_at");
    f.updatedAt = lenientDate(r, "updated_at");
    f.salesStage = r.optText("sales_stage");
    // This fallback and the ones for event_type, ai_status and user_edited repeat the default
    // member values of Followup. Change them together, or a follow-up read from JSON will differ
    // from a freshly constructed one.
    f.source = r.textOr("source", QStringLiteral("ai_archive"));
    for (const auto &item : r.array("attachments"))
        f.attachments.push_back(followupAttachmentFromJson(item.json()));
    f.eventType = r.textOr("event_type", QStringLiteral("manual"));
    f.aiStatus = r.textOr("ai_status", QStringLiteral("completed"));
    f.aiProcessLog = r.optText("ai_process_log");
    f.aiConfidence = r.optNumber("ai_confidence");
    f.aiError = r.optText("ai_error");
    f.userEdited = r.boolOr("user_edited", false);
    f.aiExtractedFields = r.textList("ai_extracted_fields");
    return f;
}

Json followupAttachmentToJson(const FollowupAttachment &a)
{
    Json j = Json::object();
    j["id"] = json::toStd(a.id);
    j["filename"] = json::toStd(a.filename);
    j["original_filename"] = json::toStd(a.originalFilename);
    j["file_type"] = json::toStd(a.fileType);
    j["file_size"] = a.fileSize;
    j["thumbnail_url"] = textOrNull(a.thumbnailUrl);
    j["download_url"] = json::toStd(a.downloadUrl);
    return j;
}

// The comparison is exact: ".jpg" gives "image", while ".JPG", "jpg" and an empty extension all
// fall through to "document".
QString attachmentKindOfExtension(const QString &extension)
{
    static const QStringList images{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                    QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".webp")};
    static const QStringList audio{QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".m4a"),
                                   QStringLiteral(".aac"), QStringLiteral(".ogg")};
    if (images.contains(extension))
        return QStringLiteral("image");
    if (audio.contains(extension))
        return QStringLiteral("audio");
    return QStringLiteral("document");
}

LocalQuery followupDescriptionsQuery(qint64 limit)
{
    return recentFollowupsQuery(limit);
}

// The order is a contract with followupDescriptionAt, which reads cells by position: id is cell 0,
// summary 1, salesStage 6. Inserting a column in the middle shifts the cells after it.
const std::vector<int> &followupDescriptionColumns()
{
    using T = LocalFollowupsTable;
    static const std::vector<int> columns{T::id.index,         T::summary.index, T::needsJson.index, T::amount.index,
                                          T::nextAction.index, T::notes.index,   T::salesStage.index};
    return columns;
}

// Fills only the seven selected fields; dates, source and the AI fields keep their defaults. Such
// a value is for reading only, since followupToRow would set the other columns from those
// defaults.
Followup followupDescriptionAt(const LocalCells &cells, qsizetype row)
{
    Followup f;
    f.id = cells.text(row, 0).value_or(QString());
    f.summary = cells.text(row, 1);
    // A null cell stands for an empty array, so it decodes to no needs without logging a decode
    // failure.
    f.needs = decodeTextList(cells.text(row, 2).value_or(QStringLiteral("[]")), "needs");
    f.amount = cells.text(row, 3);
    f.nextAction = cells.text(row, 4);
    f.notes = cells.text(row, 5);
    f.salesStage = cells.text(row, 6);
    return f;
}

// The four thumbnail and image address fields stay empty because the row has no column for them.
// Both extra arguments are moved into the result.
Followup followupFromRow(const LocalFollowup &row, std::vector<FollowupAttachment> attachments,
                         QStringList localImagePaths)
{
    using T = LocalFollowupsTable;
    Followup f;
    f.id = row.get(T::id);
    f.companyId = row.get(T::companyId);
    f.customerId = row.get(T::customerId);
    f.projectId = row.get(T::projectId);
    f.screenshotId = row.get(T::screenshotId);
    f.summary = row.get(T::summary);
    f.needs = decodeTextList(row.get(T::needsJson), "needs");
    f.amount = row.get(T::amount);
    f.nextAction = row.get(T::nextAction);
    f.nextActionDate = row.get(T::nextActionDate);
    f.notes = row.get(T::notes);
    f.localImagePaths = std::move(localImagePaths);
    f.createdAt = row.get(T::createdAt);
    f.updatedAt = row.get(T::updatedAt);
    f.salesStage = row.get(T::salesStage);
    f.source = row.get(T::source);
    f.attachments = std::move(attachments);
    f.eventType = row.get(T::eventType);
    f.aiStatus = row.get(T::aiStatus);
    f.aiProcessLog = row.get(T::aiProcessLog);
    f.aiConfidence = row.get(T::aiConfidence);
    f.aiError = row.get(T::aiError);
    f.userEdited = row.get(T::userEdited);
    f.aiExtractedFields = decodeTextList(row.get(T::aiExtractedFieldsJson), "aiExtractedFields");
    return f;
}

// Optional fields are set even when they are none, and an empty list is stored as the text of an
// empty array, which decodeTextList turns back into an empty list.
LocalFollowupsCompanion followupToRow(const Followup &f)
{
    using T = LocalFollowupsTable;
    LocalFollowupsCompanion row;
    row.set(T::id, f.id)
        .set(T::companyId, f.companyId)
        .set(T::customerId, f.customerId)
        .set(T::projectId, f.projectId)
        .set(T::screenshotId, f.screenshotId)
        .set(T::summary, f.summary)
        .set(T::needsJson, json::dump(json::fromStringList(f.needs)))
        .set(T::notes, f.notes)
        .set(T::amount, f.amount)
        .set(T::nextAction, f.nextAction)
        .set(T::nextActionDate, f.nextActionDate)
        .set(T::salesStage, f.salesStage)
        .set(T::source, f.source)
        .set(T::eventType, f.eventType)
        .set(T::aiStatus, f.aiStatus)
        .set(T::aiProcessLog, f.aiProcessLog)
        .set(T::aiConfidence, f.aiConfidence)
        .set(T::aiError, f.aiError)
        .set(T::userEdited, f.userEdited)
        .set(T::aiExtractedFieldsJson, json::dump(json::fromStringList(f.aiExtractedFields)))
        .set(T::createdAt, f.createdAt)
        .set(T::updatedAt, f.updatedAt);
    return row;
}

} // namespace corvana
