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

} // namespace corvana
