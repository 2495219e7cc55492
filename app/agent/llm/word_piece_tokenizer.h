#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace corvana {

// BERT WordPiece ids ([CLS] … [SEP]) for the embedding model, read from the
// model's tokenizer.json: vocabulary, added tokens, the two limits and the
// normalizer's case and accent folding. Building fails with JsonReadError on a
// malformed file; encoding never fails.
class WordPieceTokenizer
{
public:
    [[nodiscard]] static WordPieceTokenizer fromJson(const QString &fileText);

    // At most the file's "max_length" ids, [CLS] first and [SEP] last.
    [[nodiscard]] std::vector<qint64> encode(const QString &text) const;
    [[nodiscard]] static std::vector<qint64> attentionMask(const std::vector<qint64> &ids);
    [[nodiscard]] static std::vector<qint64> tokenTypeIds(const std::vector<qint64> &ids);

    // Cleaned, CJK-spaced, folded as the normalizer asks, split at white space and punctuation.
    [[nodiscard]] std::vector<std::u32string> basicSplit(const QString &segment) const;
    [[nodiscard]] std::vector<qint64> wordPiece(const std::u32string &word) const;
    [[nodiscard]] static bool isPunctuation(char32_t c);

    [[nodiscard]] bool lowercases() const { return m_lowercase; }
    [[nodiscard]] bool stripsAccents() const { return m_stripAccents; }
    [[nodiscard]] int maxLength() const { return m_maxLength; }

private:
    WordPieceTokenizer() = default;

    struct SpecialToken
    {
        QString content;
        qint64 id;
    };

    QHash<QString, qint64> m_vocab;
    qint64 m_clsId = 101;
    qint64 m_sepId = 102;
    qint64 m_unkId = 100;
    int m_maxInputCharsPerWord = 100;
    int m_maxLength = 256;
    bool m_lowercase = false;
    bool m_stripAccents = false;
    std::vector<SpecialToken> m_specialTokens;
    // Compiled once when the tokenizer is built; absent without added tokens.
    std::optional<QRegularExpression> m_specialTokenPattern;
};

} // namespace corvana
