/*
 * Pins EcmaRegex to ECMAScript matching semantics where Perl-style engines tend to differ.
 * matches_data() fills a table of pattern, flags, text and expected first match, and matches()
 * runs once per row, checking that match() and test() agree. replaceAndCache() covers editing
 * text, the shared instances handed out by cached(), and how an invalid pattern behaves.
 */
#include "ecma_regex_test.h"

#include "app/core/ecma_regex.h"

#include <QTest>

using namespace corvana;
using namespace Qt::StringLiterals;

// Lets the flags travel through the table's typed columns. It sits at global scope with a
// qualified name and must come before the first template use of the type.
Q_DECLARE_METATYPE(corvana::EcmaRegex::Flags)

void EcmaRegexTest::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<EcmaRegex::Flags>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // null: no match

    const EcmaRegex::Flags none = EcmaRegex::NoFlags;
    const EcmaRegex::Flags multi = EcmaRegex::MultiLine;
    const EcmaRegex::Flags caseless = EcmaRegex::IgnoreCase;
    // A default QString is null, which is not the same as an empty one. matches() reads null as
    // "no match", so a row expecting a zero-length match would need an empty literal instead.
    const QString noMatch;

    QTest::newRow("U+3000 is white space") << u"a\\sb"_s << none << u"a\u3000b"_s << u"a\u3000b"_s;
    QTest::newRow("U+00A0 is white space") << u"a\\sb"_s << none << u"a\u00A0b"_s << u"a\u00A0b"_s;
    QTest::newRow("U+FEFF in a class") << u"[\\s,]+"_s << none << u"x\uFEFF,y"_s << u"\uFEFF,"_s;
    QTest::newRow("\\S refuses U+3000") << u"\\S+"_s << none << u"\u3000ab\u3000"_s << u"ab"_s;
    // U+2028 counts as white space in ECMAScript, so the negated class stops after "ab" and never
    // reaches "c".
    QTest::newRow("\\S in a class") << u"^[\\S]+"_s << none << u"ab\u2028c"_s << u"ab"_s;
    QTest::newRow("full-width digit is no \\d") << u"\\d"_s << none << u"\uFF13"_s << noMatch;
    QTest::newRow("\\d in a class") << u"[\\d.]+"_s << none << u"v1.25\uFF13"_s << u"1.25"_s;
    QTest::newRow("\\D takes a full-width digit") << u"\\D"_s << none << u"\uFF13"_s << u"\uFF13"_s;
    QTest::newRow("\\w is ASCII") << u"\\w+"_s << none << u"中ab_1中"_s << u"ab_1"_s;
    QTest::newRow("dot refuses CR") << u"a.b"_s << none << u"a\rb"_s << noMatch;
    QTest::newRow("dot refuses LF") << u"a.b"_s << none << u"a\nb"_s << noMatch;
    QTest::newRow("dot refuses U+2028") << u"a.b"_s << none << u"a\u2028b"_s << noMatch;
    QTest::newRow("dot refuses U+2029") << u"a.b"_s << none << u"a\u2029b"_s << noMatch;
    // The dot refuses exactly LF, CR, U+2028 and U+2029. U+0085 is a line break in Unicode but not
    // in that set.
    QTest::newRow("dot takes U+0085") << u"a.b"_s << none << u"a\u0085b"_s << u"a\u0085b"_s;
    // In Perl-style engines a plain $ also matches before a final LF, which would wrongly find "a"
    // here.
    QTest::newRow("$ is the end only") << u"a$"_s << none << u"a\n"_s << noMatch;
    QTest::newRow("$ at the end") << u"a$"_s << none << u"ba"_s << u"a"_s;
    QTest::newRow("multi-line $ before LF") << u"a$"_s << multi << u"a\nb"_s << u"a"_s;
    QTest::newRow("multi-line $ before U+2029") << u"a$"_s << multi << u"a\u2029b"_s << u"a"_s;
    QTest::newRow("^ is the start only") << u"^b"_s << none << u"a\nb"_s << noMatch;
    QTest::newRow("multi-line ^ after CR") << u"^b"_s << multi << u"a\rb"_s << u"b"_s;
    QTest::newRow("multi-line ^ after U+2028") << u"^b"_s << multi << u"a\u2028b"_s << u"b"_s;
    QTest::newRow("multi-line ^ not mid-line") << u"^b"_s << multi << u"ab"_s << noMatch;
    QTest::newRow("\\u range of ideographs") << u"[\\u4e00-\\u9fff]+"_s << none << u"ab中文c"_s << u"中文"_s;
    QTest::newRow("\\u outside a class") << u"\\u534e"_s << none << u"华兴"_s << u"华"_s;
    QTest::newRow("\\u without four digits is u") << u"\\u12"_s << none << u"u12"_s << u"u12"_s;
    QTest::newRow("\\x escape") << u"\\x41"_s << none << u"zA"_s << u"A"_s;
    QTest::newRow("case-sensitive by default") << u"word"_s << none << u"Word"_s << noMatch;
    QTest::newRow("/i when asked") << u"word"_s << caseless << u"Word"_s << u"Word"_s;
    // Perl-style engines read \h as horizontal space and \z as the end of the text; here both
    // stand for the bare letter.
    QTest::newRow("identity escape of a letter") << u"\\h\\z"_s << none << u"hz"_s << u"hz"_s;
    QTest::newRow("\\v is vertical tab only") << u"\\v"_s << none << u"\n"_s << noMatch;
    QTest::newRow("[^] takes a line break") << u"a[^]b"_s << none << u"a\nb"_s << u"a\nb"_s;
    QTest::newRow("[] never matches") << u"a[]"_s << none << u"a"_s << noMatch;
    // Perl-style engines can take "[:" inside a class as the start of a POSIX class name. Here
    // both are ordinary members, and the match ends before "]".
    QTest::newRow("[ inside a class") << u"[[:]+"_s << none << u"x[:]"_s << u"[:"_s;
    QTest::newRow("lazy group and lookahead") << u"(.+?)(?=跟进)"_s << none << u"华兴跟进"_s << u"华兴"_s;
    QTest::newRow("\\b stays a word boundary") << u"\\bab\\b"_s << none << u"x ab y"_s << u"ab"_s;
    QTest::newRow("\\b in a class is backspace") << u"[\\b]"_s << none << u"a\bb"_s << u"\b"_s;
}

void EcmaRegexTest::matches()
{
    QFETCH(QString, pattern);
    QFETCH(EcmaRegex::Flags, flags);
    QFETCH(QString, text);
    QFETCH(QString, found);
    const EcmaRegex regex(pattern, flags);
    // On failure the message shows the translated pattern, since that is where a syntax error
    // would show.
    QVERIFY2(regex.isValid(), qPrintable(EcmaRegex::translate(pattern, flags)));
    const auto match = regex.match(text);
    QCOMPARE(match.hasMatch(), !found.isNull());
    QCOMPARE(regex.test(text), !found.isNull());
    if (!found.isNull())
        QCOMPARE(match.captured(0), found);
}

void EcmaRegexTest::replaceAndCache()
{
    const EcmaRegex trailing(u"[的了吗\\s]+$");
    QCOMPARE(trailing.removeFirst(u"华兴的 吗"_s), u"华兴"_s);
    const EcmaRegex ws(u"\\s+");
    QCOMPARE(ws.replaceAll(u"a\u3000 b\tc"_s, u"-"_s), u"a-b-c"_s);
    QCOMPARE(ws.replaceFirst(u"a b c"_s, u"-"_s), u"a-b c"_s);
    QCOMPARE(ws.removeAll(u"no-space"_s), u"no-space"_s);

    // Both results are held as references, so equal addresses prove that one instance is shared
    // and not merely an equal copy.
    const auto &first = EcmaRegex::cached(u"制造业(?:行业)?的?客户"_s);
    const auto &again = EcmaRegex::cached(u"制造业(?:行业)?的?客户"_s);
    QCOMPARE(&first, &again);
    QVERIFY(&EcmaRegex::cached(u"制造业(?:行业)?的?客户"_s, EcmaRegex::IgnoreCase) != &first);
    QVERIFY(first.test(u"查制造业行业的客户"_s));

    // An unclosed group makes the object invalid without throwing. It then matches nothing, not
    // even its own source text, and replacing returns the input unchanged.
    const EcmaRegex broken(u"(a");
    QVERIFY(!broken.isValid());
    QVERIFY(!broken.test(u"(a"_s));
    QCOMPARE(broken.replaceAll(u"(a"_s, u"x"_s), u"(a"_s);
}

#include "moc_ecma_regex_test.cpp"
