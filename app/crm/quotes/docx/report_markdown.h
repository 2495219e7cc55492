#pragma once

#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// A report held as markdown, read into the writer's sections: headings,
// bullets, quotes, fenced code, pipe tables and paragraphs. A table closes its
// section, so text after it lands in a new one. Never empty, never fails.
[[nodiscard]] Json markdownToDocxBlocks(const QString &text);

// Pieces of at most 3500 units, cut at sentence ends where there are some.
[[nodiscard]] QStringList splitLongParagraph(const QString &text);
[[nodiscard]] QStringList parseMarkdownTableRow(const QString &line);
// Drops "**", "__" and "`", folds white space, trims.
[[nodiscard]] QString cleanInlineMarkdown(const QString &text);
[[nodiscard]] Json newReportSection(const std::optional<QString> &heading = std::nullopt);
// No paragraphs, bullets, quote, code or table; the heading does not count.
[[nodiscard]] bool isEmptyReportSection(const Json &section);

// Whether a research report has anything to write (the first 40 sections).
// Throws DocxError when a list block is not a list.
[[nodiscard]] bool hasReportContent(const Json &sections);
[[nodiscard]] bool sectionHasContent(const Json &value);

inline constexpr qsizetype reportParagraphMaxLength = 3500;

} // namespace corvana
