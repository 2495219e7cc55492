/*
 * Feeds small hand-written tokenizer files to WordPieceTokenizer and compares the ids, words and
 * flags that come back. The tests share one builder for the JSON text, whose vocabulary is just
 * large enough that each expected id can be traced by hand. The data slots supply rows to the slot
 * of the same name; the other slots check the limits on word length and sequence length and the
 * defaults used when the file leaves settings out.
 */
#include "tests/agent/llm/word_piece_tokenizer_test.h"

#include "app/agent/llm/word_piece_tokenizer.h"
#include "app/core/json.h"
#include "app/core/json_reader.h"

#include <QTest>

using namespace corvana;

namespace {

const char *const noFolding = "null";
const char *const bertFolding = R"({"type": "BertNormalizer", "lowercase": true, "strip_accents": null})";

// Both arguments are pasted in as raw JSON. The extra text lands directly after the normalizer
// value, so it must start with its own comma, as in the truncation entry used further down.
QString tokenizerFile(const char *normalizer = noFolding, const char *extra = "")
{
    return QString::fromUtf8(R"({
  "added_tokens": [{"id": 101, "content": "[CLS]"}, {"id": 50, "content": "[MARK]"}],
  "normalizer": )") + QString::fromUtf8(normalizer) + QString::fromUtf8(extra) + QString::fromUtf8(R"(,
  "model": {"vocab": {
    "[PAD]": 0, "[UNK]": 1, "[CLS]": 101, "[SEP]": 102,
    "客": 2, "户": 3, "a": 4, "b": 5, "c": 6, "A": 7, "##B": 8, "##C": 9, "##b": 10, "##c": 11,
    "ab": 12, ",": 13, "##a": 14, "crm": 15, "。": 16
  }}
})");
}

std::vector<qint64> ids(std::initializer_list<qint64> list)
{
    return list;
}

QStringList words(const std::vector<std::u32string> &list)
{
    QStringList out;
    for (const auto &w : list)
        out.append(QString::fromUcs4(w.data(), static_cast<qsizetype>(w.size())));
    return out;
}

} // namespace

void WordPieceTokenizerTest::encode_data()
{
    QTest::addColumn<QString>("normalizer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<qint64>>("expected");
    const QString plain = QString::fromUtf8(noFolding);
    const QString folding = QString::fromUtf8(bertFolding);
    // 101 and 102 are the [CLS] and [SEP] ids that frame every sequence, so even empty text yields
    // these two.
    QTest::newRow("empty") << plain << QString() << ids({101, 102});
    QTest::newRow("ideographs and capitals kept") << plain << QStringLiteral("客户ABC") << ids({101, 2, 3, 7, 8, 9, 102});
    // Folding changes the pieces as well as the case: "abc" is matched longest first as "ab" (12)
    // and then "##c" (11), while the unfolded "ABC" above needs three pieces, 7, 8 and 9.
    QTest::newRow("ideographs and capitals folded") << folding << QStringLiteral("客户ABC") << ids({101, 2, 3, 12, 11, 102});
    QTest::newRow("upper-case word is known once folded") << folding << QStringLiteral("CRM") << ids({101, 15, 102});
    // The vocabulary has "crm" but no entry that starts an upper-case "CRM", so the whole word
    // becomes the unknown id 1.
    QTest::newRow("upper-case word is unknown unfolded") << plain << QStringLiteral("CRM") << ids({101, 1, 102});
    QTest::newRow("accents follow lower-casing") << folding << QStringLiteral("Ábc") << ids({101, 12, 11, 102});
    QTest::newRow("accents kept unfolded") << plain << QStringLiteral("ábc") << ids({101, 1, 102});
    // With accents kept, "Ábc" is only lowered to "ábc", and no entry begins with "á". The null
    // setting two rows up strips the accent because lower-casing is on.
    QTest::newRow("lower-case without accent stripping")
        << QStringLiteral(R"({"type": "BertNormalizer", "lowercase": true, "strip_accents": false})") << QStringLiteral("Ábc")
        << ids({101, 1, 102});
    QTest::newRow("lower-case inside a sequence")
        << QStringLiteral(R"({"type": "Sequence", "normalizers": [{"type": "Lowercase"}]})") << QStringLiteral("ABC")
        << ids({101, 12, 11, 102});
    // The added token ends the word before it: the "c" that follows is a word start (6), not the
    // continuation "##c" (11).
    QTest::newRow("added token mid-text") << plain << QStringLiteral("ab[MARK]c") << ids({101, 12, 50, 6, 102});
    // Without a match as an added token, the text is split at its brackets into "[", "mark" and
    // "]", and each part is unknown on its own.
    QTest::newRow("added token is case-sensitive") << folding << QStringLiteral("[mark]") << ids({101, 1, 1, 1, 102});
    // "ab" matches but "##z" does not exist; the piece already found is dropped and the word gives
    // a single unknown id.
    QTest::newRow("unknown word") << plain << QStringLiteral("abz") << ids({101, 1, 102});
}

void WordPieceTokenizerTest::encode()
{
    QFETCH(QString, normalizer);
    QFETCH(QString, text);
    QFETCH(std::vector<qint64>, expected);
    const auto tokenizer = WordPieceTokenizer::fromJson(tokenizerFile(normalizer.toUtf8().constData()));
    QCOMPARE(tokenizer.encode(text), expected);
    QCOMPARE(WordPieceTokenizer::attentionMask(expected), std::vector<qint64>(expected.size(), 1));
    QCOMPARE(WordPieceTokenizer::tokenTypeIds(expected), std::vector<qint64>(expected.size(), 0));
}

void WordPieceTokenizerTest::basicSplit_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("inner comma") << QStringLiteral("ab,c") << QStringList{QStringLiteral("ab"), QStringLiteral(","), QStringLiteral("c")};
    // The no-break space is removed like the zero-width marks and does not split, whereas the
    // ideographic space in the next row does.
    QTest::newRow("invisible marks vanish") << QStringLiteral("a\u200Bb\uFEFFc\u00A0d")
                                            << QStringList{QStringLiteral("abcd")};
    QTest::newRow("controls dropped, white space splits") << QStringLiteral("a\u0001b\t c\u3000d")
                                                          << QStringList{QStringLiteral("ab"), QStringLiteral("c"), QStringLiteral("d")};
    QTest::newRow("ideographs stand alone") << QStringLiteral("ab客户。")
                                            << QStringList{QStringLiteral("ab"), QStringLiteral("客"), QStringLiteral("户"), QStringLiteral("。")};
    // U+20000 takes two UTF-16 units in a QString, so this row fails if the splitter walks units
    // and not code points.
    QTest::newRow("astral ideograph") << QStringLiteral("a\U00020000b")
                                      << QStringList{QStringLiteral("a"), QStringLiteral("\U00020000"), QStringLiteral("b")};
}

void WordPieceTokenizerTest::basicSplit()
{
    QFETCH(QString, segment);
    QFETCH(QStringList, expected);
    const auto tokenizer = WordPieceTokenizer::fromJson(tokenizerFile());
    QCOMPARE(words(tokenizer.basicSplit(segment)), expected);
}

void WordPieceTokenizerTest::wordLengthLimit()
{
    const auto tokenizer = WordPieceTokenizer::fromJson(tokenizerFile());
    // One "a" and 99 times "##a" make 100 pieces. One letter more and the word is not split at all
    // but becomes unknown.
    QCOMPARE(tokenizer.wordPiece(std::u32string(100, U'a')).size(), size_t(100));
    QCOMPARE(tokenizer.wordPiece(std::u32string(101, U'a')), ids({1}));
}

void WordPieceTokenizerTest::maxLengthCapsTheIds()
{
    const auto tokenizer = WordPieceTokenizer::fromJson(tokenizerFile(noFolding, R"(, "truncation": {"max_length": 8})"));
    QCOMPARE(tokenizer.maxLength(), 8);
    const auto encoded = tokenizer.encode(QStringLiteral("a b c ab a b c [MARK] a b c"));
    // A limit of 8 counts both end markers, which leaves six pieces: a, b, c, ab, a, b. The
    // closing 102 is kept when the rest is cut off.
    QCOMPARE(encoded, ids({101, 4, 5, 6, 12, 4, 5, 102}));
    // Here the added token would be the seventh inner id, so the cap has to hold for added tokens
    // as well as for word pieces.
    QCOMPARE(tokenizer.encode(QStringLiteral("a b c ab a b [MARK] a")).size(), size_t(8));
}

void WordPieceTokenizerTest::defaultsWithoutTruncationOrUnk()
{
    const auto tokenizer = WordPieceTokenizer::fromJson(
        QStringLiteral(R"({"model": {"vocab": {"a": 4}}, "truncation": null})"));
    QCOMPARE(tokenizer.maxLength(), 256);
    QVERIFY(!tokenizer.lowercases());
    // With no "[UNK]" in the vocabulary the unknown id falls back to 100, and the end markers
    // still come out as 101 and 102.
    QCOMPARE(tokenizer.encode(QStringLiteral("a z")), ids({101, 4, 100, 102}));
    QCOMPARE(tokenizer.encode(QString(300, QLatin1Char('a')).split(QString()).join(QLatin1Char(' '))).size(), size_t(256));
}

void WordPieceTokenizerTest::punctuation_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ideographic full stop") << uint(0x3002) << true;
    QTest::newRow("full-width colon") << uint(0xFF1A) << true;
    QTest::newRow("ASCII comma") << uint(',') << true;
    // The dollar sign is a currency symbol in Unicode, yet it counts here; the yen and euro signs
    // below, outside ASCII, do not.
    QTest::newRow("ASCII dollar") << uint('$') << true;
    QTest::newRow("letter") << uint('a') << false;
    QTest::newRow("first range") << uint(0xA1) << true;
    QTest::newRow("last range end") << uint(0xFF65) << true;
    QTest::newRow("after last range") << uint(0xFF66) << false;
    QTest::newRow("yen sign is a symbol") << uint(0xA5) << false;
    QTest::newRow("euro sign is a symbol") << uint(0x20AC) << false;
    QTest::newRow("left double quote") << uint(0x201C) << true;
    // Unicode classes this code point as punctuation from a later version on, so the row pins an
    // answer that must not shift with the character data in use.
    QTest::newRow("added after Unicode 13") << uint(0x2E53) << false;
    QTest::newRow("above the BMP") << uint(0x1F600) << false;
}

void WordPieceTokenizerTest::punctuation()
{
    QFETCH(uint, codePoint);
    QFETCH(bool, expected);
    QCOMPARE(WordPieceTokenizer::isPunctuation(static_cast<char32_t>(codePoint)), expected);
}

void WordPieceTokenizerTest::malformedFileFails_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("not JSON") << QStringLiteral("{");
    QTest::newRow("not an object") << QStringLiteral("[]");
    QTest::newRow("no model") << QStringLiteral(R"({"vocab": {}})");
    QTest::newRow("no vocab") << QStringLiteral(R"({"model": {}})");
    QTest::newRow("text id") << QStringLiteral(R"({"model": {"vocab": {"a": "1"}}})");
    QTest::newRow("added token without text") << QStringLiteral(R"({"model": {"vocab": {}}, "added_tokens": [{"id": 1, "content": 2}]})");
}

void WordPieceTokenizerTest::malformedFileFails()
{
    QFETCH(QString, text);
    // Broken syntax and a wrong structure must surface as the same exception type, so a caller
    // needs one handler for both.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)WordPieceTokenizer::fromJson(text));
}

#include "moc_word_piece_tokenizer_test.cpp"
