/*
 * Turns the server's import preview answer into typed structs, builds the mapping and duplicate
 * rulings that go back with a request, and turns failures and values into display text. Parsing
 * starts at parseImportPreview, which is strict about the kind of each top-level value and then
 * hands nested objects to lenient parsers that fall back to defaults. Header mappings travel as
 * OrderedTextMap, from the parser or from ruleMapHeaders through alignMappingToRawHeaders and
 * buildSubmitMapping. The failure functions take a std::exception_ptr and rethrow it locally to
 * learn its type, so they can be called outside a catch block.
 */
#include "app/crm/clients/import/import_records.h"

#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/http/http_types.h"
#include "app/core/logger.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace corvana {

namespace {

const QString kImportRecordsTag = QStringLiteral("ClientImport");

// A value that is not an object counts as absent for each key, so the helpers below can be given
// any Json without a prior kind check.
bool isAbsent(const Json &object, const char *key)
{
    return !object.is_object() || !object.contains(key) || object.at(key).is_null();
}

std::optional<QString> optionalTextForm(const Json &object, const char *key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return json::textOf(object.at(key));
}

// The fallback replaces only an absent or null value. Text that is present but comes out empty is
// kept as it is.
QString textFormOr(const Json &object, const char *key, const QString &fallback = {})
{
    return optionalTextForm(object, key).value_or(fallback);
}

double numberOrZero(const Json &object, const char *key)
{
    if (isAbsent(object, key) || !object.at(key).is_number())
        return 0;
    return object.at(key).get<double>();
}

// Drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3. Absent values and values that are
// not numbers give 0.
qint64 truncatedOrZero(const Json &object, const char *key)
{
    if (isAbsent(object, key) || !object.at(key).is_number())
        return 0;
    const Json &v = object.at(key);
    // Integers are read directly, because a detour through double would lose digits above 2^53.
    if (v.is_number_integer())
        return v.get<qint64>();
    return qint64(std::trunc(v.get<double>()));
}

// Only a JSON boolean true counts; the number 1 and the string "true" both give false.
bool isJsonTrue(const Json &object, const char *key)
{
    return !isAbsent(object, key) && object.at(key).is_boolean() && object.at(key).get<bool>();
}

// Being noreturn, it lets integerAt end on this call without a return value.
[[noreturn]] void previewTypeError(const char *key, const char *expected)
{
    throw FormatError(std::string("import preview: \"") + key + "\" is not " + expected);
}

// Top-level values: absent or null → none; another kind than listed fails the answer.
const Json *listAt(const Json &body, const char *key)
{
    if (isAbsent(body, key))
        return nullptr;
    if (!body.at(key).is_array())
        previewTypeError(key, "a list");
    // The pointer refers into body, so it is usable only while body lives and is not changed.
    return &body.at(key);
}

const Json *objectAt(const Json &body, const char *key)
{
    if (isAbsent(body, key))
        return nullptr;
    if (!body.at(key).is_object())
        previewTypeError(key, "an object");
    return &body.at(key);
}

// Stricter than truncatedOrZero: 3 and 3.0 both give 3, while 3.5 or "3" throws FormatError.
// Absent or null gives nullopt, so the caller decides on the default.
std::optional<qint64> integerAt(const Json &body, const char *key)
{
    if (isAbsent(body, key))
        return std::nullopt;
    const Json &v = body.at(key);
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>())
        return qint64(v.get<double>());
    previewTypeError(key, "an integer");
}

QStringList textList(const Json &list)
{
    QStringList out;
    for (const Json &item : list)
        out.append(json::textOf(item));
    return out;
}

// Null entries are dropped, so a header the server mapped to null looks the same as a header it
// did not mention.
OrderedTextMap textMap(const Json &object)
{
    OrderedTextMap out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().is_null())
            continue;
        out.set(json::toQString(it.key()), json::textOf(it.value()));
    }
    return out;
}

// D18: an element that is no object is left out with one line, the rest of the list stays.
template<typename Parse>
auto objectElements(const Json &list, const char *key, Parse parse)
{
    // The call inside decltype is never run; list only stands in for a Json argument, so that the
    // element type follows from what parse returns.
    std::vector<decltype(parse(list))> out;
    int index = 0;
    for (const Json &item : list) {
        if (item.is_object())
            out.push_back(parse(item));
        else
            Logger::warning(QStringLiteral("导入预览元素无法读取，已跳过: ") + QString::fromLatin1(key)
                                + QStringLiteral("[") + QString::number(index) + QStringLiteral("]"),
                            kImportRecordsTag);
        // Counts skipped elements too, so the logged index is the position in the server's list
        // and not in the result.
        ++index;
    }
    return out;
}

// Gives a copy of the HttpError, or nullopt for a null pointer or any other exception. The null
// check must come first, since std::rethrow_exception requires a non-null pointer.
std::optional<HttpError> httpErrorOf(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &http) {
        return http;
    } catch (...) {
        return std::nullopt;
    }
}

QString numberText(double value)
{
    // Whole values print without a decimal point or exponent: 12.0 gives "12" and 2.5 gives "2.5".
    // The 1e15 bound keeps the cast well inside the qint64 range and within the whole numbers a
    // double holds exactly.
    if (std::trunc(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The order of this list is the column order that previewColumnsFromMapping produces. It has
// "tags" as well, which importStandardFields does not.
const QStringList &standardKeysWithTags()
{
    static const QStringList keys{
        QStringLiteral("name"),  QStringLiteral("contact_name"), QStringLiteral("phone"),   QStringLiteral("level"),
        QStringLiteral("industry"), QStringLiteral("city"),     QStringLiteral("address"), QStringLiteral("website"),
        QStringLiteral("size"),  QStringLiteral("main_business"), QStringLiteral("notes"), QStringLiteral("tags")};
    return keys;
}

// The rule mapping's own cleaning: only " *" goes, so "公司名称*" stays unmatched.
QString ruleHeaderText(const QString &header)
{
    QString text = header;
    text.remove(QStringLiteral(" *"));
    return text.trimmed();
}

} // namespace

// ---------------------------------------------------------------- OrderedTextMap

std::optional<QString> OrderedTextMap::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

// Overwriting an existing key keeps its original position; only a new key goes to the end. m_keys
// and m_values must hold the same keys, which is why each change goes through both.
void OrderedTextMap::set(const QString &key, const QString &value)
{
    if (!m_values.contains(key))
        m_keys.append(key);
    m_values.insert(key, value);
}

void OrderedTextMap::remove(const QString &key)
{
    if (m_values.remove(key))
        m_keys.removeOne(key);
}

void OrderedTextMap::clear()
{
    m_keys.clear();
    m_values.clear();
}

Json OrderedTextMap::toJson() const
{
    Json out = Json::object();
    for (const QString &key : m_keys)
        out[json::toStd(key)] = json::toStd(m_values.value(key));
    return out;
}

// ---------------------------------------------------------------- parsers

QString importFailureKindName(ImportFailureKind kind)
{
    // There is no default case, so a compiler can warn about an enumerator that is not handled.
    // The kind `other`, and any value outside the enum, ends at the final return.
    switch (kind) {
    case ImportFailureKind::entitlementRejected: return QStringLiteral("ImportFailureKind.entitlementRejected");
    case ImportFailureKind::insufficientCredits: return QStringLiteral("ImportFailureKind.insufficientCredits");
    case ImportFailureKind::quotaExceeded: return QStringLiteral("ImportFailureKind.quotaExceeded");
    case ImportFailureKind::outcomeUnknown: return QStringLiteral("ImportFailureKind.outcomeUnknown");
    case ImportFailureKind::other: break;
    }
    return QStringLiteral("ImportFailureKind.other");
}

ColumnMapping parseColumnMapping(const Json &o)
{
    ColumnMapping m;
    m.headerRaw = textFormOr(o, "header_raw");
    m.headerClean = textFormOr(o, "header_clean");
    m.mappedApiKey = optionalTextForm(o, "mapped_api_key");
    m.confidence = numberOrZero(o, "confidence");
    // A column without an import action is treated as one to skip.
    m.importAction = textFormOr(o, "import_action", QStringLiteral("skip"));
    m.requiresManualConfirm = isJsonTrue(o, "requires_manual_confirm");
    if (!isAbsent(o, "sample_values") && o.at("sample_values").is_array()) {
        for (const Json &v : o.at("sample_values")) {
            // At most the first three sample values are kept.
            if (m.sampleValues.size() == 3)
                break;
            m.sampleValues.append(json::textOf(v));
        }
    }
    return m;
}

// If "incoming" or "existing" is missing or not an object, its fields keep their defaults and the
// entry still counts. An entry left with an empty existingId is passed over when
// buildSuspectedRulings looks for a candidate.
SuspectedDuplicate parseSuspectedDuplicate(const Json &o)
{
    SuspectedDuplicate d;
    d.rowNumber = truncatedOrZero(o, "row_number");
    if (!isAbsent(o, "incoming") && o.at("incoming").is_object()) {
        const Json &in = o.at("incoming");
        d.incomingName = optionalTextForm(in, "name");
        d.incomingPhone = optionalTextForm(in, "phone");
        d.incomingCity = optionalTextForm(in, "city");
    }
    if (!isAbsent(o, "existing") && o.at("existing").is_object()) {
        const Json &ex = o.at("existing");
        d.existingId = textFormOr(ex, "id");
        d.existingName = optionalTextForm(ex, "name");
        d.existingPhone = optionalTextForm(ex, "phone");
        d.existingCity = optionalTextForm(ex, "city");
    }
    d.reason = textFormOr(o, "reason");
    d.similarity = numberOrZero(o, "similarity");
    return d;
}

MappingSummary parseMappingSummary(const Json &o)
{
    MappingSummary s;
    s.mappedCount = truncatedOrZero(o, "mapped_count");
    s.unmappedCount = truncatedOrZero(o, "unmapped_count");
    s.previewOnlyCount = truncatedOrZero(o, "preview_only_count");
    s.lowConfidenceCount = truncatedOrZero(o, "low_confidence_count");
    s.requiredFieldsSatisfied = isJsonTrue(o, "required_fields_satisfied");
    return s;
}

DetectedPreset parseDetectedPreset(const Json &o)
{
    DetectedPreset p;
    p.presetId = textFormOr(o, "preset_id");
    p.displayName = textFormOr(o, "display_name");
    p.score = numberOrZero(o, "score");
    return p;
}

// A missing or wrongly typed "errors" gives an empty report instead of an exception, and elements
// that are not objects are passed over without a log line.
NormalizeReport parseNormalizeReport(const Json &o)
{
    NormalizeReport r;
    if (isAbsent(o, "errors") || !o.at("errors").is_array())
        return r;
    for (const Json &e : o.at("errors")) {
        if (!e.is_object())
            continue;
        r.issues.append(NormalizeIssue{truncatedOrZero(e, "row"), textFormOr(e, "field")});
    }
    return r;
}

ImportPreset parseImportPreset(const Json &o)
{
    return ImportPreset{textFormOr(o, "preset_id"), textFormOr(o, "display_name")};
}

// Throws FormatError if the answer is not an object or a top-level value read here has the wrong
// kind, so the caller gets either a full preview or none. Bad elements inside a list do not fail
// the answer.
ImportPreview parseImportPreview(const Json &body)
{
    if (!body.is_object())
        throw FormatError("import preview: the answer is not an object");
    ImportPreview p;
    // The lambda returns each row unchanged; objectElements is used here for its filter, so
    // previewData holds JSON objects only.
    if (const Json *rows = listAt(body, "preview_data"))
        p.previewData = objectElements(*rows, "preview_data", [](const Json &row) { return row; });
    p.total = integerAt(body, "total").value_or(0);
    // Stays optional, unlike the neighbouring counts, so that a count the server did not send can
    // be told from a real 0.
    p.validCount = integerAt(body, "valid_count");
    p.duplicateCount = integerAt(body, "duplicate_count").value_or(0);
    p.errorCount = integerAt(body, "error_count").value_or(0);
    if (const Json *errors = listAt(body, "errors"))
        p.errors = textList(*errors);
    if (const Json *columns = listAt(body, "preview_columns"))
        p.previewColumns = textList(*columns);
    if (const Json *dups = listAt(body, "suspected_duplicates"))
        p.suspectedDuplicates = objectElements(*dups, "suspected_duplicates", parseSuspectedDuplicate);
    if (const Json *headers = listAt(body, "headers"))
        p.headers = textList(*headers);
    if (const Json *mapping = objectAt(body, "field_mapping"))
        p.fieldMapping = textMap(*mapping);
    if (const Json *sources = objectAt(body, "mapping_sources"))
        p.mappingSources = textMap(*sources);
    if (const Json *preset = objectAt(body, "detected_preset"))
        p.detectedPreset = parseDetectedPreset(*preset);
    if (const Json *report = objectAt(body, "normalize_report")) {
        NormalizeReport r = parseNormalizeReport(*report);
        // A report without issues is left unset, so a set normalizeReport has at least one issue.
        if (!r.issues.isEmpty())
            p.normalizeReport = std::move(r);
    }
    if (const Json *columns = listAt(body, "column_mappings"))
        p.columnMappings = objectElements(*columns, "column_mappings", parseColumnMapping);
    if (const Json *summary = objectAt(body, "mapping_summary"))
        p.mappingSummary = parseMappingSummary(*summary);
    if (const Json *sheet = objectAt(body, "sheet_context"))
        p.sheetSummary = optionalTextForm(*sheet, "sheet_summary");
    if (const Json *fields = listAt(body, "custom_fields")) {
        for (const Json &f : *fields) {
            if (f.is_object())
                p.customFields.push_back(ImportCustomField{textFormOr(f, "id"), textFormOr(f, "field_name")});
        }
    }
    return p;
}

// ---------------------------------------------------------------- request parameters

QString cleanImportHeader(const QString &header)
{
    QString text = header;
    text.remove(QStringLiteral(" *"));
    text.remove(QLatin1Char('*'));
    return text.trimmed();
}

// Writes each mapped header under its raw form and, where that differs, under its cleaned form
// too. "电话 *" mapped to phone gives both "电话 *" and "电话" with the target phone.
OrderedTextMap buildSubmitMapping(const QStringList &headers, const OrderedTextMap &fieldMapping)
{
    OrderedTextMap out;
    for (const QString &h : headers) {
        if (h.trimmed().isEmpty())
            continue;
        const QString clean = cleanImportHeader(h);
        std::optional<QString> target = fieldMapping.value(h);
        // The cleaned form is tried only when the raw header has no entry at all. A raw entry with
        // an empty target counts as found, so that column is left out even if the cleaned form has
        // a target.
        if (!target)
            target = fieldMapping.value(clean);
        if (!target || target->isEmpty())
            continue;
        out.set(h, *target);
        if (clean != h)
            out.set(clean, *target);
    }
    return out;
}

// Changes the map in place, giving each raw header its own entry when only the cleaned form has
// one. With the header "电话 *" and the entry "电话" → phone, "电话 *" → phone is added and the old
// entry stays. A second run changes nothing.
void alignMappingToRawHeaders(const QStringList &headers, OrderedTextMap &fieldMapping)
{
    for (const QString &h : headers) {
        std::optional<QString> target = fieldMapping.value(h);
        if (!target)
            target = fieldMapping.value(cleanImportHeader(h));
        if (target && !target->isEmpty())
            fieldMapping.set(h, *target);
    }
}

// Maps headers by a fixed table, without server data. The cleaned text must equal a listed name in
// full: "联系电话 *" gives phone, but "客户电话" matches nothing. Results are keyed by the raw header, and
// headers without a match get no entry.
OrderedTextMap ruleMapHeaders(const QStringList &headers)
{
    static const QList<std::pair<QStringList, QString>> rules{
        {{QStringLiteral("公司名称"), QStringLiteral("公司名"), QStringLiteral("名称")}, QStringLiteral("name")},
        {{QStringLiteral("联系人")}, QStringLiteral("contact_name")},
        {{QStringLiteral("电话"), QStringLiteral("联系电话")}, QStringLiteral("phone")},
        {{QStringLiteral("客户等级"), QStringLiteral("等级")}, QStringLiteral("level")},
        {{QStringLiteral("行业")}, QStringLiteral("industry")},
        {{QStringLiteral("城市")}, QStringLiteral("city")},
        {{QStringLiteral("地址")}, QStringLiteral("address")},
        {{QStringLiteral("官网")}, QStringLiteral("website")},
        {{QStringLiteral("规模")}, QStringLiteral("size")},
        {{QStringLiteral("主营业务")}, QStringLiteral("main_business")},
        {{QStringLiteral("备注")}, QStringLiteral("notes")},
    };
    OrderedTextMap out;
    for (const QString &h : headers) {
        const QString text = ruleHeaderText(h);
        for (const auto &[names, key] : rules) {
            if (names.contains(text)) {
                out.set(h, key);
                break;
            }
        }
    }
    return out;
}

// Orders the distinct mapping targets in three passes: standard keys, then custom fields in the
// order of customFields, then whatever is left in mapping order. Targets city, custom_7, other,
// name become name, city, custom_7, other if a custom field has the key "7".
QStringList previewColumnsFromMapping(const OrderedTextMap &fieldMapping,
                                      const std::vector<ImportCustomField> &customFields)
{
    QStringList targets;
    for (const QString &key : fieldMapping.keys()) {
        const QString v = fieldMapping.value(key).value_or(QString());
        if (!v.isEmpty() && !targets.contains(v))
            targets.append(v);
    }
    QStringList out;
    for (const QString &k : standardKeysWithTags())
        if (targets.contains(k))
            out.append(k);
    for (const ImportCustomField &f : customFields) {
        const QString k = QStringLiteral("custom_") + f.key;
        if (targets.contains(k) && !out.contains(k))
            out.append(k);
    }
    // Keeps targets that neither list knows, such as a custom field missing from customFields, so
    // that no mapped column disappears from the preview.
    for (const QString &k : targets)
        if (!out.contains(k))
            out.append(k);
    return out;
}

// Gives the match fields as JSON array text: "phone,,city" becomes an array of "phone" and "city".
// The key "name_norm", and a key with nothing between its commas, give nullopt, meaning no
// parameter.
std::optional<QString> matchFieldsParam(const QString &matchKey)
{
    if (matchKey == u"name_norm")
        return std::nullopt;
    const QStringList parts = matchKey.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    return json::dump(json::fromStringList(parts));
}

std::optional<Json> buildSuspectedRulings(const QList<RowRuling> &rulings, const QHash<qint64, QString> &mergeTargets,
                                          const std::vector<SuspectedDuplicate> &duplicates)
{
    // The first listed duplicate of the row that has an existing id wins, so the order of the
    // duplicates list decides the default.
    auto firstCandidate = [&duplicates](qint64 row) {
        for (const SuspectedDuplicate &d : duplicates)
            if (d.rowNumber == row && !d.existingId.isEmpty())
                return d.existingId;
        return QString();
    };
    Json out = Json::array();
    for (const RowRuling &r : rulings) {
        // "create" rulings are not sent, so a list made only of them ends as nullopt.
        if (r.ruling == u"create")
            continue;
        QString id;
        // A chosen merge target takes precedence over the first candidate. Any other ruling
        // ignores mergeTargets, even if the row still has an entry there.
        if (r.ruling == u"merge" && mergeTargets.contains(r.row))
            id = mergeTargets.value(r.row);
        else
            id = firstCandidate(r.row);
        // A ruling without an existing record to point at is dropped. This includes a merge whose
        // chosen target is empty, as that does not fall back to the first candidate.
        if (id.isEmpty())
            continue;
        out.push_back(Json{{"row_number", r.row}, {"existing_id", json::toStd(id)}, {"action", json::toStd(r.ruling)}});
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// ---------------------------------------------------------------- failures

ImportFileUnreadable::ImportFileUnreadable(const QString &reason) : std::runtime_error(reason.toStdString()) {}

// what() holds the UTF-8 bytes written by the constructor, so Chinese text comes back unchanged.
QString ImportFileUnreadable::reason() const
{
    return QString::fromStdString(what());
}

// Gives text only for ImportFileUnreadable; a null pointer or another exception gives nullopt, and
// the caller has to word the failure in another way.
std::optional<QString> importFileFailureText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ImportFileUnreadable &e) {
        return e.reason();
    } catch (...) {
    }
    return std::nullopt;
}

// Requires an HTTP error with a response whose "detail" is an object with "error" equal to
// "insufficient_credits". The status is not checked here; classifyImportFailure does that. The
// detail is returned by value, so it outlives the local HttpError copy.
std::optional<Json> insufficientCreditsDetail(std::exception_ptr error)
{
    const std::optional<HttpError> http = httpErrorOf(error);
    if (!http || !http->response())
        return std::nullopt;
    const Json &body = http->response()->data;
    if (!body.is_object() || !body.contains("detail") || !body.at("detail").is_object())
        return std::nullopt;
    const Json &detail = body.at("detail");
    if (json::stringAt(detail, "error") != QStringLiteral("insufficient_credits"))
        return std::nullopt;
    return detail;
}

// Only an exception that is not an HttpError can be classified as outcomeUnknown. A null pointer
// gives other.
ImportFailureKind classifyImportFailure(std::exception_ptr error)
{
    const std::optional<HttpError> http = httpErrorOf(error);
    if (!http) {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const ImportOutcomeUnknown &) {
            return ImportFailureKind::outcomeUnknown;
        } catch (...) {
        }
        return ImportFailureKind::other;
    }
    const std::optional<int> status = http->status();
    // The status is optional, and an empty optional equals no number, so an HTTP error without a
    // status falls through to other.
    if (status == 403)
        return ImportFailureKind::entitlementRejected;
    // Status 402 covers two cases, and only the body tells them apart: with the
    // insufficient_credits detail it is a lack of credits, otherwise a used-up quota.
    if (status == 402)
        return insufficientCreditsDetail(error) ? ImportFailureKind::insufficientCredits
                                                : ImportFailureKind::quotaExceeded;
    return ImportFailureKind::other;
}

QString serverDetailText(std::exception_ptr error, const QString &fallback)
{
    const std::optional<HttpError> http = httpErrorOf(error);
    if (!http || !http->response())
        return fallback;
    const int status = http->response()->status;
    // Only 4xx answers may supply text for the user; a 500 gives the fallback whatever its body
    // says.
    if (status < 400 || status > 499)
        return fallback;
    const Json &body = http->response()->data;
    // A body that is not an object is taken as the detail itself, so a plain JSON string also
    // works. A missing, structured or blank detail ends at the fallback.
    const Json detail = body.is_object() ? body.value("detail", Json()) : body;
    if (detail.is_string()) {
        const QString text = json::toQString(detail.get<std::string>()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

QString creditsShortMessage(std::exception_ptr error)
{
    const std::optional<Json> d = insufficientCreditsDetail(error);
    // Both numbers must be present, otherwise the general sentence is used. With required 12.0 and
    // remaining 3.5 the text reads "本次至少需要 12 积分，当前剩余 3.5 积分".
    if (d && d->contains("required") && d->at("required").is_number() && d->contains("remaining")
        && d->at("remaining").is_number()) {
        return QStringLiteral("本次至少需要 ") + numberText(d->at("required").get<double>())
            + QStringLiteral(" 积分，当前剩余 ") + numberText(d->at("remaining").get<double>())
            + QStringLiteral(" 积分");
    }
    return QStringLiteral("当前积分余额不足");
}

QString importErrorText(std::exception_ptr error)
{
    const std::optional<HttpError> http = httpErrorOf(error);
    if (!http) {
        // Checked before the exception's own message is read, so an unknown outcome shows its
        // fixed text instead of what().
        if (classifyImportFailure(error) == ImportFailureKind::outcomeUnknown)
            return kImportOutcomeUnknownText;
        QString text;
        try {
            // With a null pointer nothing is thrown and the result is an empty string.
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = describeException(error);
        }
        return text.remove(QStringLiteral("Exception: "));
    }
    // Timeouts and connection errors get their own wording first. The remaining kinds use the
    // server's 4xx text, or the general sentence if there is none.
    switch (http->kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout: return QStringLiteral("网络连接超时，请检查网络后重试");
    case HttpErrorKind::connectionError: return QStringLiteral("无法连接服务器，请确认网络正常");
    default: break;
    }
    return serverDetailText(error, QStringLiteral("导入失败，请稍后重试"));
}

// ---------------------------------------------------------------- labels

const QList<ImportStandardField> &importStandardFields()
{
    // The order here is also the order in which derivePreviewColumns lists the standard columns.
    static const QList<ImportStandardField> fields{
        {u"name", u"公司名称"},      {u"contact_name", u"联系人"}, {u"phone", u"电话"},     {u"level", u"客户等级"},
        {u"industry", u"行业"},      {u"city", u"城市"},           {u"address", u"地址"},   {u"website", u"官网"},
        {u"size", u"规模"},          {u"main_business", u"主营业务"}, {u"notes", u"备注"},
    };
    return fields;
}

// Null and empty targets are unknown. "tags" is not in the standard table, so it is reported as
// unknown too.
bool isKnownImportTarget(const std::optional<QString> &key, const std::vector<ImportCustomField> &customFields)
{
    if (!key || key->isEmpty())
        return false;
    for (const ImportStandardField &f : importStandardFields())
        if (*key == QStringView(f.key))
            return true;
    if (key->startsWith(QStringLiteral("custom_"))) {
        // 7 is the length of "custom_", so "custom_12" is looked up as the field key "12".
        const QString k = key->mid(7);
        for (const ImportCustomField &f : customFields)
            if (f.key == k)
                return true;
    }
    return false;
}

// Falls back to the key itself when a custom field has an empty label or the key is in neither
// list, so a column with a non-empty key always has a heading.
QString importColumnLabel(const QString &key, const std::vector<ImportCustomField> &customFields)
{
    if (key.startsWith(QStringLiteral("custom_"))) {
        const QString k = key.mid(7);
        for (const ImportCustomField &f : customFields)
            if (f.key == k)
                return f.label.isEmpty() ? key : f.label;
    }
    for (const ImportStandardField &f : importStandardFields())
        if (key == QStringView(f.key))
            return QString::fromUtf16(f.label);
    return key;
}

// Derives the columns from the rows themselves: standard fields first in table order, then other
// keys in the order they were first seen.
QStringList derivePreviewColumns(const std::vector<Json> &rows)
{
    QStringList seen;
    // Only the first 10 rows are looked at, so a key that first occurs in row 11 gets no column.
    const std::size_t n = std::min<std::size_t>(rows.size(), 10);
    for (std::size_t i = 0; i < n; ++i) {
        if (!rows[i].is_object())
            continue;
        for (auto it = rows[i].begin(); it != rows[i].end(); ++it) {
            const QString k = json::toQString(it.key());
            if (!seen.contains(k))
                seen.append(k);
        }
    }
    QStringList out;
    for (const ImportStandardField &f : importStandardFields()) {
        const QString k = QString::fromUtf16(f.key);
        if (seen.contains(k))
            out.append(k);
    }
    for (const QString &k : seen)
        if (!out.contains(k))
            out.append(k);
    return out;
}

// Absent, null and blank values all show a dash, so an empty cell remains visible.
QString previewCellText(const Json &row, const QString &key)
{
    const std::string k = json::toStd(key);
    if (!row.is_object() || !row.contains(k) || row.at(k).is_null())
        return QStringLiteral("—");
    const QString text = json::textOf(row.at(k)).trimmed();
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// Every reason other than "same_phone", including an empty one, is shown as a similar name.
QString duplicateReasonLabel(const SuspectedDuplicate &entry)
{
    return entry.reason == u"same_phone" ? QStringLiteral("电话相同") : QStringLiteral("名称相似");
}

// The unit stays KB at any size: 1536 bytes give "1.5 KB" and 5242880 bytes give "5120.0 KB".
QString importFileSizeText(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString formatImportTime(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return QStringLiteral("-");
    const std::optional<DateTime> parsed = tryParseDateTime(*value);
    // Text that cannot be parsed is shown as received instead of being hidden behind a dash.
    if (!parsed)
        return *value;
    // Converted to local time before the parts are read, since the day, month or year can change
    // with the time zone.
    const DateTime t = parsed->toLocal();
    return QString::number(t.year()) + QLatin1Char('-') + twoDigits(t.month()) + QLatin1Char('-') + twoDigits(t.day())
        + QLatin1Char(' ') + twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute());
}

} // namespace corvana
