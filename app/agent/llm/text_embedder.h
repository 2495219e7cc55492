#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace corvana {

// Turns a text into `dims` doubles. Every stored vector carries its embedder's
// version, and vectors of different versions are never compared.
class TextEmbedder
{
public:
    virtual ~TextEmbedder() = default;

    [[nodiscard]] virtual QString version() const = 0;
    [[nodiscard]] virtual int dims() const = 0;
    // For the text a user searches with.
    virtual QCoro::Task<std::vector<double>> embedQuery(QString text) = 0;
    // For stored documents.
    virtual QCoro::Task<std::vector<double>> embedPassage(QString text) = 0;

    // The same passage vector computed in place, callable from any thread, when
    // the engine can: large batches then embed on pool threads while the parts
    // before them are written. Only for a quick one: the batch's transaction,
    // and so every other statement of the database, waits on it.
    using PassageFunction = std::vector<double> (*)(const QString &text);
    [[nodiscard]] virtual PassageFunction passageFunction() const { return nullptr; }
};

} // namespace corvana
