#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace corvana {

// Sizes of rendered Markdown chosen by the host (chat bubble or report view);
// colours always come from the active palette.
struct MarkdownStyleSheet
{
    int bodyPixelSize = 14;
    int codePixelSize = 13;
    std::array<int, 6> headingPixelSizes{22, 19, 17, 15, 14, 14};
    int blockSpacing = 8;
    // Line heights in percent of the font size; 0 keeps the view's own.
    int bodyLineHeightPercent = 0;
    std::array<int, 6> headingLineHeightPercents{0, 0, 0, 0, 0, 0};
    std::array<int, 6> headingWeights{600, 600, 600, 600, 600, 600};

    friend bool operator==(const MarkdownStyleSheet &, const MarkdownStyleSheet &) = default;
};

// What the HTML of prose blocks is painted with; resolved from the palette by the view.
struct MarkdownHtmlStyle
{
    MarkdownStyleSheet sheet;
    QColor text;
    QColor secondaryText;
    QColor link;
    QColor border;
    QColor codeFill;
    QColor headerFill;
    QString monospaceFamily;

    friend bool operator==(const MarkdownHtmlStyle &, const MarkdownHtmlStyle &) = default;
};

// One top-level piece of a document: rich text for prose, or a code panel.
struct MarkdownBlock
{
    enum class Kind { prose, code };

    Kind kind = Kind::prose;
    QString html;                    // prose only
    QString code;                    // code only
    std::optional<QString> language; // code only: the fence's info word

    friend bool operator==(const MarkdownBlock &, const MarkdownBlock &) = default;
};

// Turns Markdown (GitHub flavour, raw HTML shown as text) into top-level blocks.
// Never fails: any input, also a half-received one, yields some blocks.
class MarkdownParser
{
public:
    [[nodiscard]] static QList<MarkdownBlock> parse(const QString &source, const MarkdownHtmlStyle &style);
};

// Parses a text that grows at its end (an answer being revealed) into the
// blocks MarkdownParser::parse gives for it, without parsing the whole text on
// every call. The blocks before the last point that no later text can change
// are kept and only the rest is parsed again: a point after a blank line whose
// line opens a block of its own (no item of a list just above, no quote after
// a quote, no indented line that could continue the blocks above), with no
// code fence left open before it, both of which md4c itself is asked. A link reference
// definition anywhere (it may change blocks on either side), another style or
// a change before the kept point parses the text whole.
class GrowingMarkdownParser
{
public:
    [[nodiscard]] QList<MarkdownBlock> parse(const QString &source, const MarkdownHtmlStyle &style);
    // How much of the last text the kept blocks stand for.
    [[nodiscard]] qsizetype keptLength() const { return m_keptLength; }

private:
    void forget();
    // Keeps the blocks of `source` up to the last safe point in the text after
    // the kept part, if there is one; `tailBlocks` are that text's blocks.
    void advance(const QString &source, QList<MarkdownBlock> &tailBlocks);

    MarkdownHtmlStyle m_style;
    bool m_hasStyle = false;
    qsizetype m_keptLength = 0;       // the kept blocks' text: source.left(m_keptLength)
    QString m_keptText;               // that text and the character after it, which must stay
    QList<MarkdownBlock> m_keptBlocks;
    qsizetype m_refusedAt = -1;       // a point md4c found inside an open fence: not asked again
    std::optional<MarkdownBlock> m_probe; // the block a lone "z" parses to, in m_style
};

} // namespace corvana
