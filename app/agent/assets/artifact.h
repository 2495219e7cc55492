#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace corvana {

class JsonReader;

// One deliverable the cloud agent produced, as the backend lists it. Reading
// throws JsonReadError when a text key holds another type.
struct Artifact
{
    QString id;
    QString kind;
    QString title;
    QString status;
    QString sensitivity = QStringLiteral("redacted");
    bool hasHtml = false;
    bool hasPdf = false;
    bool hasPng = false;
    bool publicShareEnabled = false;
    qint64 storageBytes = 0;
    std::optional<QString> parentArtifactId;
    bool isTemplate = false;
    std::optional<QString> createdAt;
    std::optional<QString> renderedAt;
    std::optional<QString> clientId;
    std::optional<QString> clientName;

    [[nodiscard]] static Artifact fromJson(const Json &value);
    // The sixteen keys in their fixed order, absent optionals as null.
    [[nodiscard]] Json toJson() const;
};

struct ArtifactPage
{
    std::vector<Artifact> items;
    qint64 total = 0;
};

struct ArtifactStorageUsage
{
    double usedMb = 0;
    qint64 totalCount = 0;
};

struct ArtifactShareLink
{
    QString shareUrl;
};

// The server refused a rendition; the message is for the user.
class ArtifactDownloadRejected : public std::runtime_error
{
public:
    explicit ArtifactDownloadRejected(QString message);
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The space forbids public links; the message is for the user.
class ArtifactShareRejected : public std::runtime_error
{
public:
    explicit ArtifactShareRejected(QString message);
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A flag is set only by the JSON literal true ("true", 1 and null read false).
[[nodiscard]] bool jsonFlag(const Json &object, const char *key);

// Items of a page answer (or of a list): each one read with `read`; an item
// that fails is skipped with one warning line under `operation`, the rest listed.
template<typename T, typename Read>
std::vector<T> readPageItems(const JsonReader &page, const QString &operation, Read read);
template<typename T, typename Read>
std::vector<T> readItemsSkipping(const std::vector<JsonReader> &list, const QString &operation, Read read);

[[nodiscard]] bool isReportKind(const QString &kind);
[[nodiscard]] bool isFileKind(const QString &kind);
// "excel" for the sheet kinds, "docx" for the document kind, none otherwise.
[[nodiscard]] std::optional<QString> artifactFileFormat(const QString &kind);
// The six renditions a download may ask for.
[[nodiscard]] bool isArtifactDownloadFormat(const QString &format);
// "excel" → "xlsx", "poster" → "png", anything else unchanged.
[[nodiscard]] QString artifactFileExtension(const QString &format);

[[nodiscard]] QString artifactKindLabel(const QString &kind);
[[nodiscard]] QString artifactStatusLabel(const QString &status);
// The local date of an ISO date-time as yyyy-MM-dd; else the first 10 characters.
[[nodiscard]] QString formatShortDate(const QString &text);

} // namespace corvana

#include "app/agent/assets/artifact_page_items.h"
