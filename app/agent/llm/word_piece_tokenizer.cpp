/*
 * Turns text into WordPiece ids as a tokenizer.json describes. fromJson builds the immutable
 * vocabulary, limits, folding switches and special-token pattern; encode then cuts the text at
 * special tokens, sends the stretches between them through basicSplit and each resulting word
 * through wordPiece. The splitting works on UTF-32 so that one element is one code point, and goes
 * back to QString for normalization and vocabulary lookups.
 */
#include "app/agent/llm/word_piece_tokenizer.h"

#include "app/agent/llm/punctuation_ranges.h"
#include "app/core/json.h"
#include "app/core/json_reader.h"

#include <algorithm>

namespace corvana {

namespace {

// Code points of UTF-16 text; an unpaired surrogate stands for itself.
std::u32string codePoints(QStringView text)
{
    std::u32string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A valid pair becomes one code point and uses up both units: D83D DE00 gives U+1F600. The
        // bounds test comes before the look at the next unit.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

// Takes a half-open range, so wordPiece can convert part of a word without first copying it out.
QString fromCodePoints(const char32_t *begin, const char32_t *end)
{
    QString out;
    out.reserve(static_cast<qsizetype>(end - begin));
    for (const char32_t *p = begin; p != end; ++p) {
        if (QChar::requiresSurrogates(*p)) {
            out.append(QChar(QChar::highSurrogate(*p)));
            out.append(QChar(QChar::lowSurrogate(*p)));
        } else {
            out.append(QChar(static_cast<char16_t>(*p)));
        }
    }
    return out;
}

// Drops control characters, 127 to 160, zero-width and directional marks, line separators, the
// byte order mark and the replacement character. A dropped character leaves no space behind, so
// its neighbours join.
bool isKept(char32_t c)
{
    if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 126))
        return true;
    if (c < 161 || c > 0x10FFFF || c == 0xFFFD || c == 0xFEFF)
        return false;
    return !((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F));
}

// Covers ideograph blocks only. Kana and Hangul are outside them and stay grouped into words.
bool isCjk(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF)
        || (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B820 && c <= 0x2CEAF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// Canonical decomposition splits "é" into "e" and a combining acute, and the non-spacing mark is
// then dropped. The result is not composed again.
std::u32string stripAccents(const std::u32string &text)
{
    const QString decomposed = fromCodePoints(text.data(), text.data() + text.size())
                                   .normalized(QString::NormalizationForm_D);
    std::u32string out;
    for (char32_t c : codePoints(decomposed)) {
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            out.push_back(c);
    }
    return out;
}

struct Folding
{
    bool lowercase = false;
    // Unset is kept apart from false, because fromJson lets an unset value follow the lowercase
    // switch.
    std::optional<bool> stripAccents;
};

// The normalizers that fold: a BertNormalizer's two switches, or the
// Lowercase and StripAccents steps, also inside a Sequence.
void readFolding(const Json &normalizer, Folding &folding)
{
    if (!normalizer.is_object())
        return;
    const QString type = json::stringAt(normalizer, "type").value_or(QString());
    if (type == QLatin1String("BertNormalizer")) {
        // Lowercasing is on when a BertNormalizer does not mention it, while a missing
        // strip_accents stays unset.
        folding.lowercase = json::boolAt(normalizer, "lowercase").value_or(true);
        folding.stripAccents = json::boolAt(normalizer, "strip_accents");
    } else if (type == QLatin1String("Lowercase")) {
        folding.lowercase = true;
    } else if (type == QLatin1String("StripAccents")) {
        folding.stripAccents = true;
    } else if (type == QLatin1String("Sequence")) {
        const auto it = normalizer.find("normalizers");
        if (it != normalizer.end() && it->is_array()) {
            // Steps share one Folding, so their switches add up. Types not named here change
            // nothing, and without a normalizer both switches stay off.
            for (const Json &step : *it)
                readFolding(step, folding);
        }
    }
}

} // namespace

WordPieceTokenizer WordPieceTokenizer::fromJson(const QString &fileText)
{
    const std::optional<Json> parsed = json::parse(fileText);
    if (!parsed)
        throw JsonReadError(QString(), QStringLiteral("tokenizer.json 不是有效的 JSON"));
    const JsonReader root = readObject(*parsed, QStringLiteral("tokenizer.json"));
    const JsonReader model = root.object("model");
    const JsonReader vocab = model.object("vocab");

    WordPieceTokenizer t;
    for (const auto &[piece, id] : vocab.json().items()) {
        if (!id.is_number_integer())
            vocab.fail(piece.c_str(), QStringLiteral("expected an integer id"));
        t.m_vocab.insert(json::toQString(piece), id.get<qint64>());
    }
    for (const JsonReader &added : root.array("added_tokens")) {
        const QString content = added.text("content");
        const qint64 id = added.integer("id");
        // Replaces the id of a vocabulary entry with the same text, so added tokens win.
        t.m_vocab.insert(content, id);
        // An empty content would match everywhere without consuming anything.
        if (!content.isEmpty())
            t.m_specialTokens.push_back({content, id});
    }
    // Looked up after the added tokens are merged, so markers listed only there are found too. The
    // numbers apply when the file has none.
    t.m_clsId = t.m_vocab.value(QStringLiteral("[CLS]"), 101);
    t.m_sepId = t.m_vocab.value(QStringLiteral("[SEP]"), 102);
    t.m_unkId = t.m_vocab.value(QStringLiteral("[UNK]"), 100);
    t.m_maxInputCharsPerWord = static_cast<int>(model.integerOr("max_input_chars_per_word", 100));
    if (const auto truncation = root.optObject("truncation"))
        t.m_maxLength = static_cast<int>(truncation->integerOr("max_length", 256));

    Folding folding;
    readFolding(root.at("normalizer"), folding);
    t.m_lowercase = folding.lowercase;
    // An unset strip_accents follows lowercase, as the normalizer itself does.
    t.m_stripAccents = folding.stripAccents.value_or(folding.lowercase);

    if (!t.m_specialTokens.empty()) {
        QStringList alternatives;
        // Escaping is needed because "[SEP]" would otherwise be a character class matching a
        // single letter. Alternatives are tried in file order, so where two match at the same
        // place the earlier one wins.
        for (const SpecialToken &s : t.m_specialTokens)
            alternatives.append(QRegularExpression::escape(s.content));
        t.m_specialTokenPattern.emplace(alternatives.join(QLatin1Char('|')));
        t.m_specialTokenPattern->optimize();
    }
    return t;
}

std::vector<qint64> WordPieceTokenizer::encode(const QString &text) const
{
    std::vector<qint64> ids{m_clsId};
    // Keeps one place for the closing [SEP]: a maximum of 256 allows 255 ids before it. The floor
    // of 1 stops a maximum of 0 from becoming a huge unsigned number.
    const size_t cap = static_cast<size_t>(std::max(m_maxLength - 1, 1));
    qsizetype pos = 0;
    bool full = false;
    while (pos < text.size() && !full) {
        // Stays without a match when there is no pattern, so the rest of the text is handled as
        // one plain segment.
        QRegularExpressionMatch match;
        if (m_specialTokenPattern)
            match = m_specialTokenPattern->match(text, pos);
        const bool found = match.hasMatch() && match.capturedLength() > 0;
        if (found && match.capturedStart() == pos) {
            const QStringView matched = match.capturedView();
            const auto token = std::find_if(m_specialTokens.begin(), m_specialTokens.end(),
                                            [&](const SpecialToken &s) { return matched.contains(s.content); });
            if (ids.size() >= cap)
                break;
            ids.push_back(token->id);
            pos = match.capturedEnd();
            continue;
        }
        // Plain text runs up to the next special token, which the following round then finds at
        // pos: "hi [SEP] yo" is handled as "hi ", the token and " yo". The segment is never empty,
        // so the loop advances.
        const qsizetype end = found ? match.capturedStart() : text.size();
        for (const std::u32string &word : basicSplit(text.sliced(pos, end - pos))) {
            for (qint64 id : wordPiece(word)) {
                // The limit may fall inside a word, leaving only its first pieces. The flag
                // carries the stop out through both outer loops.
                if (ids.size() >= cap) {
                    full = true;
                    break;
                }
                ids.push_back(id);
            }
            if (full)
                break;
        }
        pos = end;
    }
    // Every way out of the loop leads here, so even a cut-off text ends with [SEP].
    ids.push_back(m_sepId);
    return ids;
}

// All ones, since encode adds no padding to be masked out.
std::vector<qint64> WordPieceTokenizer::attentionMask(const std::vector<qint64> &ids)
{
    return std::vector<qint64>(ids.size(), 1);
}

// All zeros, since the ids form a single segment and not a sentence pair.
std::vector<qint64> WordPieceTokenizer::tokenTypeIds(const std::vector<qint64> &ids)
{
    return std::vector<qint64>(ids.size(), 0);
}

std::vector<std::u32string> WordPieceTokenizer::basicSplit(const QString &segment) const
{
    std::u32string spaced;
    for (char32_t c : codePoints(segment)) {
        if (!isKept(c))
            continue;
        // The added spaces make each ideograph a word of its own: "ab中文" splits into "ab", "中" and
        // "文".
        if (isCjk(c)) {
            spaced.push_back(U' ');
            spaced.push_back(c);
            spaced.push_back(U' ');
        } else {
            spaced.push_back(c);
        }
    }
    if (m_stripAccents)
        spaced = stripAccents(spaced);
    if (m_lowercase) {
        // Maps one code point to one code point, so the text keeps its length and can be changed
        // in place.
        for (char32_t &c : spaced)
            c = QChar::toLower(c);
    }

    std::vector<std::u32string> words;
    std::u32string word;
    auto emit = [&] {
        // The test keeps runs of separators from producing empty words. The clear afterwards
        // matters because a moved-from string has no specified content.
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    for (char32_t c : spaced) {
        if (QChar::isSpace(c)) {
            emit();
        } else if (isPunctuation(c)) {
            emit();
            // Punctuation ends the current word and is kept as its own: "don't" gives "don", "'"
            // and "t".
            words.emplace_back(1, c);
        } else {
            word.push_back(c);
        }
    }
    // The last word has no separator after it to trigger this.
    emit();
    return words;
}

// Greedy longest match from the left. With "play" and "##ing" as the longest matches, "playing"
// shrinks from the end until "play" is found, then continues at index 4 with "##ing". An empty
// word gives no ids.
std::vector<qint64> WordPieceTokenizer::wordPiece(const std::u32string &word) const
{
    if (word.size() > static_cast<size_t>(m_maxInputCharsPerWord))
        return {m_unkId};
    std::vector<qint64> ids;
    const char32_t *data = word.data();
    size_t start = 0;
    while (start < word.size()) {
        std::optional<qint64> found;
        size_t end = word.size();
        for (; end > start; --end) {
            QString piece = fromCodePoints(data + start, data + end);
            if (start > 0)
                piece.prepend(QStringLiteral("##"));
            const auto it = m_vocab.constFind(piece);
            if (it != m_vocab.constEnd()) {
                found = *it;
                break;
            }
        }
        // One unmatched stretch turns the whole word into a single unknown id, and the pieces
        // already found are discarded.
        if (!found)
            return {m_unkId};
        ids.push_back(*found);
        // A match implies end is greater than start, so each round consumes at least one code
        // point.
        start = end;
    }
    return ids;
}

bool WordPieceTokenizer::isPunctuation(char32_t c)
{
    // Counts all ASCII symbols, including "$", "+" and "<", which Unicode does not class as
    // punctuation.
    if (c <= 126)
        return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    if (c > 0xFFFF)
        return false;
    const auto &ranges = tokenizer::punctuationRanges;
    // Finds the first range starting after c, so only the one before it can contain c. This relies
    // on the table being sorted by first and free of overlaps; the begin() test covers a c below
    // the first range.
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                     [](char32_t v, const tokenizer::CodeRange &r) { return v < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

} // namespace corvana
