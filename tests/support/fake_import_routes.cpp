/*
 * Serves the client-import endpoints of a fake backend and turns recorded upload requests back
 * into fields a test can check. A POST to importPath goes through readUpload, and the preview
 * value in its query then picks which of two handlers answers. The uploads function runs the same
 * parser over the requests the backend has recorded, so handlers and later assertions see the same
 * fields. The remaining routes answer with a given reply or, for the history, with what a callback
 * makes of the paging values.
 */
#include "tests/support/fake_import_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace corvana::test::import_routes {

namespace {

// Returns the boundary without the leading dashes used in the body, or an empty array when the
// header names none. The 9 is the length of "boundary=".
QByteArray boundaryOf(const RecordedRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray b = type.mid(at + 9);
    // With the quoted value "ab" the closing quote is at index 3, so mid(1, 2) yields ab. An
    // unquoted value runs to the end of the header and so has to be its last parameter.
    if (b.startsWith('"'))
        b = b.mid(1, b.indexOf('"', 1) - 1);
    return b;
}

// Building the body through QJsonDocument escapes quotes and backslashes in the detail.
QByteArray detailBody(const QString &detail)
{
    QJsonObject o{{QStringLiteral("detail"), detail}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

QString rollbackPath(const QString &id)
{
    return importPath + QLatin1Char('/') + id + QStringLiteral("/rollback");
}

QStringList Upload::queryKeys() const
{
    QStringList keys;
    for (const auto &[k, v] : query)
        keys.append(k);
    return keys;
}

// The first match wins when a key is repeated; queryKeys() still lists the duplicates. An absent
// key gives a null string.
QString Upload::value(const QString &key) const
{
    for (const auto &[k, v] : query)
        if (k == key)
            return v;
    return {};
}

// Checks the keys and not the values, so a key sent with an empty value counts as present.
bool Upload::has(const QString &key) const
{
    return queryKeys().contains(key);
}

Upload readUpload(const RecordedRequest &request)
{
    Upload upload;
    const auto items = QUrlQuery(request.url).queryItems(QUrl::FullyDecoded);
    for (const auto &[k, v] : items)
        upload.query.append({k, v});
    const QByteArray boundary = "--" + boundaryOf(request);
    // A size of 2 is the bare "--" prefix, meaning no boundary was found. The upload then carries
    // its query and zero part counts.
    if (boundary.size() <= 2)
        return upload;
    qsizetype at = request.body.indexOf(boundary);
    while (at >= 0) {
        const qsizetype start = at + boundary.size();
        // The closing boundary is followed by "--", so no part starts here.
        if (request.body.mid(start, 2) == "--")
            break;
        const qsizetype next = request.body.indexOf(boundary, start);
        if (next < 0)
            break;
        // With a 3-byte boundary at 0 and the next one at 50, start is 3 and the part takes 43
        // bytes from 5, ending before the CRLF at 48.
        const QByteArray part = request.body.mid(start + 2, next - start - 4); // CRLF after the boundary and before the next
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        const QByteArray head = part.left(headEnd);
        const QByteArray content = part.mid(headEnd + 4);
        static const QRegularExpression fileName(QStringLiteral("filename=\"([^\"]*)\""));
        const auto match = fileName.match(QString::fromUtf8(head));
        // A part needs both the field name and a filename to count as the file. If several
        // qualify, the last one's name and content stay, and fileParts shows how many there were.
        if (head.contains("name=\"file\"") && match.hasMatch()) {
            ++upload.fileParts;
            upload.fileName = match.captured(1);
            upload.content = content;
        } else {
            ++upload.otherParts;
        }
        at = next;
    }
    return upload;
}

QList<Upload> uploads(const FakeBackend &backend)
{
    QList<Upload> out;
    for (const RecordedRequest &r : backend.requestsTo(importPath))
        if (r.method == "POST")
            out.append(readUpload(r));
    return out;
}

// The two credits cases have fixed bodies and ignore the detail; the other four wrap it.
FakeReply refusal(Refusal kind, const QString &detail)
{
    switch (kind) {
    case Refusal::creditsShort:
        return FakeReply::json(
            R"({"detail":{"error":"insufficient_credits","required":12,"remaining":3.5,"message":"积分不足"}})", 402);
    case Refusal::creditsShortNoNumbers:
        return FakeReply::json(R"({"detail":{"error":"insufficient_credits","remaining":3.5}})", 402);
    case Refusal::quota: return FakeReply::json(detailBody(detail), 402);
    case Refusal::blocked: return FakeReply::json(detailBody(detail), 403);
    case Refusal::badRequest: return FakeReply::json(detailBody(detail), 400);
    case Refusal::serverError: return FakeReply::json(detailBody(detail), 500);
    }
    return FakeReply::json("{}", 500);
}

// The query is parsed for each request before the choice is made; a missing preview key goes to
// the result handler.
void routeImport(FakeBackend &backend, UploadHandler preview, UploadHandler result)
{
    backend.route("POST", importPath, [preview, result](const RecordedRequest &request) {
        const Upload upload = readUpload(request);
        return upload.isPreview() ? preview(upload) : result(upload);
    });
}

void routeImport(FakeBackend &backend, FakeReply preview, FakeReply result)
{
    routeImport(
        backend, [preview](const Upload &) { return preview; }, [result](const Upload &) { return result; });
}

void routePresets(FakeBackend &backend, FakeReply reply)
{
    backend.route("GET", presetsPath, std::move(reply));
}

void routeTemplate(FakeBackend &backend, FakeReply reply)
{
    backend.route("GET", templatePath, std::move(reply));
}

void routeHistory(FakeBackend &backend, std::function<FakeReply(int, int)> pages)
{
    // A missing or non-numeric paging value reaches the callback as 0, because toInt() returns 0
    // on failure.
    backend.route("GET", historyPath, [pages](const RecordedRequest &request) {
        return pages(request.query(QStringLiteral("page")).toInt(), request.query(QStringLiteral("page_size")).toInt());
    });
}

void routeRollback(FakeBackend &backend, const QString &id, FakeReply reply)
{
    backend.route("POST", rollbackPath(id), std::move(reply));
}

// Numbers the batches from first: first 21 and count 20 give b21 to b40. The total is written as
// given, so it can exceed the count to stand for further pages.
QByteArray historyJson(int first, int count, qint64 total, bool canRollback)
{
    QJsonArray items;
    for (int i = first; i < first + count; ++i) {
        items.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("b%1").arg(i)},
                                 {QStringLiteral("file_name"), QStringLiteral("import-%1.csv").arg(i)},
                                 {QStringLiteral("status"), QStringLiteral("success")},
                                 {QStringLiteral("created_count"), 3},
                                 {QStringLiteral("updated_count"), 1},
                                 {QStringLiteral("skipped_count"), 0},
                                 {QStringLiteral("created_at"), QStringLiteral("2024-03-05T09:07:00")},
                                 {QStringLiteral("can_rollback"), canRollback}});
    }
    QJsonObject o{{QStringLiteral("items"), items}, {QStringLiteral("total"), total}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace corvana::test::import_routes
