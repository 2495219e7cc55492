#include "app/ui_kit/markdown/markdown_parser.h"

#include <md4c.h>

#include <algorithm>

namespace corvana {
namespace {

// The parser works on UTF-8; HTML is built as bytes and decoded once per block.
void appendEscaped(QByteArray &out, const char *text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        switch (const char c = text[i]) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out.append(c);
        }
    }
}

void appendAttribute(QByteArray &out, const MD_ATTRIBUTE &attr)
{
    for (int i = 0; attr.substr_offsets[i] < attr.size; ++i) {
        const auto begin = attr.substr_offsets[i];
        const auto size = attr.substr_offsets[i + 1] - begin;
        switch (attr.substr_types[i]) {
        case MD_TEXT_ENTITY: out.append(attr.text + begin, size); break;
        case MD_TEXT_NULLCHAR: out.append("\xEF\xBF\xBD"); break;
        default: appendEscaped(out, attr.text + begin, size);
        }
    }
}

QByteArray colourName(const QColor &c) { return c.name(QColor::HexRgb).toLatin1(); }

QByteArray alignAttribute(MD_ALIGN align)
{
    switch (align) {
    case MD_ALIGN_LEFT: return QByteArrayLiteral(" align=\"left\"");
    case MD_ALIGN_CENTER: return QByteArrayLiteral(" align=\"center\"");
    case MD_ALIGN_RIGHT: return QByteArrayLiteral(" align=\"right\"");
    default: return {};
    }
}

struct ParseState
{
    explicit ParseState(const MarkdownHtmlStyle &s)
        : style(s)
        , text(colourName(s.text))
        , secondary(colourName(s.secondaryText))
        , link(colourName(s.link))
        , border(colourName(s.border))
        , codeFill(colourName(s.codeFill))
        , headerFill(colourName(s.headerFill))
        , mono(s.monospaceFamily.toUtf8())
    {
    }

    [[nodiscard]] QByteArray monoStyle() const
    {
        return "font-family:'" + mono + "';font-size:" + QByteArray::number(style.sheet.codePixelSize)
            + "px;background-color:" + codeFill + ";";
    }

    const MarkdownHtmlStyle &style;
    QByteArray text, secondary, link, border, codeFill, headerFill, mono;

    QList<MarkdownBlock> blocks;
    QByteArray html;
    QByteArray code;
    std::optional<QString> language;
    int depth = 0;
    bool inTopCode = false;
    QList<MD_BLOCKTYPE> topTypes; // of each top-level block, in order
    // The open quotes, lists and items around the current point: a code block
    // inside them closes them, stands as a block of its own, and they reopen after it.
    struct Open
    {
        QByteArray open;
        QByteArray reopen;
        QByteArray close;
    };
    QList<Open> containers;
    // False after a nested code block until text follows it: an empty tail emits no block.
    bool proseHasContent = true;
};

ParseState &state(void *userdata) { return *static_cast<ParseState *>(userdata); }

QByteArray proseOpening(const ParseState &s)
{
    const int lineHeight = s.style.sheet.bodyLineHeightPercent;
    return "<div style=\"color:" + s.text + ";font-size:" + QByteArray::number(s.style.sheet.bodyPixelSize) + "px;"
           + (lineHeight > 0 ? "line-height:" + QByteArray::number(lineHeight) + "%;" : QByteArray()) + "\">";
}

void startCode(ParseState &s, const MD_BLOCK_CODE_DETAIL *d)
{
    s.inTopCode = true;
    s.code.clear();
    s.language.reset();
    if (d->lang.size > 0)
        s.language = QString::fromUtf8(d->lang.text, d->lang.size);
}

void finishCode(ParseState &s)
{
    s.inTopCode = false;
    QString code = QString::fromUtf8(s.code);
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1); // the closing line break is not part of what the user copies
    s.blocks.append(MarkdownBlock{MarkdownBlock::Kind::code, QString(), code, s.language});
}

// Ends the prose block around a nested code block; what it held so far stands on its own.
void splitProse(ParseState &s)
{
    for (auto it = s.containers.crbegin(); it != s.containers.crend(); ++it)
        s.html.append(it->close);
    s.html.append("</div>");
    s.blocks.append(MarkdownBlock{MarkdownBlock::Kind::prose, QString::fromUtf8(s.html), QString(), std::nullopt});
    s.html.clear();
}

void resumeProse(ParseState &s)
{
    s.proseHasContent = false;
    s.html = proseOpening(s);
    for (const auto &open : std::as_const(s.containers))
        s.html.append(open.reopen);
}

int enterBlock(MD_BLOCKTYPE type, void *detail, void *userdata)
{
    auto &s = state(userdata);
    if (type == MD_BLOCK_DOC)
        return 0;
    ++s.depth;
    const bool top = s.depth == 1;
    if (top) {
        s.topTypes.append(type);
        s.html.clear();
        if (type == MD_BLOCK_CODE) {
            startCode(s, static_cast<const MD_BLOCK_CODE_DETAIL *>(detail));
            return 0;
        }
        s.html.append(proseOpening(s));
        s.proseHasContent = true;
    }
    const QByteArray flush = "margin-top:0;margin-bottom:" + QByteArray(top ? "0" : "4px") + ";";
    switch (type) {
    case MD_BLOCK_QUOTE: {
        const QByteArray tag = "<blockquote style=\"" + flush + "margin-left:12px;margin-right:0;color:" + s.secondary
            + ";\">";
        s.containers.append({tag, tag, "</blockquote>"});
        s.html.append(tag);
        break;
    }
    case MD_BLOCK_UL: {
        const QByteArray tag = "<ul style=\"" + flush + "\">";
        s.containers.append({tag, tag, "</ul>"});
        s.html.append(tag);
        break;
    }
    case MD_BLOCK_OL: {
        const QByteArray tag = "<ol start=\""
            + QByteArray::number(static_cast<const MD_BLOCK_OL_DETAIL *>(detail)->start) + "\" style=\"" + flush
            + "\">";
        s.containers.append({tag, tag, "</ol>"});
        s.html.append(tag);
        break;
    }
    case MD_BLOCK_LI: {
        // The item goes on after its code block without a second marker.
        s.containers.append({"<li>", "<li style=\"list-style-type:none;\">", "</li>"});
        s.html.append("<li>");
        const auto *d = static_cast<const MD_BLOCK_LI_DETAIL *>(detail);
        if (d->is_task)
            s.html.append(d->task_mark == ' ' ? "\xE2\x98\x90 " : "\xE2\x98\x91 "); // ☐ / ☑
        break;
    }
    case MD_BLOCK_HR:
        s.proseHasContent = true;
        s.html.append("<hr/>");
        break;
    case MD_BLOCK_H: {
        const auto level = std::clamp<unsigned>(static_cast<const MD_BLOCK_H_DETAIL *>(detail)->level, 1, 6);
        const int lineHeight = s.style.sheet.headingLineHeightPercents[level - 1];
        s.html.append("<p style=\"" + flush + "font-size:"
                      + QByteArray::number(s.style.sheet.headingPixelSizes[level - 1]) + "px;font-weight:"
                      + QByteArray::number(s.style.sheet.headingWeights[level - 1]) + ";"
                      + (lineHeight > 0 ? "line-height:" + QByteArray::number(lineHeight) + "%;" : QByteArray())
                      + "\">");
        break;
    }
    case MD_BLOCK_CODE:
        splitProse(s);
        startCode(s, static_cast<const MD_BLOCK_CODE_DETAIL *>(detail));
        break;
    case MD_BLOCK_P:
        s.html.append("<p style=\"" + flush + "\">");
        break;
    case MD_BLOCK_TABLE:
        s.html.append("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-collapse:collapse;"
                      "border-style:solid;border-color:" + s.border + ";\">");
        break;
    case MD_BLOCK_THEAD: s.html.append("<thead>"); break;
    case MD_BLOCK_TBODY: s.html.append("<tbody>"); break;
    case MD_BLOCK_TR: s.html.append("<tr>"); break;
    case MD_BLOCK_TH:
        s.html.append("<th" + alignAttribute(static_cast<const MD_BLOCK_TD_DETAIL *>(detail)->align)
                      + " style=\"font-weight:600;border-color:" + s.border + ";background-color:" + s.headerFill
                      + ";\">");
        break;
    case MD_BLOCK_TD:
        s.html.append("<td" + alignAttribute(static_cast<const MD_BLOCK_TD_DETAIL *>(detail)->align)
                      + " style=\"border-color:" + s.border + ";\">");
        break;
    default:
        break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void *, void *userdata)
{
    auto &s = state(userdata);
    if (type == MD_BLOCK_DOC)
        return 0;
    const bool top = s.depth == 1;
    --s.depth;
    if (top && s.inTopCode) {
        finishCode(s);
        return 0;
    }
    switch (type) {
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
    case MD_BLOCK_LI:
        s.html.append(s.containers.takeLast().close);
        break;
    case MD_BLOCK_H:
    case MD_BLOCK_P: s.html.append("</p>"); break;
    case MD_BLOCK_CODE:
        finishCode(s);
        resumeProse(s);
        break;
    case MD_BLOCK_TABLE: s.html.append("</table>"); break;
    case MD_BLOCK_THEAD: s.html.append("</thead>"); break;
    case MD_BLOCK_TBODY: s.html.append("</tbody>"); break;
    case MD_BLOCK_TR: s.html.append("</tr>"); break;
    case MD_BLOCK_TH: s.html.append("</th>"); break;
    case MD_BLOCK_TD: s.html.append("</td>"); break;
    default: break;
    }
    if (top && s.proseHasContent) {
        s.html.append("</div>");
        s.blocks.append(MarkdownBlock{MarkdownBlock::Kind::prose, QString::fromUtf8(s.html), QString(), std::nullopt});
    }
    return 0;
}

int enterSpan(MD_SPANTYPE type, void *detail, void *userdata)
{
    auto &s = state(userdata);
    switch (type) {
    case MD_SPAN_EM: s.html.append("<i>"); break;
    case MD_SPAN_STRONG: s.html.append("<b>"); break;
    case MD_SPAN_A:
        s.html.append("<a href=\"");
        appendAttribute(s.html, static_cast<const MD_SPAN_A_DETAIL *>(detail)->href);
        s.html.append("\" style=\"color:" + s.link + ";\">");
        break;
    case MD_SPAN_IMG:
        // Images show as a link with their alt text: nothing is loaded from an answer's URLs.
        s.html.append("<a href=\"");
        appendAttribute(s.html, static_cast<const MD_SPAN_IMG_DETAIL *>(detail)->src);
        s.html.append("\" style=\"color:" + s.link + ";\">");
        break;
    case MD_SPAN_CODE: s.html.append("<span style=\"" + s.monoStyle() + "\">"); break;
    case MD_SPAN_DEL: s.html.append("<s>"); break;
    case MD_SPAN_U: s.html.append("<u>"); break;
    default: break;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void *, void *userdata)
{
    auto &s = state(userdata);
    switch (type) {
    case MD_SPAN_EM: s.html.append("</i>"); break;
    case MD_SPAN_STRONG: s.html.append("</b>"); break;
    case MD_SPAN_A:
    case MD_SPAN_IMG: s.html.append("</a>"); break;
    case MD_SPAN_CODE: s.html.append("</span>"); break;
    case MD_SPAN_DEL: s.html.append("</s>"); break;
    case MD_SPAN_U: s.html.append("</u>"); break;
    default: break;
    }
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    auto &s = state(userdata);
    if (s.inTopCode) {
        if (type == MD_TEXT_NULLCHAR)
            s.code.append("\xEF\xBF\xBD");
        else
            s.code.append(text, size);
        return 0;
    }
    s.proseHasContent = true;
    switch (type) {
    case MD_TEXT_NULLCHAR: s.html.append("\xEF\xBF\xBD"); break;
    case MD_TEXT_BR: s.html.append("<br/>"); break;
    case MD_TEXT_SOFTBR: s.html.append("\n"); break;
    case MD_TEXT_ENTITY: s.html.append(text, size); break;
    default: appendEscaped(s.html, text, size);
    }
    return 0;
}

} // namespace

namespace {

struct Parsed
{
    QList<MarkdownBlock> blocks;
    QList<MD_BLOCKTYPE> topTypes;
};

Parsed parseSource(const QString &source, const MarkdownHtmlStyle &style)
{
    const QByteArray utf8 = source.toUtf8();
    ParseState s(style);
    MD_PARSER parser{};
    parser.abi_version = 0;
    // Raw HTML stays literal text: an answer must not inject markup or fetch resources.
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, &s);
    return {std::move(s.blocks), std::move(s.topTypes)};
}

} // namespace

QList<MarkdownBlock> MarkdownParser::parse(const QString &source, const MarkdownHtmlStyle &style)
{
    return parseSource(source, style).blocks;
}

namespace {

// Whether a line that starts with `c` right after a blank line begins a
// top-level block of its own, whatever follows, given the type of the
// top-level block before it: it adds no item to a list (markers, digits) and
// no paragraph to a quote ('>') above, closes no fence left open in either
// ('`', '~'), continues no item or indented code (white space), and is no
// definition ('[').
// Without a block before it (`before` unknown) only a line that can continue nothing.
bool startsOwnBlock(QChar c, std::optional<MD_BLOCKTYPE> before)
{
    switch (c.unicode()) {
    case '-':
    case '+':
    case '*':
        return before && *before != MD_BLOCK_UL;
    case '>':
        return before && *before != MD_BLOCK_QUOTE;
    case '`':
    case '~':
        // md4c closes a fence open in an item or quote with a fence line of
        // any indent, and the item or quote then goes on.
        return before && *before != MD_BLOCK_UL && *before != MD_BLOCK_OL && *before != MD_BLOCK_QUOTE;
    case '[':
        return false;
    default:
        if (c.isDigit())
            return before && *before != MD_BLOCK_OL;
        return c.unicode() > 0x20 && !c.isSpace();
    }
}

// Whether `c` may start such a line after some top-level block.
bool mayStartOwnBlock(QChar c) { return c != QLatin1Char('[') && c.unicode() > 0x20 && !c.isSpace(); }

} // namespace

void GrowingMarkdownParser::forget()
{
    m_keptLength = 0;
    m_keptText.clear();
    m_keptBlocks.clear();
    m_refusedAt = -1;
}

QList<MarkdownBlock> GrowingMarkdownParser::parse(const QString &source, const MarkdownHtmlStyle &style)
{
    if (!m_hasStyle || style != m_style) {
        forget();
        m_style = style;
        m_hasStyle = true;
        const QList<MarkdownBlock> probe = MarkdownParser::parse(QStringLiteral("z"), style);
        m_probe = probe.size() == 1 ? std::optional(probe.first()) : std::nullopt;
    }
    if (m_keptLength > 0 && !source.startsWith(m_keptText))
        forget();
    // A link reference definition is used by the blocks before it as well as
    // after. The kept text holds none, and its last character is no ']'.
    if (QStringView(source).mid(m_keptLength).contains(QLatin1String("]:"))) {
        forget();
        return MarkdownParser::parse(source, style);
    }
    QList<MarkdownBlock> tail = MarkdownParser::parse(source.mid(m_keptLength), style);
    advance(source, tail);
    QList<MarkdownBlock> blocks = m_keptBlocks;
    blocks.append(tail);
    return blocks;
}

void GrowingMarkdownParser::advance(const QString &source, QList<MarkdownBlock> &tailBlocks)
{
    if (!m_probe)
        return;
    // The last safe point of the tail; its character is not the last of the
    // text, which may be the reveal cursor standing in for what comes next.
    const QStringView tail = QStringView(source).mid(m_keptLength);
    qsizetype point = -1;
    for (qsizetype i = tail.size() - 2; i >= 2 && m_keptLength + i > m_refusedAt; --i) {
        if (tail[i - 1] == QLatin1Char('\n') && tail[i - 2] == QLatin1Char('\n') && mayStartOwnBlock(tail[i])) {
            point = i;
            break;
        }
    }
    if (point < 0)
        return;
    // md4c says whether a fence is still open there: if not, a letter after
    // the blank line is a paragraph of its own after the same blocks, and
    // says what the top-level block before it is.
    QString probeText = tail.left(point).toString();
    probeText += QLatin1Char('z');
    const auto [probe, topTypes] = parseSource(probeText, m_style);
    const qsizetype before = probe.size() - 1;
    if (before < 0 || probe.last() != *m_probe || before > tailBlocks.size()
        || !std::equal(probe.cbegin(), probe.cbegin() + before, tailBlocks.cbegin())
        || !startsOwnBlock(tail[point], topTypes.size() >= 2 ? std::optional(topTypes[topTypes.size() - 2])
                                                             : std::nullopt)) {
        m_refusedAt = m_keptLength + point;
        return;
    }
    m_keptBlocks.append(tailBlocks.mid(0, before));
    tailBlocks.remove(0, before);
    m_keptLength += point;
    m_keptText = source.left(m_keptLength + 1);
}

} // namespace corvana
