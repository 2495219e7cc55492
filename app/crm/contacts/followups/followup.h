#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

// One file of a follow-up; "download_url" is a backend path for cloud
// attachments and an absolute file path for local ones.
struct FollowupAttachment
{
    QString id{};
    QString filename{};
    QString originalFilename{};
    QString fileType{};
    qint64 fileSize = 0;
    std::optional<QString> mimeType{};
    std::optional<QString> thumbnailUrl{};
    QString downloadUrl{};
    DateTime createdAt{};
};

// One dated note about a client.
struct Followup
{
    QString id{};
    std::optional<QString> companyId{};
    std::optional<QString> customerId{};
    std::optional<QString> projectId{};
    std::optional<QString> screenshotId{};
    std::optional<QString> summary{};
    QStringList needs{};
    std::optional<QString> amount{};
    std::optional<QString> nextAction{};
    std::optional<DateTime> nextActionDate{};
    std::optional<QString> notes{};
    std::optional<QString> thumbnailUrl{};
    std::optional<QString> imageUrl{};
    QStringList thumbnailUrls{};
    QStringList imageUrls{};
    QStringList localImagePaths{};
    DateTime createdAt{};
    std::optional<DateTime> updatedAt{};
    std::optional<QString> salesStage{};
    QString source = QStringLiteral("ai_archive");
    std::vector<FollowupAttachment> attachments{};
    QString eventType = QStringLiteral("manual");
    QString aiStatus = QStringLiteral("completed");
    std::optional<QString> aiProcessLog{};
    std::optional<double> aiConfidence{};
    std::optional<QString> aiError{};
    bool userEdited = false;
    QStringList aiExtractedFields{};
};

// Strict: a missing id or created_at, an unparseable created_at, a failing
// attachment or a wrongly typed value throws JsonReadError.
[[nodiscard]] Followup followupFromJson(const Json &data);
[[nodiscard]] FollowupAttachment followupAttachmentFromJson(const Json &data);
// Without "mime_type" and "created_at" (the local store adds the latter).
[[nodiscard]] Json followupAttachmentToJson(const FollowupAttachment &attachment);
// The extension with its dot, already lower-cased: "image", "audio" or "document".
[[nodiscard]] QString attachmentKindOfExtension(const QString &extension);
[[nodiscard]] Followup followupFromRow(const LocalFollowup &row, std::vector<FollowupAttachment> attachments = {},
                                       QStringList localImagePaths = {});
// The store step's row: lists as JSON text; image links and attachments are not stored.
[[nodiscard]] LocalFollowupsCompanion followupToRow(const Followup &followup);

} // namespace corvana
