#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvana {

// One coloured piece of a code block; `className` is empty for unclassed text.
struct HighlightRun
{
    QString text;
    QString className;

    friend bool operator==(const HighlightRun &, const HighlightRun &) = default;
};

// A small rule tokenizer for the languages answers usually quote. Stateless;
// an unknown language is reported as no result so the caller can fall back.
class CodeHighlighter
{
public:
    // Runs in source order whose texts join to `code`; nothing for an unknown language.
    [[nodiscard]] static std::optional<QList<HighlightRun>> parse(const QString &code, const QString &language);
    [[nodiscard]] static bool knowsLanguage(const QString &language);
};

} // namespace corvana
