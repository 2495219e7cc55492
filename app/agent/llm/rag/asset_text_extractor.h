#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The part after the last "." of the whole path, lower-cased; empty without one.
[[nodiscard]] QString fileExtension(const QString &path);
// The text runs of each paragraph of a Word body; entities stay as written.
[[nodiscard]] std::optional<QString> docxToText(const QString &xml);
[[nodiscard]] std::optional<QString> htmlToText(const QString &html);

// Plain text of one stored file, chosen by its extension: images through the
// host's text recognition, Word documents, HTML, plain text and Markdown.
// Never throws: a failure is one warning line and no text, so one bad file
// never stops an indexing run.
class AssetTextExtractor
{
public:
    QCoro::Task<std::optional<QString>> extract(QString path);
};

} // namespace corvana
