#pragma once

#include "app/agent/llm/text_embedder.h"

namespace corvana {

// The model-free fallback: signed counts of hashed character bigrams, L2-normalised.
class BigramEmbedder : public TextEmbedder
{
public:
    static constexpr int dimensions = 128;

    [[nodiscard]] QString version() const override { return QStringLiteral("v1-bigram"); }
    [[nodiscard]] int dims() const override { return dimensions; }
    QCoro::Task<std::vector<double>> embedQuery(QString text) override;
    QCoro::Task<std::vector<double>> embedPassage(QString text) override;
    [[nodiscard]] PassageFunction passageFunction() const override { return &embed; }

    // Queries and passages share this vector.
    [[nodiscard]] static std::vector<double> embed(const QString &text);
};

} // namespace corvana
