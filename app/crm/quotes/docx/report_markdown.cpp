/*
 * Turns markdown into a list of JSON sections and tests whether such sections hold anything to
 * write. markdownToDocxBlocks feeds lines in order to MarkdownBlockReader, which adds content to
 * the last section and holds table rows back until a line that is not a row shows the table is
 * complete. finish must be called last, since it flushes a table still pending and moves the
 * sections out. The content tests at the end also take sections from elsewhere, so they check the
 * kind of each list they look at.
 */
#include "app/crm/quotes/docx/report_markdown.h"

#include "app/crm/quotes/docx/docx_writer.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvana {

namespace {

Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &t : texts)
        list.push_back(json::toStd(t));
    return list;
}

// The reader's state: sections (new content goes into the last), the pending
// table lines and whether a fence is open.
class MarkdownBlockReader
{
public:
    // One section without a heading exists from the start, so m_sections.back() is valid for text
    // that comes before the first heading.
    MarkdownBlockReader() { m_sections.push_back(newReportSection()); }

    // The order of the tests matters: inside a fence, blank lines, "#" and "|" are code, so the
    // fence checks come before all the others.
    void line(const QString &raw)
    {
        static const QRegularExpression heading(QStringLiteral(R"(^#{1,6}\s+(.+)$)"));
        static const QRegularExpression bullet(QStringLiteral(R"(^[-*•]\s+(.+)$)"));
        const QString t = raw.trimmed();
        // Text after the three backticks, such as a language name, is dropped.
        if (t.startsWith(QLatin1String("```"))) {
            flushPendingTable();
            m_inCode = !m_inCode;
            return;
        }
        if (m_inCode) {
            // The untrimmed line is stored, which keeps the code's indentation.
            append("code", raw);
            return;
        }
        if (t.isEmpty()) {
            flushPendingTable();
            return;
        }
        if (t.startsWith(u'|')) {
            m_pendingTable.push_back(parseMarkdownTableRow(t));
            return;
        }
        flushPendingTable();
        if (const auto m = heading.match(t); m.hasMatch()) {
            // Right after a table the last section is still empty; it is dropped here so that no
            // blank section stands before the new heading.
            if (isEmptyReportSection(m_sections.back()))
                m_sections.pop_back();
            m_sections.push_back(newReportSection(cleanInlineMarkdown(m.captured(1))));
        } else if (const auto b = bullet.match(t); b.hasMatch()) {
            append("bullets", cleanInlineMarkdown(b.captured(1)));
        } else if (t.startsWith(u'>')) {
            append("quote", cleanInlineMarkdown(t.mid(1)));
        } else {
            for (const QString &piece : splitLongParagraph(cleanInlineMarkdown(t)))
                append("paragraphs", piece);
        }
    }

    // Writes the held rows out as one table. For "| a | b |", "|---|---|" and "| 1 | 2 |" the
    // middle line is dropped, the headers become a and b, and there is one row, 1 and 2.
    void flushPendingTable()
    {
        if (m_pendingTable.isEmpty())
            return;
        static const QRegularExpression separator(QStringLiteral("^:?-{2,}:?$"));
        QList<QStringList> lines;
        for (const QStringList &cells : std::as_const(m_pendingTable)) {
            const bool isSeparator =
                std::all_of(cells.begin(), cells.end(), [](const QString &c) { return separator.match(c).hasMatch(); });
            if (!isSeparator)
                lines.push_back(cells);
        }
        m_pendingTable.clear();
        // A header without data rows makes no table; its cells become one paragraph, so the text
        // is kept.
        if (lines.size() < 2) {
            for (const QStringList &cells : std::as_const(lines))
                append("paragraphs", cells.join(QStringLiteral(" ｜ ")));
            return;
        }
        Json rows = Json::array();
        for (qsizetype i = 1; i < lines.size(); ++i)
            rows.push_back(textList(lines[i]));
        Json table = Json::object();
        table["headers"] = textList(lines.front());
        table["rows"] = std::move(rows);
        m_sections.back()["table"] = std::move(table);
        // A section has a single "table" key, so a second table needs a section of its own.
        m_sections.push_back(newReportSection());
    }

    // Drops sections with neither content nor heading, such as the one opened after a closing
    // table. Code from a fence never closed is kept, because its lines were appended as they came.
    Json finish()
    {
        flushPendingTable();
        Json out = Json::array();
        for (Json &section : m_sections)
            if (!isEmptyReportSection(section) || section.contains("heading"))
                out.push_back(std::move(section));
        if (out.empty())
            out.push_back(newReportSection());
        return out;
    }

private:
    void append(const char *key, const QString &text)
    {
        // The lookup creates a null under a missing key; "quote" and "code" become lists only
        // here, on their first line.
        Json &list = m_sections.back()[key];
        if (!list.is_array())
            list = Json::array();
        list.push_back(json::toStd(text));
    }

    std::vector<Json> m_sections;
    QList<QStringList> m_pendingTable;
    bool m_inCode = false;
};

// A missing or null list counts as empty, while any other kind that is not a list throws.
bool isNonEmptyList(const Json &section, const char *key)
{
    const auto it = section.find(key);
    if (it == section.end() || it->is_null())
        return false;
    if (!it->is_array())
        throw DocxError(QStringLiteral("报告内容格式有误：") + QLatin1String(key) + QStringLiteral(" 应为列表"));
    return !it->empty();
}

} // namespace

Json markdownToDocxBlocks(const QString &text)
{
    MarkdownBlockReader reader;
    QString normalised = text;
    // Without this, code lines, which are stored raw, would keep a carriage return at their end.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString &line : normalised.split(u'\n'))
        reader.line(line);
    return reader.finish();
}

// Packs whole sentences into a piece while they fit. Sentences of 2000, 1000 and 1000 units give
// pieces of 3000 and 1000, since all three would pass 3500.
QStringList splitLongParagraph(const QString &text)
{
    if (text.size() <= reportParagraphMaxLength)
        return {text};
    static const QRegularExpression sentence(QStringLiteral("[^\\n]+?[。！？；!?;]|[^\\n]+$"));
    QStringList out;
    QString buffer;
    // Cuts a single sentence that is too long by itself: 8000 units give two heads of 3500 and
    // leave 1000 in the buffer for the next sentence to join.
    auto emitHead = [&] {
        while (buffer.size() > reportParagraphMaxLength) {
            const QString head = leftWithoutSplittingPair(buffer, reportParagraphMaxLength);
            out << head;
            buffer.remove(0, head.size());
        }
    };
    for (auto it = sentence.globalMatch(text); it.hasNext();) {
        const QString piece = it.next().captured();
        if (!buffer.isEmpty() && buffer.size() + piece.size() > reportParagraphMaxLength) {
            out << buffer;
            buffer.clear();
        }
        buffer += piece;
        emitHead();
    }
    if (!buffer.isEmpty())
        out << buffer;
    return out;
}

// Expects a line that starts with a pipe, as line() ensures. The closing pipe is optional and is
// removed so that it adds no empty last cell; empty cells in between stay and keep the columns
// aligned.
QStringList parseMarkdownTableRow(const QString &line)
{
    QString inner = line.mid(1);
    if (inner.endsWith(u'|'))
        inner.chop(1);
    QStringList cells;
    for (const QString &cell : inner.split(u'|'))
        cells << cleanInlineMarkdown(cell);
    return cells;
}

QString cleanInlineMarkdown(const QString &text)
{
    static const QRegularExpression markers(QStringLiteral(R"(\*\*|__|`)"));
    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
    QString out = text;
    // Markers go before the spaces are folded, so "a ** b" ends as "a b" with one space.
    out.remove(markers);
    out.replace(spaces, QStringLiteral(" "));
    return out.trimmed();
}

Json newReportSection(const std::optional<QString> &heading)
{
    Json section = Json::object();
    if (heading)
        section["heading"] = json::toStd(*heading);
    section["paragraphs"] = Json::array();
    section["bullets"] = Json::array();
    return section;
}

// Quote, code and table count by their key alone, because the reader adds those keys only together
// with content.
bool isEmptyReportSection(const Json &section)
{
    auto empty = [&](const char *key) {
        const auto it = section.find(key);
        return it == section.end() || (it->is_array() && it->empty());
    };
    return empty("paragraphs") && empty("bullets") && !section.contains("code") && !section.contains("quote")
           && !section.contains("table");
}

bool sectionHasContent(const Json &value)
{
    if (!value.is_object())
        return false;
    const auto heading = value.find("heading");
    // A heading with text settles the answer before the lists are looked at, so a list of the
    // wrong kind does not throw here.
    if (heading != value.end() && !heading->is_null() && !json::textOf(*heading).trimmed().isEmpty())
        return true;
    bool any = false;
    // The call stands before "|| any" so that all four lists are checked for their kind even after
    // one has content.
    for (const char *key : {"paragraphs", "bullets", "quote", "code"})
        any = isNonEmptyList(value, key) || any;
    if (any)
        return true;
    const auto table = value.find("table");
    return table != value.end() && table->is_object();
}

// Stops at the first section with content; later ones are not checked.
bool hasReportContent(const Json &sections)
{
    if (!sections.is_array() || sections.empty())
        return false;
    const std::size_t count = std::min<std::size_t>(sections.size(), reportSectionCap);
    for (std::size_t i = 0; i < count; ++i)
        if (sectionHasContent(sections[i]))
            return true;
    return false;
}

} // namespace corvana
