#pragma once

#include "app/core/json.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <stdexcept>
#include <optional>
#include <vector>

namespace corvana {

// A text → text map that keeps the order keys were first set in (the backend's
// objects and the wizard's edits are ordered; the preview columns follow it).
class OrderedTextMap
{
public:
    [[nodiscard]] bool isEmpty() const { return m_keys.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return m_keys.size(); }
    [[nodiscard]] bool contains(const QString &key) const { return m_values.contains(key); }
    [[nodiscard]] std::optional<QString> value(const QString &key) const;
    [[nodiscard]] const QStringList &keys() const { return m_keys; }
    // A key already present keeps its place.
    void set(const QString &key, const QString &value);
    void remove(const QString &key);
    void clear();
    [[nodiscard]] Json toJson() const;
    bool operator==(const OrderedTextMap &other) const = default;

private:
    QStringList m_keys;
    QHash<QString, QString> m_values;
};

// One column of the analysis ("column_mappings").
struct ColumnMapping
{
    QString headerRaw;
    QString headerClean;
    std::optional<QString> mappedApiKey;
    double confidence = 0;
    QString importAction = QStringLiteral("skip");
    bool requiresManualConfirm = false;
    QStringList sampleValues; // the first three
};

// A row that resembles one existing client; a row number repeats per candidate.
struct SuspectedDuplicate
{
    qint64 rowNumber = 0;
    std::optional<QString> incomingName;
    std::optional<QString> incomingPhone;
    std::optional<QString> incomingCity;
    QString existingId;
    std::optional<QString> existingName;
    std::optional<QString> existingPhone;
    std::optional<QString> existingCity;
    QString reason;
    double similarity = 0;
};

struct MappingSummary
{
    qint64 mappedCount = 0;
    qint64 unmappedCount = 0;
    qint64 previewOnlyCount = 0;
    qint64 lowConfidenceCount = 0;
    bool requiredFieldsSatisfied = false;
};

struct DetectedPreset
{
    QString presetId;
    QString displayName;
    double score = 0;
};

struct NormalizeIssue
{
    qint64 row = 0;
    QString field;
};

struct NormalizeReport
{
    QList<NormalizeIssue> issues;
};

// One entry of the CRM export preset list.
struct ImportPreset
{
    QString presetId;
    QString displayName;
};

// A custom field offered as a mapping target ("custom_" + key).
struct ImportCustomField
{
    QString key;
    QString label;
    bool operator==(const ImportCustomField &other) const = default;
};

// The analysis / preview answer. Lists and objects the answer left out are
// none, so the wizard can tell "absent" from "empty".
struct ImportPreview
{
    std::vector<Json> previewData;
    qint64 total = 0;
    std::optional<qint64> validCount;
    qint64 duplicateCount = 0;
    qint64 errorCount = 0;
    QStringList errors;
    std::optional<QStringList> previewColumns;
    std::optional<std::vector<SuspectedDuplicate>> suspectedDuplicates;
    std::optional<QStringList> headers;
    std::optional<OrderedTextMap> fieldMapping;
    std::optional<OrderedTextMap> mappingSources;
    std::optional<DetectedPreset> detectedPreset;
    std::optional<NormalizeReport> normalizeReport;
    std::optional<std::vector<ColumnMapping>> columnMappings;
    std::optional<MappingSummary> mappingSummary;
    std::optional<QString> sheetSummary;
    std::vector<ImportCustomField> customFields;
};

// outcomeUnknown: an ImportOutcomeUnknown, below.
enum class ImportFailureKind { entitlementRejected, insufficientCredits, quotaExceeded, outcomeUnknown, other };

// The import was answered with success but with no result to read: the
// server may have imported the rows, so a retry can import them twice.
class ImportOutcomeUnknown : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
inline const QString kImportOutcomeUnknownText =
    QStringLiteral("服务器已收到导入请求，但没有返回可读的结果，数据可能已经导入");

// The chosen file could not be sent: gone, unreadable or grown past the limit
// since it was chosen. Its text is the user's reason, in Chinese.
class ImportFileUnreadable : public std::runtime_error
{
public:
    explicit ImportFileUnreadable(const QString &reason);
    [[nodiscard]] QString reason() const;
};
// The reason of an ImportFileUnreadable, none for any other failure.
[[nodiscard]] std::optional<QString> importFileFailureText(std::exception_ptr error);

// "ImportFailureKind." + the value's name.
[[nodiscard]] QString importFailureKindName(ImportFailureKind kind);

// --- parsers: one JSON object each, the defaults of the record ---
[[nodiscard]] ColumnMapping parseColumnMapping(const Json &object);
[[nodiscard]] SuspectedDuplicate parseSuspectedDuplicate(const Json &object);
[[nodiscard]] MappingSummary parseMappingSummary(const Json &object);
[[nodiscard]] DetectedPreset parseDetectedPreset(const Json &object);
[[nodiscard]] NormalizeReport parseNormalizeReport(const Json &object);
[[nodiscard]] ImportPreset parseImportPreset(const Json &object);
// The whole answer. A top-level value of the wrong kind (a list where an
// object belongs, a total that is no integer) throws FormatError; a bad element
// of one of its lists is skipped with one warning line.
[[nodiscard]] ImportPreview parseImportPreview(const Json &body);

// --- the wizard's state turned into request parameters ---

// Drops " *", then any remaining "*", then trims: the one header cleaning of
// the mapping, the submitted mapping and the confirmed-header set.
[[nodiscard]] QString cleanImportHeader(const QString &header);
[[nodiscard]] OrderedTextMap buildSubmitMapping(const QStringList &headers, const OrderedTextMap &fieldMapping);
void alignMappingToRawHeaders(const QStringList &headers, OrderedTextMap &fieldMapping);
[[nodiscard]] OrderedTextMap ruleMapHeaders(const QStringList &headers);
[[nodiscard]] QStringList previewColumnsFromMapping(const OrderedTextMap &fieldMapping,
                                                    const std::vector<ImportCustomField> &customFields);
[[nodiscard]] std::optional<QString> matchFieldsParam(const QString &matchKey);
// Rulings in the order rows first got one.
struct RowRuling
{
    qint64 row = 0;
    QString ruling;
};
[[nodiscard]] std::optional<Json> buildSuspectedRulings(const QList<RowRuling> &rulings,
                                                        const QHash<qint64, QString> &mergeTargets,
                                                        const std::vector<SuspectedDuplicate> &duplicates);

// --- failures ---
[[nodiscard]] ImportFailureKind classifyImportFailure(std::exception_ptr error);
[[nodiscard]] QString serverDetailText(std::exception_ptr error, const QString &fallback);
[[nodiscard]] std::optional<Json> insufficientCreditsDetail(std::exception_ptr error);
[[nodiscard]] QString creditsShortMessage(std::exception_ptr error);
[[nodiscard]] QString importErrorText(std::exception_ptr error);

// --- labels ---

// The eleven standard targets in list order, with the labels of the preview
// ("公司名称" without the required mark).
struct ImportStandardField
{
    const char16_t *key;
    const char16_t *label;
};
[[nodiscard]] const QList<ImportStandardField> &importStandardFields();
[[nodiscard]] bool isKnownImportTarget(const std::optional<QString> &key,
                                       const std::vector<ImportCustomField> &customFields);
[[nodiscard]] QString importColumnLabel(const QString &key, const std::vector<ImportCustomField> &customFields);
// Column keys of rows when the preview named none: standard keys first.
[[nodiscard]] QStringList derivePreviewColumns(const std::vector<Json> &rows);
// A preview cell: "—" for a missing or blank value.
[[nodiscard]] QString previewCellText(const Json &row, const QString &key);
[[nodiscard]] QString duplicateReasonLabel(const SuspectedDuplicate &entry);
// "1.5 KB": bytes ÷ 1024 with one decimal.
[[nodiscard]] QString importFileSizeText(qint64 bytes);
// The local time as "2024-03-05 09:07"; "-" for none or an empty text; a text
// that is no date unchanged.
[[nodiscard]] QString formatImportTime(const std::optional<QString> &value);

inline constexpr qint64 kImportMaxBytes = 5 * 1024 * 1024;
inline constexpr int kImportMaxMegabytes = 5;

} // namespace corvana
