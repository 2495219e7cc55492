/*
 * Builds WordprocessingML markup as text and packs it into a .docx archive in memory. Runs come in
 * two flavours over the same properties and escaping: the report one keeps a text in a single
 * element, the quotation one turns line ends into breaks. For a report, ReportBody walks the JSON
 * sections, counts their text against a cap and gathers the markup in one string, which packDocx
 * then stores beside two fixed package parts. Bad input and zip failures throw DocxError; the
 * asynchronous entry does the work on another thread and hands back a message instead.
 */
#include "app/crm/quotes/docx/docx_writer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace corvana {

namespace {

const QString declaration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
const QString tooLong = QStringLiteral("报告内容过长，请缩减后重试");

// XML 1.0 allows only tab, line feed and carriage return below 0x20, and no escape can carry the
// others. Lone surrogates are forbidden too, but judging them takes the neighbouring unit, so
// stripXmlForbidden does it.
bool isForbidden(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// Copies the text in runs: for a<b it appends a, then the entity, and moves run past the sign, so
// that the append after the loop brings b. It only escapes; forbidden characters must be stripped
// beforehand.
void appendEscaped(QString &out, QStringView text)
{
    // Runs without a markup character go in whole: most texts have none.
    const QChar *const begin = text.data();
    const QChar *const end = begin + text.size();
    const QChar *run = begin;
    for (const QChar *at = begin; at != end; ++at) {
        QLatin1String entity;
        switch (at->unicode()) {
        case u'&':
            entity = QLatin1String("&amp;");
            break;
        case u'<':
            entity = QLatin1String("&lt;");
            break;
        case u'>':
            entity = QLatin1String("&gt;");
            break;
        case u'"':
            entity = QLatin1String("&quot;");
            break;
        case u'\'':
            entity = QLatin1String("&apos;");
            break;
        default:
            continue;
        }
        out.append(run, at - run);
        out += entity;
        run = at + 1;
    }
    out.append(run, end - run);
}

// Stripped and escaped, as every text of both flavours goes in.
void appendPrepared(QString &out, const QString &text)
{
    appendEscaped(out, stripXmlForbidden(text));
}

// Leaves the w:r element open: the caller adds the text and closes it. Size counts half points, so
// 22 means 11 pt, and w:szCs repeats it for complex scripts.
void appendRunProperties(QString &out, bool bold, int size)
{
    out += QLatin1String("<w:r><w:rPr>");
    if (bold)
        out += QLatin1String("<w:b/>");
    // Sizes are small whole numbers: written without a string of their own.
    char digits[12];
    // Twelve bytes hold even the longest int, -2147483648, which is 11 characters and the closing
    // zero, so length stays within the buffer.
    const int length = std::snprintf(digits, sizeof digits, "%d", size);
    const QLatin1String value(digits, length);
    out += QLatin1String("<w:sz w:val=\"");
    out += value;
    out += QLatin1String("\"/><w:szCs w:val=\"");
    out += value;
    out += QLatin1String("\"/></w:rPr>");
}

void appendReportRun(QString &out, const QString &text, bool bold, int size)
{
    appendRunProperties(out, bold, size);
    out += QLatin1String("<w:t xml:space=\"preserve\">");
    appendPrepared(out, text);
    out += QLatin1String("</w:t></w:r>");
}

// A text of a, an empty line and b gives a w:t with a, two w:br and a w:t with b; the empty line
// gets no w:t of its own. An empty text leaves a run with properties only.
void appendQuotationRun(QString &out, const QString &text, bool bold, int size)
{
    appendRunProperties(out, bold, size);
    // Each line of the text is its own <w:t>, with a <w:br/> between; the
    // markup characters never hold a line end, so the lines are split first.
    const QString kept = stripXmlForbidden(text);
    QStringView rest(kept);
    while (true) {
        const qsizetype end = rest.indexOf(u'\n');
        const QStringView line = end < 0 ? rest : rest.left(end);
        if (!line.isEmpty()) {
            out += QLatin1String("<w:t xml:space=\"preserve\">");
            appendEscaped(out, line);
            out += QLatin1String("</w:t>");
        }
        if (end < 0)
            break;
        out += QLatin1String("<w:br/>");
        rest = rest.mid(end + 1);
    }
    out += QLatin1String("</w:r>");
}

void appendParagraphOpen(QString &out, bool centred)
{
    out += QLatin1String("<w:p><w:pPr>");
    if (centred)
        out += QLatin1String("<w:jc w:val=\"center\"/>");
    out += QLatin1String("</w:pPr>");
}

void appendReportParagraph(QString &out, const QString &text, bool bold, bool centred, int size)
{
    appendParagraphOpen(out, centred);
    appendReportRun(out, text, bold, size);
    out += QLatin1String("</w:p>");
}

// The headers set the number of columns for every row: a shorter row is filled up with blank
// cells, and cells past the last header are dropped. With 3 headers, a row of one value gets two
// blanks.
void appendReportTable(QString &out, const QStringList &headers, const std::vector<QStringList> &rows)
{
    out += QLatin1String("<w:tbl><w:tblPr><w:tblBorders>");
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += QLatin1String("<w:");
        out += QLatin1String(side);
        out += QLatin1String(" w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"999999\"/>");
    }
    out += QLatin1String("</w:tblBorders></w:tblPr><w:tblGrid>");
    for (qsizetype i = 0; i < headers.size(); ++i)
        out += QLatin1String("<w:gridCol w:w=\"2400\"/>");
    out += QLatin1String("</w:tblGrid>");
    auto cell = [&out](const QString &text, bool bold) {
        out += QLatin1String("<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr><w:p>");
        appendReportRun(out, text, bold, 20);
        out += QLatin1String("</w:p></w:tc>");
    };
    out += QLatin1String("<w:tr>");
    for (const QString &header : headers)
        cell(header, true);
    out += QLatin1String("</w:tr>");
    for (const QStringList &row : rows) {
        out += QLatin1String("<w:tr>");
        for (qsizetype i = 0; i < headers.size(); ++i)
            cell(i < row.size() ? row[i] : QString(), false);
        out += QLatin1String("</w:tr>");
    }
    // The empty paragraph keeps this table apart from one that follows; Word joins tables that
    // touch.
    out += QLatin1String("</w:tbl><w:p/>");
}

// The body of one report, with the running count of its text.
class ReportBody
{
public:
    QString out;

    // Call it before appending the value, so that an over-long report stops before its markup
    // grows further. It counts UTF-16 units before escaping, so an ampersand costs 1 and not 5.
    // The total runs over the whole report, and exactly reportTextCap still passes.
    void text(const QString &value)
    {
        m_used += value.size();
        if (m_used > reportTextCap)
            throw DocxError(tooLong);
    }

    // A list block: absent or null is empty, any other kind refuses the report.
    static const Json *list(const Json &section, const char *key)
    {
        const auto it = section.find(key);
        if (it == section.end() || it->is_null())
            return nullptr;
        if (!it->is_array())
            throw DocxError(QStringLiteral("报告内容格式有误：") + QLatin1String(key) + QStringLiteral(" 应为列表"));
        return &*it;
    }

    void plainParagraphs(const Json &section, const char *key, const QString &sign = {})
    {
        if (const Json *items = list(section, key)) {
            for (const Json &item : *items) {
                const QString value = docxValueText(item);
                if (value.isEmpty())
                    continue;
                text(value);
                appendReportParagraph(out, sign + value, false, false, 22);
            }
        }
    }

    // The opening markup must end inside a w:t within a run and a paragraph, since exactly those
    // three are closed after the text.
    void styledParagraphs(const Json &section, const char *key, QLatin1String open)
    {
        if (const Json *items = list(section, key)) {
            for (const Json &item : *items) {
                const QString value = docxValueText(item);
                if (value.isEmpty())
                    continue;
                text(value);
                out += open;
                appendPrepared(out, value);
                out += QLatin1String("</w:t></w:r></w:p>");
            }
        }
    }

    // A table that is absent or no object is passed over, whereas headers or rows of a wrong kind
    // refuse the report through list(). All cells are gathered and counted before any markup of
    // the table is written.
    void table(const Json &section)
    {
        const auto it = section.find("table");
        if (it == section.end() || !it->is_object())
            return;
        QStringList headers;
        if (const Json *values = list(*it, "headers")) {
            for (const Json &value : *values) {
                QString header = docxValueText(value);
                if (!header.isEmpty())
                    headers << std::move(header);
            }
        }
        if (headers.size() > reportColumnCap)
            headers.resize(reportColumnCap);
        std::vector<QStringList> rows;
        if (const Json *values = list(*it, "rows")) {
            for (const Json &value : *values) {
                if (int(rows.size()) == reportRowCap)
                    break;
                QStringList row;
                if (value.is_array())
                    for (std::size_t i = 0; i < value.size() && i < std::size_t(headers.size()); ++i)
                        row << docxValueText(value[i]);
                // A row that is no list still goes in as an empty one, which appendReportTable
                // draws as blank cells.
                rows.push_back(std::move(row));
            }
        }
        if (headers.isEmpty() || rows.empty())
            return;
        for (const QString &header : headers)
            text(header);
        for (const QStringList &row : rows)
            for (const QString &cell : row)
                text(cell);
        appendReportTable(out, headers, rows);
    }

private:
    qsizetype m_used = 0;
};

} // namespace

// Cuts to at most length UTF-16 units. A character beyond the basic plane takes two: a, b and an
// emoji are 4 units, and a cut at 3 would leave half the emoji, so it moves back to 2.
QString leftWithoutSplittingPair(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length > 0 && QChar::isHighSurrogate(text[length - 1].unicode()) && QChar::isLowSurrogate(text[length].unicode()))
        --length;
    return text.left(length);
}

// Scans first: a text with nothing to drop comes back as the same shared string, without a new
// buffer. Otherwise the good start is copied whole and the rest piece by piece, so a, 0x01, b
// becomes ab.
QString stripXmlForbidden(const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    auto keep = [&](qsizetype i, qsizetype *width) {
        const char16_t c = data[i];
        *width = 1;
        // Surrogates count only as a pair: high followed by low is kept with width 2, while either
        // one alone is dropped with width 1, as it has no UTF-8 form.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
                *width = 2;
                return true;
            }
            return false;
        }
        return !QChar::isLowSurrogate(c) && !isForbidden(c);
    };
    qsizetype i = 0;
    qsizetype width = 1;
    while (i < n && keep(i, &width))
        i += width;
    if (i == n)
        return text;
    QString out;
    out.reserve(n);
    out.append(QStringView(data, i));
    for (; i < n; i += width)
        if (keep(i, &width))
            out.append(QStringView(data + i, width));
    return out;
}

QString xmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Null, objects and arrays give an empty text, which leaves out a paragraph or heading but shows
// as a blank table cell. Trimming comes before the cut, so leading blanks use up none of the
// length.
QString docxValueText(const Json &value)
{
    if (value.is_null() || value.is_object() || value.is_array())
        return {};
    return leftWithoutSplittingPair(json::textOf(value).trimmed(), docxValueMaxLength);
}

QString reportDocxRun(const QString &text, bool bold, int size)
{
    QString out;
    appendReportRun(out, text, bold, size);
    return out;
}

QString reportDocxParagraph(const QString &text, bool bold, bool centred, int size)
{
    QString out;
    appendReportParagraph(out, text, bold, centred, size);
    return out;
}

QString reportDocxTable(const QStringList &headers, const std::vector<QStringList> &rows)
{
    QString out;
    appendReportTable(out, headers, rows);
    return out;
}

QString docxRun(const QString &text, bool bold, int size)
{
    QString out;
    appendQuotationRun(out, text, bold, size);
    return out;
}

QString docxParagraph(const QString &text, bool bold, bool centred, int size)
{
    QString out;
    appendParagraphOpen(out, centred);
    appendQuotationRun(out, text, bold, size);
    out += QLatin1String("</w:p>");
    return out;
}

// The last two cells are right-aligned: of 5 cells, those at index 3 and 4. In a row of one or
// two, every cell is.
QString docxTableRow(const QStringList &cells, bool bold)
{
    QString out;
    qsizetype textSize = 0;
    for (const QString &cell : cells)
        textSize += cell.size();
    out.reserve(textSize + 300 * cells.size() + 16);
    out += QLatin1String("<w:tr>");
    for (qsizetype i = 0; i < cells.size(); ++i) {
        out += QLatin1String("<w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr>");
        if (i >= cells.size() - 2)
            out += QLatin1String("<w:jc w:val=\"right\"/>");
        out += QLatin1String("</w:pPr>");
        appendQuotationRun(out, cells[i], bold, 20);
        out += QLatin1String("</w:p></w:tc>");
    }
    out += QLatin1String("</w:tr>");
    return out;
}

// Null sections give a report of title and by-line alone. The blocks of a section come out in the
// fixed order below, whatever order the JSON has them in. Sections past reportSectionCap are left
// out without an error, and an entry that is no object still uses up a place.
QString researchReportDocumentXml(const QString &title, const Json &sections)
{
    if (!sections.is_null() && !sections.is_array())
        throw DocxError(QStringLiteral("报告内容格式有误：sections 应为列表"));
    ReportBody body;
    body.out.reserve(64 * 1024);
    body.out += declaration;
    body.out += QLatin1String(
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>");
    QString shownTitle = title.trimmed();
    if (shownTitle.isEmpty())
        shownTitle = QStringLiteral("研究报告");
    body.text(shownTitle);
    appendReportParagraph(body.out, shownTitle, true, true, 36);
    appendReportParagraph(body.out, QStringLiteral("由澜序 Agent 整理生成"), false, true, 18);
    if (sections.is_array()) {
        const std::size_t count = std::min<std::size_t>(sections.size(), reportSectionCap);
        for (std::size_t i = 0; i < count; ++i) {
            const Json &section = sections[i];
            if (!section.is_object())
                continue;
            const auto heading = section.find("heading");
            const QString headingText = heading == section.end() ? QString() : docxValueText(*heading);
            if (!headingText.isEmpty()) {
                body.text(headingText);
                appendReportParagraph(body.out, headingText, true, false, 28);
            }
            body.plainParagraphs(section, "paragraphs");
            body.plainParagraphs(section, "bullets", QStringLiteral("• "));
            body.styledParagraphs(section, "quote",
                                  QLatin1String("<w:p><w:pPr><w:ind w:left=\"360\"/></w:pPr><w:r><w:rPr><w:i/>"
                                                "<w:color w:val=\"5F6B7A\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>"
                                                "</w:rPr><w:t xml:space=\"preserve\">"));
            body.styledParagraphs(section, "code",
                                  QLatin1String("<w:p><w:pPr><w:shd w:val=\"clear\" w:fill=\"F6F8FA\"/>"
                                                "<w:ind w:left=\"240\"/></w:pPr><w:r><w:rPr>"
                                                "<w:rFonts w:ascii=\"Menlo\" w:hAnsi=\"Menlo\"/><w:sz w:val=\"18\"/>"
                                                "<w:szCs w:val=\"18\"/></w:rPr><w:t xml:space=\"preserve\">"));
            body.table(section);
        }
    }
    // Page size and margins are in twentieths of a point: 11906 by 16838 is A4, and 1440 is one
    // inch. The w:sectPr element has to be the last child of the body.
    body.out += QLatin1String("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
                              "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>");
    // A plain return would copy the markup, because a member of a local object is not moved by
    // itself.
    return std::move(body.out);
}

QByteArray buildResearchReportDocx(const QString &title, const Json &sections)
{
    return packDocx(researchReportDocumentXml(title, sections));
}

QByteArray packDocx(const QString &documentXml)
{
    // Matched with names by index, so both must keep the same order. zip_source_buffer does not
    // copy the bytes and zip_close is what reads them, so this array must live until after the
    // close.
    const QByteArray parts[] = {
        (declaration
         + QLatin1String("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"rels\" "
                         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"))
            .toUtf8(),
        (declaration
         + QLatin1String("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"))
            .toUtf8(),
        documentXml.toUtf8(),
    };
    const char *const names[] = {"[Content_Types].xml", "_rels/.rels", "word/document.xml"};

    // It throws and never returns. The target source is then freed by its unique_ptr, but an open
    // archive is not, so it must be discarded before the call.
    auto fail = [](const char *what, zip_error_t *error) {
        const QString detail = error ? QString::fromUtf8(zip_error_strerror(error)) : QString();
        throw DocxError(QStringLiteral("写入 Word 文件失败：") + QLatin1String(what) + u' ' + detail);
    };
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> target(zip_source_buffer_create(nullptr, 0, 0, &error),
                                                                      zip_source_free);
    if (!target)
        fail("buffer", &error);
    zip_t *archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    if (!archive)
        fail("open", &error);
    zip_source_keep(target.get()); // the archive's close would free it otherwise
    const time_t now = std::time(nullptr);
    for (int i = 0; i < 3; ++i) {
        zip_source_t *part = zip_source_buffer(archive, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
        const zip_int64_t index = part ? zip_file_add(archive, names[i], part, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes over the part only when it succeeds; after a failure it must
            // still be freed here.
            if (part)
                zip_source_free(part);
            zip_discard(archive);
            fail(names[i], nullptr);
        }
        const auto entry = zip_uint64_t(index);
        // The upper 16 bits of the attributes hold the Unix mode: 0100644 is a regular file that
        // all may read and its owner may write. The unsigned cast matters, as 0x81A4 shifted by 16
        // does not fit a signed int.
        if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) < 0
            || zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16) < 0
            || zip_file_set_mtime(archive, entry, now, 0) < 0) {
            zip_discard(archive);
            fail(names[i], nullptr);
        }
    }
    if (zip_close(archive) < 0) {
        // A failed close leaves the archive open and still owning its error text, so the text is
        // copied before the discard.
        const QString detail = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw DocxError(QStringLiteral("写入 Word 文件失败：") + detail);
    }
    if (zip_source_open(target.get()) < 0)
        fail("read", zip_source_error(target.get()));
    zip_source_seek(target.get(), 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target.get());
    zip_source_seek(target.get(), 0, SEEK_SET);
    // Left unfilled because the read must fill all of it: a short read, or a failed tell whose
    // size becomes 0 here, ends in the check below.
    QByteArray bytes(qsizetype(size < 0 ? 0 : size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(target.get(), bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(target.get());
    if (size < 0 || read != size)
        fail("read", nullptr);
    return bytes;
}

namespace {

// Failures become text beside empty bytes, so they travel back to the waiting coroutine as an
// ordinary value instead of as an exception through the future.
ReportDocxBuild buildOnWorker(const QString &title, const Json &sections)
{
    try {
        return {buildResearchReportDocx(title, sections), {}};
    } catch (const DocxError &error) {
        return {{}, error.message()};
    } catch (const std::exception &error) {
        return {{}, QString::fromUtf8(error.what())};
    }
}

} // namespace

// Title and sections are taken by value and copied again into the worker's call, so the caller may
// change or drop its own while the build runs.
QCoro::Task<ReportDocxBuild> buildResearchReportDocxAsync(QString title, Json sections)
{
    auto running = QtConcurrent::run(buildOnWorker, title, sections);
    co_return co_await running;
}

} // namespace corvana
