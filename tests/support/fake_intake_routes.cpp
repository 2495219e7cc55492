/*
 * Reads recorded multipart uploads back into their parts and registers canned answers for the
 * pending-item and parse routes of a fake backend. A test registers its routes first, lets the
 * client send its requests, then hands a recorded request to readMultipart() and picks a field
 * with formPart(). The JSON builders register nothing themselves: their output reaches a client
 * once it is wrapped in a FakeReply and given to a route function.
 */
#include "tests/support/fake_intake_routes.h"

#include <QRegularExpression>

namespace corvana::test {

QList<FormPart> readMultipart(const RecordedRequest &request)
{
    QList<FormPart> parts;
    const QByteArray type = request.header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return parts;
    const QByteArray delimiter = "--" + type.mid(at + 9);
    const QByteArray &body = request.body;
    // Each pass of the loop starts with pos on a delimiter. With boundary "b" the delimiter is
    // "--b", so in a body that begins with it pos goes from 0 to 3, and past the CRLF to 5, the
    // first header byte.
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd);
        // A part without a blank line after its headers, or without a delimiter behind its data,
        // ends the loop; the parts read before it are still returned.
        if (headerEnd < 0 || next < 0)
            break;
        FormPart part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QString text = QString::fromUtf8(line.trimmed());
            if (text.startsWith(QStringLiteral("Content-Disposition"), Qt::CaseInsensitive)) {
                // The \b keeps this from matching inside filename=, where the n follows another
                // word character. Without it, a filename placed before name would be taken for the
                // field name.
                static const QRegularExpression name(QStringLiteral("\\bname=\"([^\"]*)\""));
                static const QRegularExpression file(QStringLiteral("filename=\"([^\"]*)\""));
                part.name = name.match(text).captured(1);
                // fileName stays unset when the parameter is absent, while filename="" sets it to
                // an empty string, so the two cases can be told apart.
                if (const auto m = file.match(text); m.hasMatch())
                    part.fileName = m.captured(1);
            } else if (text.startsWith(QStringLiteral("Content-Type"), Qt::CaseInsensitive)) {
                part.contentType = text.section(QLatin1Char(':'), 1).trimmed().toUtf8();
            }
        }
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Skips only the CRLF, which puts pos back on the delimiter.
        pos = next + 2;
    }
    return parts;
}

// When several parts share the name, the first one wins.
std::optional<FormPart> formPart(const QList<FormPart> &parts, const QString &name)
{
    for (const auto &part : parts)
        if (part.name == name)
            return part;
    return std::nullopt;
}

namespace intake_routes {

Json pendingJson(const QString &id, const QString &createdAt, const QString &status)
{
    return Json{{"id", json::toStd(id)},
                {"screenshot_id", json::toStd(QStringLiteral("s-") + id)},
                {"status", json::toStd(status)},
                {"created_at", json::toStd(createdAt)}};
}

void routePendingWindow(FakeBackend &backend, int total)
{
    backend.route("GET", QStringLiteral("/api/v1/pending"), [total](const RecordedRequest &r) {
        const int skip = r.query(QStringLiteral("skip")).toInt();
        const QString limitText = r.query(QStringLiteral("limit"));
        // With total 5, skip=3 and limit=10 the end is min(5, 13) = 5, which gives p3 and p4. A
        // skip at or past total gives an empty array, as does limit=0.
        const int end = limitText.isEmpty() ? total : std::min(total, skip + limitText.toInt());
        Json items = Json::array();
        for (int i = skip; i < end; ++i)
            items.push_back(pendingJson(QStringLiteral("p%1").arg(i)));
        return FakeReply::json(json::dumpBytes(items));
    });
}

void routePendingItem(FakeBackend &backend, const QString &id, FakeReply reply)
{
    backend.route("GET", QStringLiteral("/api/v1/pending/") + id, std::move(reply));
}

void routePendingCount(FakeBackend &backend, int count)
{
    backend.route("GET", QStringLiteral("/api/v1/pending/count"),
                  FakeReply::json(json::dumpBytes(Json{{"count", count}})));
}

void routeParse(FakeBackend &backend, FakeReply reply)
{
    backend.route("POST", parsePath, std::move(reply));
}

void routeBatch(FakeBackend &backend, FakeReply reply)
{
    backend.route("POST", QStringLiteral("/api/v1/pending/batch"), std::move(reply));
}

void routeSummarize(FakeBackend &backend, FakeReply reply)
{
    backend.route("POST", QStringLiteral("/api/v1/pending/summarize"), std::move(reply));
}

QByteArray summaryAnswer(const QStringList &pendingIds, const QString &company, const QString &summary)
{
    return json::dumpBytes(Json{{"pending_ids", json::fromStringList(pendingIds)},
                                {"company", json::toStd(company)},
                                {"customer", "张三"},
                                {"needs", Json::array({"报价"})},
                                {"summary", json::toStd(summary)}});
}

QByteArray parseSuccess(const QString &pendingId, const Json &data, const QString &screenshotId)
{
    return json::dumpBytes(Json{{"success", true},
                                {"pending_id", json::toStd(pendingId)},
                                {"screenshot_id", json::toStd(screenshotId)},
                                {"message", "ok"},
                                {"data", data}});
}

} // namespace intake_routes
} // namespace corvana::test
