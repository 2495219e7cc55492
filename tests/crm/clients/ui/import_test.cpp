/*
 * Checks the client import in two layers. The ImportRecordsTest cases call the mapping, parsing
 * and text functions directly on small hand-written values, with no server involved. Most
 * ImportRequestsTest cases set up a SyncFixture, register canned replies on its backend, run a
 * task through the shared ApiClient and then inspect what the backend recorded or what landed on
 * disk. Routes therefore have to be registered before a task runs, and uploads read after it.
 * Functions ending in _data supply table rows, and Qt Test runs the function of the same name once
 * per row.
 */
#include "clients_ui_test.h"

#include "app/core/api_client.h"
#include "app/core/http/http_types.h"
#include "app/crm/clients/import/import_api.h"
#include "app/crm/clients/import/import_records.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_import_routes.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Test table columns are stored through Qt's metatype system, so the row types used by
// rulings_data need a declaration here.
Q_DECLARE_METATYPE(QList<corvana::RowRuling>)
using ImportMergeTargets = QHash<qint64, QString>;
// The alias is needed because the macro takes one argument: the comma inside QHash<qint64,
// QString> would split it into two.
Q_DECLARE_METATYPE(ImportMergeTargets)

namespace corvana::test {

namespace {

// Packs a status and body into the exception_ptr form that the failure functions take, without
// having to throw. The kind stays at its default for the table rows, so they differ only in status
// and body.
std::exception_ptr httpFailure(int status, const Json &body, HttpErrorKind kind = HttpErrorKind::badResponse)
{
    HttpResponse response;
    response.status = status;
    response.data = body;
    return std::make_exception_ptr(HttpError(kind, HttpRequest{}, QStringLiteral("failed"), response));
}

// The QFile closes when it goes out of scope, so the content is flushed before a caller uploads
// the path. The directory must outlive each use of that path, because QTemporaryDir deletes its
// content when destroyed.
QString writeCsv(const QTemporaryDir &dir, const QString &name, const QByteArray &content = "公司名称,电话\n甲,1\n")
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

// ---------------------------------------------------------------- pure functions

void ImportRecordsTest::headerCleaning_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("clean");
    QTest::newRow("blank star") << QStringLiteral("公司名称 *") << QStringLiteral("公司名称");
    QTest::newRow("bare star") << QStringLiteral("公司名称*") << QStringLiteral("公司名称");
    // The mapping step used to keep the blank: "不导入" on "电话 " left it imported.
    QTest::newRow("trailing blank") << QStringLiteral("电话 ") << QStringLiteral("电话");
    // Blanks sit both outside the star and between the star and the text, so trimming once before
    // removing the star would not be enough.
    QTest::newRow("star and blanks") << QStringLiteral(" 联系人 * ") << QStringLiteral("联系人");
}

void ImportRecordsTest::headerCleaning()
{
    QFETCH(QString, header);
    QFETCH(QString, clean);
    QCOMPARE(cleanImportHeader(header), clean);
}

void ImportRecordsTest::ruleMapping()
{
    const QStringList headers{QStringLiteral("公司名称 *"), QStringLiteral("公司名称*"), QStringLiteral("电话"),
                              QStringLiteral("联系电话"), QStringLiteral("城市 "), QStringLiteral("微信")};
    // The result is keyed by the header exactly as given, not by its cleaned form: "城市 " is found
    // with its trailing blank. Two headers may share a target, as 电话 and 联系电话 both give phone, and
    // a header with no rule gets no entry at all.
    const OrderedTextMap m = ruleMapHeaders(headers);
    QCOMPARE(m.value(QStringLiteral("公司名称 *")), QStringLiteral("name"));
    // The rule mapping removes only " *".
    QVERIFY(!m.contains(QStringLiteral("公司名称*")));
    QCOMPARE(m.value(QStringLiteral("电话")), QStringLiteral("phone"));
    QCOMPARE(m.value(QStringLiteral("联系电话")), QStringLiteral("phone"));
    QCOMPARE(m.value(QStringLiteral("城市 ")), QStringLiteral("city"));
    QVERIFY(!m.contains(QStringLiteral("微信")));
}

void ImportRecordsTest::submitMappingSendsBothForms()
{
    OrderedTextMap mapping;
    mapping.set(QStringLiteral("公司名称*"), QStringLiteral("name"));
    mapping.set(QStringLiteral("电话"), QStringLiteral("phone"));
    mapping.set(QStringLiteral("旧列"), QStringLiteral("notes"));
    const QStringList headers{QStringLiteral("公司名称*"), QStringLiteral("电话 "), QStringLiteral("  ")};
    // The result follows the file's headers, not the mapping. Each header contributes its raw form
    // and then its cleaned form where the two differ. "电话 " finds its target through the cleaned
    // key 电话, the blank header adds nothing, and 旧列 is dropped because the file has no such
    // column.
    const OrderedTextMap sent = buildSubmitMapping(headers, mapping);
    QCOMPARE(sent.keys(), (QStringList{QStringLiteral("公司名称*"), QStringLiteral("公司名称"), QStringLiteral("电话 "),
                                       QStringLiteral("电话")}));
    QCOMPARE(sent.value(QStringLiteral("电话 ")), QStringLiteral("phone"));
    QVERIFY(!sent.contains(QStringLiteral("旧列")));

    OrderedTextMap keyedClean;
    keyedClean.set(QStringLiteral("联系人"), QStringLiteral("contact_name"));
    // Works in place: a target stored under the cleaned name becomes reachable under the raw
    // header, so later lookups by raw header find it.
    alignMappingToRawHeaders({QStringLiteral("联系人 *")}, keyedClean);
    QCOMPARE(keyedClean.value(QStringLiteral("联系人 *")), QStringLiteral("contact_name"));
}

void ImportRecordsTest::rulings_data()
{
    QTest::addColumn<QList<RowRuling>>("rulings");
    QTest::addColumn<ImportMergeTargets>("targets");
    QTest::addColumn<QByteArray>("expected"); // empty: not sent
    const QHash<qint64, QString> none;
    QTest::newRow("all create") << QList<RowRuling>{{3, QStringLiteral("create")}, {4, QStringLiteral("create")}} << none
                                << QByteArray();
    // Row 9 matches none of the candidates, which all belong to row 3. With no target either,
    // there is no existing id to name, so no ruling is produced.
    QTest::newRow("merge without target or candidate")
        << QList<RowRuling>{{9, QStringLiteral("merge")}} << none << QByteArray();
    // The first candidate for row 3 carries no id and is passed over, so "first" means the first
    // one with an id, c1.
    QTest::newRow("skip takes the first candidate")
        << QList<RowRuling>{{3, QStringLiteral("skip")}} << none
        << QByteArray(R"([{"row_number":3,"existing_id":"c1","action":"skip"}])");
    // An explicit target wins over candidate order: c2 is sent although c1 comes earlier. The
    // create ruling for row 4 is left out, since only skip and merge are reported.
    QTest::newRow("merge takes its target")
        << QList<RowRuling>{{4, QStringLiteral("create")}, {3, QStringLiteral("merge")}}
        << QHash<qint64, QString>{{3, QStringLiteral("c2")}}
        << QByteArray(R"([{"row_number":3,"existing_id":"c2","action":"merge"}])");
}

void ImportRecordsTest::rulings()
{
    QFETCH(QList<RowRuling>, rulings);
    QFETCH(ImportMergeTargets, targets);
    QFETCH(QByteArray, expected);
    // This candidate keeps its existingId unset and stands first in the list on purpose, so that
    // picking by position alone would give the wrong result.
    SuspectedDuplicate a;
    a.rowNumber = 3;
    SuspectedDuplicate b;
    b.rowNumber = 3;
    b.existingId = QStringLiteral("c1");
    SuspectedDuplicate c;
    c.rowNumber = 3;
    c.existingId = QStringLiteral("c2");
    const std::optional<Json> built = buildSuspectedRulings(rulings, targets, {a, b, c});
    // Nothing to send must come back as an empty optional, not as an empty JSON array. Otherwise
    // the serialized bytes are compared, so the key order row_number, existing_id, action is part
    // of the check.
    if (expected.isEmpty())
        QVERIFY(!built);
    else
        QCOMPARE(json::dumpBytes(*built), expected);
}

void ImportRecordsTest::failureTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("credits");
    QTest::addColumn<QString>("importText");
    // Both amounts are needed for the detailed credits text. The whole number 12 prints without
    // decimals while 3.5 keeps its fraction. The detail is an object here, so the general import
    // text falls back to its fixed sentence.
    QTest::newRow("402 credits") << 402
                                 << QByteArray(R"({"detail":{"error":"insufficient_credits","required":12,"remaining":3.5}})")
                                 << QStringLiteral("ImportFailureKind.insufficientCredits")
                                 << QStringLiteral("本次至少需要 12 积分，当前剩余 3.5 积分")
                                 << QStringLiteral("导入失败，请稍后重试");
    // Without the required amount the credits text falls back to the short form, even though
    // remaining is known. The kind still depends only on the error code.
    QTest::newRow("402 without required")
        << 402 << QByteArray(R"({"detail":{"error":"insufficient_credits","remaining":3.5}})")
        << QStringLiteral("ImportFailureKind.insufficientCredits") << QStringLiteral("当前积分余额不足")
        << QStringLiteral("导入失败，请稍后重试");
    // Same status as the credits rows but with a plain string as detail: that difference alone
    // turns the kind into quotaExceeded, and the server's sentence is shown.
    QTest::newRow("402 quota") << 402 << QByteArray(R"({"detail":"超出本月配额"})")
                               << QStringLiteral("ImportFailureKind.quotaExceeded") << QStringLiteral("当前积分余额不足")
                               << QStringLiteral("超出本月配额");
    QTest::newRow("403") << 403 << QByteArray(R"({"detail":"未开通"})") << QStringLiteral("ImportFailureKind.entitlementRejected")
                         << QStringLiteral("当前积分余额不足") << QStringLiteral("未开通");
    QTest::newRow("400 trimmed") << 400 << QByteArray(R"({"detail":"  表头缺失  "})") << QStringLiteral("ImportFailureKind.other")
                                 << QStringLiteral("当前积分余额不足") << QStringLiteral("表头缺失");
    QTest::newRow("400 blank") << 400 << QByteArray(R"({"detail":"   "})") << QStringLiteral("ImportFailureKind.other")
                               << QStringLiteral("当前积分余额不足") << QStringLiteral("导入失败，请稍后重试");
    QTest::newRow("400 object detail") << 400 << QByteArray(R"({"detail":{"x":1}})") << QStringLiteral("ImportFailureKind.other")
                                       << QStringLiteral("当前积分余额不足") << QStringLiteral("导入失败，请稍后重试");
    // The same body as the trimmed 400 row. For a 500 the server's text is not shown to the user,
    // so the status decides before the detail is looked at.
    QTest::newRow("500 with text") << 500 << QByteArray(R"({"detail":"  表头缺失  "})") << QStringLiteral("ImportFailureKind.other")
                                   << QStringLiteral("当前积分余额不足") << QStringLiteral("导入失败，请稍后重试");
}

void ImportRecordsTest::failureTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, credits);
    QFETCH(QString, importText);
    // The parse result is dereferenced directly, so the body in each table row must be valid JSON.
    const std::exception_ptr error = httpFailure(status, *json::parse(body));
    QCOMPARE(importFailureKindName(classifyImportFailure(error)), kind);
    QCOMPARE(creditsShortMessage(error), credits);
    QCOMPARE(importErrorText(error), importText);
}

void ImportRecordsTest::previewReadsAndSkipsBadElements()
{
    // Each list holds one usable object and one element of the wrong kind (7, "bad", null). The
    // usable ones also carry fields of the wrong type, so element skipping and field fallbacks are
    // checked together.
    const Json body = *json::parse(QByteArray(R"({
        "total": 25,
        "preview_data": [{"name": "甲"}, 7],
        "column_mappings": [{"header_raw": "电话", "confidence": "0.9", "sample_values": [1,2,3,4,5],
                             "requires_manual_confirm": "true"}, "bad"],
        "suspected_duplicates": [{"row_number": 12.7, "incoming": {"name": "甲"}, "existing": {"id": 5}}, null],
        "normalize_report": {"errors": []},
        "sheet_context": {"sheet_summary": "客户表"}
    })"));
    const ImportPreview p = parseImportPreview(body);
    QCOMPARE(p.total, 25);
    // A missing count stays unset rather than becoming 0, so callers can tell "not reported" from
    // "no valid rows".
    QCOMPARE(p.validCount, std::nullopt);
    QCOMPARE(p.previewData.size(), std::size_t(1));
    QCOMPARE(p.columnMappings->size(), std::size_t(1));
    const ColumnMapping &m = p.columnMappings->front();
    // Text is not converted to a number: "0.9" falls back to 0.0. The string "true" is likewise
    // not taken as true below.
    QCOMPARE(m.confidence, 0.0);
    // Five samples arrive and the first three are kept, with numbers turned into text.
    QCOMPARE(m.sampleValues, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QVERIFY(!m.requiresManualConfirm);
    // The body gives no import action for this column, so skip is the fallback.
    QCOMPARE(m.importAction, QStringLiteral("skip"));
    QCOMPARE(p.suspectedDuplicates->size(), std::size_t(1));
    // A fractional row number is cut, not rounded: 12.7 gives 12, where rounding would give 13.
    QCOMPARE(p.suspectedDuplicates->front().rowNumber, 12);
    // The id is taken from the nested existing object, and the number 5 becomes text.
    QCOMPARE(p.suspectedDuplicates->front().existingId, QStringLiteral("5"));
    // A report whose error list is empty counts as no report.
    QVERIFY(!p.normalizeReport);
    QCOMPARE(p.sheetSummary, QStringLiteral("客户表"));
}

void ImportRecordsTest::wrongTopLevelKindFails()
{
    // Bad elements inside lists are tolerated, but a top-level field or a whole body of the wrong
    // kind must throw. The four bodies cover a number given as text, a list given as an object, an
    // object given as a list, and an array as the root.
    for (const QByteArray &body : {QByteArray(R"({"total": "25"})"), QByteArray(R"({"headers": {}})"),
                                   QByteArray(R"({"field_mapping": []})"), QByteArray("[]")}) {
        bool failed = false;
        try {
            (void)parseImportPreview(*json::parse(body));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY2(failed, body.constData());
    }
}

void ImportRecordsTest::columnsAndLabels()
{
    const std::vector<Json> rows{*json::parse(QByteArray(R"({"city":"沪","name":"甲","custom_k1":"x","x":1})"))};
    // Known fields come in a fixed order, so name precedes city although the row lists city first.
    // Custom fields and unknown keys follow.
    QCOMPARE(derivePreviewColumns(rows), (QStringList{QStringLiteral("name"), QStringLiteral("city"),
                                                      QStringLiteral("custom_k1"), QStringLiteral("x")}));
    const std::vector<ImportCustomField> defs{{QStringLiteral("k1"), QStringLiteral("行业细分")}};
    QCOMPARE(importColumnLabel(QStringLiteral("custom_k1"), defs), QStringLiteral("行业细分"));
    // A custom key without a matching definition is shown as it is, so the column still gets a
    // heading.
    QCOMPARE(importColumnLabel(QStringLiteral("custom_k2"), defs), QStringLiteral("custom_k2"));
    QCOMPARE(importColumnLabel(QStringLiteral("phone"), defs), QStringLiteral("电话"));
    QVERIFY(!isKnownImportTarget(QStringLiteral("tags"), defs));
    QVERIFY(isKnownImportTarget(QStringLiteral("custom_k1"), defs));
    OrderedTextMap mapping;
    mapping.set(QStringLiteral("a"), QStringLiteral("zz"));
    mapping.set(QStringLiteral("b"), QStringLiteral("custom_k1"));
    mapping.set(QStringLiteral("c"), QStringLiteral("tags"));
    mapping.set(QStringLiteral("d"), QStringLiteral("name"));
    mapping.set(QStringLiteral("e"), QStringLiteral("name"));
    // Order comes from the kind of target, not from the mapping: zz is mapped first yet ends up
    // last. The two columns mapped to name yield one preview column. tags is listed here although
    // isKnownImportTarget rejects it above.
    QCOMPARE(previewColumnsFromMapping(mapping, defs),
             (QStringList{QStringLiteral("name"), QStringLiteral("tags"), QStringLiteral("custom_k1"), QStringLiteral("zz")}));
    QCOMPARE(previewCellText(rows.front(), QStringLiteral("missing")), QStringLiteral("—"));
    // A cell holding only blanks shows the same dash as a missing key.
    QCOMPARE(previewCellText(*json::parse(QByteArray(R"({"a":"   "})")), QStringLiteral("a")), QStringLiteral("—"));
}

void ImportRecordsTest::smallTexts()
{
    QCOMPARE(importFileSizeText(1536), QStringLiteral("1.5 KB"));
    // Sizes are divided by 1024 and given one decimal: 100 / 1024 is about 0.098, which shows as
    // 0.1.
    QCOMPARE(importFileSizeText(100), QStringLiteral("0.1 KB"));
    QCOMPARE(formatImportTime(std::nullopt), QStringLiteral("-"));
    // An optional holding an empty string is a different input from an unset optional, and both
    // must give the dash.
    QCOMPARE(formatImportTime(QString()), QStringLiteral("-"));
    QCOMPARE(formatImportTime(QStringLiteral("2024-03-05T09:07:00")), QStringLiteral("2024-03-05 09:07"));
    // Text that is not a date is passed through unchanged instead of being hidden.
    QCOMPARE(formatImportTime(QStringLiteral("昨天")), QStringLiteral("昨天"));
    // Matching on the name alone yields no parameter, which is why the "name" row of
    // matchKeyAndQueryOrder expects match_fields to be absent.
    QCOMPARE(matchFieldsParam(QStringLiteral("name_norm")), std::nullopt);
    SuspectedDuplicate d;
    d.reason = QStringLiteral("same_phone");
    QCOMPARE(duplicateReasonLabel(d), QStringLiteral("电话相同"));
    d.reason.clear();
    // With no reason given, the label falls back to similar names.
    QCOMPARE(duplicateReasonLabel(d), QStringLiteral("名称相似"));
}

// ---------------------------------------------------------------- requests

void ImportRequestsTest::matchKeyAndQueryOrder_data()
{
    QTest::addColumn<QString>("matchKey");
    QTest::addColumn<QString>("sent"); // empty: left out
    QTest::newRow("name") << QStringLiteral("name_norm") << QString();
    QTest::newRow("name and phone") << QStringLiteral("name_norm,phone") << QStringLiteral(R"(["name_norm","phone"])");
    QTest::newRow("phone") << QStringLiteral("phone") << QStringLiteral(R"(["phone"])");
}

void ImportRequestsTest::matchKeyAndQueryOrder()
{
    QFETCH(QString, matchKey);
    QFETCH(QString, sent);
    SyncFixture fx;
    QTemporaryDir dir;
    import_routes::routeImport(fx.backend(), FakeReply::json(R"({"total":1})"), FakeReply::json(R"({"success":true})"));
    // One request with all its fields filled serves both calls, so any difference between the two
    // recorded queries comes from the preview and import paths themselves.
    ImportRequest r;
    r.deviceId = QStringLiteral("dev-9");
    r.filePath = writeCsv(dir, QStringLiteral("a.csv"));
    r.matchFields = matchFieldsParam(matchKey);
    r.presetId = QStringLiteral("none");
    OrderedTextMap mapping;
    mapping.set(QStringLiteral("公司名称"), QStringLiteral("name"));
    r.fieldMapping = mapping;
    r.mode = QStringLiteral("create_and_update");
    r.duplicateHandling = QStringLiteral("merge");
    r.suspectedRulings = *json::parse(QByteArray(R"([{"row_number":2,"existing_id":"c","action":"skip"}])"));
    (void)runTaskValue(previewImport(ApiClient::instance(), r));
    (void)runTaskValue(runImport(ApiClient::instance(), r));
    // Uploads are recorded in call order: index 0 is the preview and index 1 the import.
    const auto ups = import_routes::uploads(fx.backend());
    QCOMPARE(ups.size(), 2);
    // The key lists are compared in order, not as sets. The preview must leave out mode,
    // duplicate_handling and suspected_rulings even though the request carries them.
    QStringList previewKeys{QStringLiteral("device_id"), QStringLiteral("enable_ai"), QStringLiteral("preview"),
                            QStringLiteral("field_mapping"), QStringLiteral("preset_id")};
    QStringList importKeys{QStringLiteral("device_id"), QStringLiteral("enable_ai"), QStringLiteral("preview"),
                           QStringLiteral("mode"), QStringLiteral("duplicate_handling"), QStringLiteral("field_mapping"),
                           QStringLiteral("preset_id")};
    if (!sent.isEmpty()) {
        previewKeys.append(QStringLiteral("match_fields"));
        importKeys.append(QStringLiteral("match_fields"));
    }
    // Has to be appended after the optional match_fields, because the rulings come last in the
    // query.
    importKeys.append(QStringLiteral("suspected_rulings"));
    QCOMPARE(ups.at(0).queryKeys(), previewKeys);
    QCOMPARE(ups.at(1).queryKeys(), importKeys);
    QCOMPARE(ups.at(0).value(QStringLiteral("device_id")), QStringLiteral("dev-9"));
    QCOMPARE(ups.at(0).value(QStringLiteral("preview")), QStringLiteral("true"));
    QCOMPARE(ups.at(1).value(QStringLiteral("preview")), QStringLiteral("false"));
    QCOMPARE(ups.at(0).value(QStringLiteral("match_fields")), sent);
    QCOMPARE(ups.at(0).value(QStringLiteral("field_mapping")), QStringLiteral(R"({"公司名称":"name"})"));
    // The CSV is the only multipart part. The other parameters travel in the query, so a field
    // moved into the form body would show up as an extra part.
    QCOMPARE(ups.at(1).fileParts, 1);
    QCOMPARE(ups.at(1).otherParts, 0);
}

void ImportRequestsTest::fileNameFromPickerOrPath()
{
    SyncFixture fx;
    QTemporaryDir dir;
    import_routes::routeImport(fx.backend(), FakeReply::json(R"({})"), FakeReply::json(R"({})"));
    ImportRequest r;
    r.filePath = writeCsv(dir, QStringLiteral("客户.csv"), "x,y\n");
    r.fileName = QStringLiteral("picked.csv");
    (void)runTaskValue(previewImport(ApiClient::instance(), r));
    // With no picked name, the upload takes the last component of the path. The non-ASCII name
    // must arrive unchanged.
    r.fileName = QString();
    (void)runTaskValue(previewImport(ApiClient::instance(), r));
    const auto ups = import_routes::uploads(fx.backend());
    QCOMPARE(ups.at(0).fileName, QStringLiteral("picked.csv"));
    QCOMPARE(ups.at(1).fileName, QStringLiteral("客户.csv"));
    QCOMPARE(ups.at(1).content, QByteArray("x,y\n"));
}

// Needs no backend, since importHttpRequest only builds the request and nothing is sent. The
// 180-second limit depends on enableAi and holds for both values of the second argument.
void ImportRequestsTest::aiRequestsWaitLonger()
{
    QTemporaryDir dir;
    ImportRequest r;
    r.filePath = writeCsv(dir, QStringLiteral("a.csv"));
    QCOMPARE(importHttpRequest(r, true).receiveTimeout, std::chrono::milliseconds(0));
    r.enableAi = true;
    QCOMPARE(importHttpRequest(r, true).receiveTimeout, std::chrono::milliseconds(std::chrono::seconds(180)));
    QCOMPARE(importHttpRequest(r, false).receiveTimeout, std::chrono::milliseconds(std::chrono::seconds(180)));
    // A file over 5 MB never goes into memory.
    QFile big(dir.filePath(QStringLiteral("big.csv")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing that much data from memory. One byte over
    // the limit is the smallest size that must be refused.
    QVERIFY(big.resize(kImportMaxBytes + 1));
    big.close();
    r.filePath = big.fileName();
    // The refusal comes while the request is being built, before any upload could start.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, (void)importHttpRequest(r, true));
}

void ImportRequestsTest::everyRulingIsSent()
{
    SyncFixture fx;
    QTemporaryDir dir;
    import_routes::routeImport(fx.backend(), FakeReply::json(R"({})"), FakeReply::json(R"({"success":true})"));
    QList<RowRuling> rulings;
    std::vector<SuspectedDuplicate> dups;
    // Builds 250 rows with two candidates each, 500 in total. Odd rows are skipped and even rows
    // merged, 125 of each.
    for (int row = 1; row <= 250; ++row) {
        for (int k = 0; k < 2; ++k) {
            SuspectedDuplicate d;
            d.rowNumber = row;
            d.existingId = QStringLiteral("c%1-%2").arg(row).arg(k);
            dups.push_back(d);
        }
        rulings.append(RowRuling{row, row % 2 ? QStringLiteral("skip") : QStringLiteral("merge")});
    }
    ImportRequest r;
    r.filePath = writeCsv(dir, QStringLiteral("a.csv"));
    // No merge targets are given, so the 125 merge rows have to fall back to a candidate. If they
    // did not, they would be left out and the final count would fall short of 250.
    r.suspectedRulings = buildSuspectedRulings(rulings, {}, dups);
    (void)runTaskValue(runImport(ApiClient::instance(), r));
    const auto ups = import_routes::uploads(fx.backend());
    QCOMPARE(ups.size(), 1);
    const std::optional<Json> sent = json::parse(ups.at(0).value(QStringLiteral("suspected_rulings")));
    QVERIFY(sent && sent->is_array());
    // One ruling per row, not one per candidate: 250 and not 500. The count would also reveal a
    // cap or truncation on the way to the query.
    QCOMPARE(sent->size(), std::size_t(250));
}

void ImportRequestsTest::presetsSkipBadEntries()
{
    SyncFixture fx;
    import_routes::routePresets(fx.backend(),
                                FakeReply::json(R"({"presets":[{"preset_id":"fx","display_name":"纷享销客"},3,{"preset_id":"sf"}]})"));
    const auto presets = runTaskValue(listImportPresets(ApiClient::instance(), QStringLiteral("dev-1")));
    // The bare number 3 is dropped, while the entry without a display name is kept with an empty
    // one.
    QCOMPARE(presets.size(), std::size_t(2));
    QCOMPARE(presets.at(0).displayName, QStringLiteral("纷享销客"));
    QCOMPARE(presets.at(1).displayName, QString());
    QCOMPARE(fx.backend().requestsTo(import_routes::presetsPath).at(0).query(QStringLiteral("device_id")),
             QStringLiteral("dev-1"));
}

void ImportRequestsTest::templateNeverOverwrites()
{
    SyncFixture fx;
    FakeReply reply;
    reply.body = "PK-template";
    reply.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    import_routes::routeTemplate(fx.backend(), reply);
    // The expected names hold only if the documents folder has no template file when the test
    // starts; otherwise this first download would already get a numbered name.
    const QString first = runTaskValue(downloadImportTemplate(ApiClient::instance()));
    const QString second = runTaskValue(downloadImportTemplate(ApiClient::instance()));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(first, folder + QStringLiteral("/customer_import_template.xlsx"));
    // The first download may already be filled in: the second takes a free name.
    QCOMPARE(second, folder + QStringLiteral("/customer_import_template (1).xlsx"));
    // Reads the second file back to check that the reply's bytes are stored unchanged under the
    // numbered name as well.
    QFile file(second);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("PK-template"));
}

void ImportRequestsTest::failedTemplateLeavesNoFile()
{
    SyncFixture fx;
    import_routes::routeTemplate(fx.backend(), FakeReply::json(R"({"detail":"boom"})", 500));
    bool failed = false;
    try {
        (void)runTaskValue(downloadImportTemplate(ApiClient::instance()));
    } catch (const HttpError &) {
        // The flag is checked after the try block, so a download that ends without an HttpError
        // fails the test as well.
        failed = true;
    }
    QVERIFY(failed);
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The wildcard also covers numbered names and leftovers that add a suffix to the template's
    // name. It relies on no earlier template being in the folder.
    QVERIFY(folder.entryList({QStringLiteral("customer_import_template*")}, QDir::Files).isEmpty());
}

} // namespace corvana::test
