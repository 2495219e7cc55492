#pragma once

#include "app/core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvana {

// Lenient readers of the texts the model writes into a win/loss review: a JSON
// array, often inside a Markdown code fence, sometimes with missing commas or
// escaped line breaks, sometimes a plain sentence. None of them throws; each
// falls back step by step to a simpler reading.

// Field key → Chinese label, in display order.
using AiFieldLabels = QList<QPair<QString, QString>>;

// The labels of every field an improvement object may carry.
[[nodiscard]] const AiFieldLabels &improvementLabels();

// A free text without fence markers, with escaped breaks and quotes made real
// and runs of blank lines and spaces squeezed.
[[nodiscard]] QString cleanAiText(const QString &text);

// A strict JSON array of texts; anything else is an empty list.
[[nodiscard]] QStringList parseAiStringList(const QString &text);

// A list of texts, fence stripped, a missing comma repaired, loose quoted
// runs picked out; a plain sentence is its own one item.
[[nodiscard]] QStringList parseAiFencedStringList(const QString &text);

// A list of JSON objects (key order kept); empty when the text is no array.
[[nodiscard]] std::vector<Json> parseAiObjectList(const QString &text);

// Puts back the commas a model leaves out between quoted runs and between
// objects ("}{"); a text that is not bracketed stays as it is.
[[nodiscard]] QString repairJsonArrayOfObjects(const QString &text);

// Brace pairs without inner braces read as flat objects; every value a text.
[[nodiscard]] std::vector<Json> extractLooseJsonObjects(const QString &text);

// The raw improvement text for display when nothing structured was found.
[[nodiscard]] QString cleanImprovementRaw(const QString &text);

// The display text of the improvement suggestions: objects as labelled
// bullets, texts as bullets, else the cleaned raw text.
[[nodiscard]] QString improvementText(const QString &text);

// "• label：value" per object, later non-empty fields indented on their own line.
[[nodiscard]] QString formatImprovementObjects(const std::vector<Json> &objects, const AiFieldLabels &labels);

} // namespace corvana
