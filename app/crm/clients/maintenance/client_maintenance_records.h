#pragma once

#include "app/core/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

class JsonReader;

// One deleted client in the server's recycle bin. The counts are what moved
// into the bin with it; a count the server leaves out is 0.
struct RecycleBinEntry
{
    QString id;
    QString name;
    std::optional<QString> deletedAt{};
    std::optional<QString> expiresAt{};
    qint64 contactCount = 0;
    qint64 followupCount = 0;
    qint64 contractCount = 0;
    qint64 projectCount = 0;
    qint64 screenshotCount = 0;

    // Throws JsonReadError without a text "id" or with a value of another type.
    [[nodiscard]] static RecycleBinEntry fromReader(const JsonReader &reader);
};

// One page of the bin; `total` counts every entry the server holds.
struct RecycleBinListing
{
    std::vector<RecycleBinEntry> items{};
    qint64 total = 0;

    // An unreadable entry is skipped with one warning; a missing list is empty.
    [[nodiscard]] static RecycleBinListing fromReader(const JsonReader &reader);
};

// A field the merge fills on the kept client because it is empty there.
struct MergeFieldDiff
{
    std::optional<QString> field{};
    QString label;
    std::optional<QString> sourceValue{};
    std::optional<QString> targetValue{};

    [[nodiscard]] static MergeFieldDiff fromReader(const JsonReader &reader);
};

// What a merge of source into target would move, as the server previews it.
// Any present key of another type than expected fails the whole reading.
struct ClientMergePreview
{
    QString sourceId;
    QString targetId;
    std::vector<MergeFieldDiff> fieldsToFill{};
    QStringList tagsUnion{};
    bool defaultProjectFill = false;
    QMap<QString, qint64> relationCounts{};

    [[nodiscard]] static ClientMergePreview fromReader(const JsonReader &reader);
};

struct ClientMergeResult
{
    bool success = false;
    QString message;
    std::optional<QString> targetId{};
    std::optional<qint64> movedFollowups{};
    std::optional<qint64> movedContracts{};

    [[nodiscard]] static ClientMergeResult fromReader(const JsonReader &reader);
};

} // namespace corvana
