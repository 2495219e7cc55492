/*
 * Tests the path from Markdown text to code shown on screen, in four layers. MarkdownParser is
 * checked for how it splits blocks and for the HTML of prose; GrowingMarkdownParser is then held
 * to the same result as a whole parse of the same text, for growing, random and edited input.
 * CodeHighlighter is checked by finding which run holds a given token. The last tests build
 * MarkdownCodeBlock widgets and work their toggle and copy buttons, finding the children by object
 * name. Widget tests create a TestEnv before the widget, so the widget is destroyed first.
 */
#include "markdown_blocks_test.h"

#include "app/core/logger.h"
#include "app/ui_kit/markdown/code_highlighter.h"
#include "app/ui_kit/markdown/markdown_code_block.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/markdown/markdown_parser.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <random>

#include "tests/support/test_env.h"

using namespace corvana;

namespace {

// Fixed colours and a fixed font name keep the expected HTML independent of the app's theme;
// proseHtml searches for the name Monospace.
MarkdownHtmlStyle plainStyle()
{
    MarkdownHtmlStyle s;
    s.text = QColor(0x11, 0x11, 0x11);
    s.secondaryText = QColor(0x22, 0x22, 0x22);
    s.link = QColor(0x33, 0x33, 0x33);
    s.border = QColor(0x44, 0x44, 0x44);
    s.codeFill = QColor(0x55, 0x55, 0x55);
    s.headerFill = QColor(0x66, 0x66, 0x66);
    s.monospaceFamily = QStringLiteral("Monospace");
    return s;
}

// "p" for prose, "c" for code, one letter per block.
QString kinds(const QList<MarkdownBlock> &blocks)
{
    QString out;
    for (const auto &b : blocks)
        out += b.kind == MarkdownBlock::Kind::code ? QLatin1Char('c') : QLatin1Char('p');
    return out;
}

// The class of the run that holds `code[offset]`, or "<split>" when the token spans runs.
QString classAt(const QList<HighlightRun> &runs, qsizetype offset, qsizetype length)
{
    // Start of the current run within the joined text. With runs "def", " " and "greet", offset 4
    // and length 5 fall wholly in the third run, which covers 4 to 9. Offset 2 and length 2 start
    // in "def" but end past 3, which gives "<split>".
    qsizetype pos = 0;
    for (const auto &run : runs) {
        if (offset >= pos && offset < pos + run.text.size())
            return offset + length <= pos + run.text.size() ? run.className : QStringLiteral("<split>");
        pos += run.text.size();
    }
    // Reached when the offset lies at or beyond the end of the joined runs.
    return QStringLiteral("<missing>");
}

} // namespace

void MarkdownBlocksTest::splitsTopLevelBlocks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expectedKinds");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language"); // "-" for none

    // Heading, paragraph, fence and table are one block each, hence "ppcp".
    QTest::newRow("answer") << QStringLiteral("# 本周客户\n\n共 3 家。\n\n```python\nx = 1\n```\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n")
                            << QStringLiteral("ppcp") << QStringLiteral("x = 1") << QStringLiteral("python");
    // The four spaces of indentation are not part of the code, and the line break between the two
    // lines stays.
    QTest::newRow("indented code has no language")
        << QStringLiteral("段落\n\n    indented\n    more\n") << QStringLiteral("pc") << QStringLiteral("indented\nmore")
        << QStringLiteral("-");
    // An unclosed fence runs to the end of the text, so the blank line and the line starting with
    // # are code too.
    QTest::newRow("open fence while streaming takes the rest")
        << QStringLiteral("intro\n\n```js\nlet a = 1\n\n# not a heading") << QStringLiteral("pc")
        << QStringLiteral("let a = 1\n\n# not a heading") << QStringLiteral("js");
    // Only the first word after the fence names the language, so "sql extra words" gives "sql".
    // Tildes open a fence as backticks do.
    QTest::newRow("info word only") << QStringLiteral("~~~sql extra words\nSELECT 1\n~~~") << QStringLiteral("c")
                                    << QStringLiteral("SELECT 1") << QStringLiteral("sql");
    // A code block in a list item or quote used to stay plain text without its panel.
    QTest::newRow("code inside a list gets its panel")
        << QStringLiteral("1. 安装\n\n   ```bash\n   npm i\n   ```\n") << QStringLiteral("pc") << QStringLiteral("npm i")
        << QStringLiteral("bash");
    QTest::newRow("indented code inside a quote gets its panel")
        << QStringLiteral("> 示例：\n>\n>     SELECT 1\n>\n> 结束") << QStringLiteral("pcp") << QStringLiteral("SELECT 1")
        << QStringLiteral("-");
}

void MarkdownBlocksTest::splitsTopLevelBlocks()
{
    QFETCH(QString, source);
    QFETCH(QString, expectedKinds);
    QFETCH(QString, code);
    QFETCH(QString, language);

    // The kinds are compared before the code, because the loop below would pass without checking
    // anything if no code block were found.
    const auto blocks = MarkdownParser::parse(source, plainStyle());
    QCOMPARE(kinds(blocks), expectedKinds);
    for (const auto &b : blocks) {
        if (b.kind != MarkdownBlock::Kind::code)
            continue;
        QCOMPARE(b.code, code);
        // A missing language is compared as "-", which keeps it apart from a language that is
        // present but empty.
        QCOMPARE(b.language.value_or(QStringLiteral("-")), language);
    }
}

void MarkdownBlocksTest::proseHtml_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");

    // The tags must reach the HTML as escaped text, so the rich text shows them instead of acting
    // on them.
    QTest::newRow("raw html stays text")
        << QStringLiteral("<b>x</b> <img src=\"a.png\" onerror=\"y\">")
        << QStringList{QStringLiteral("&lt;b&gt;x&lt;/b&gt;")}
        << QStringList{QStringLiteral("<b>"), QStringLiteral("<img")};
    // The alt text becomes the link text and the image address its target; with no img tag there
    // is no image to load.
    QTest::newRow("image loads nothing, becomes a filtered link")
        << QStringLiteral("![logo](file:///etc/passwd)")
        << QStringList{QStringLiteral("href=\"file:///etc/passwd\""), QStringLiteral(">logo</a>")}
        << QStringList{QStringLiteral("<img")};
    // The colon in the separator row sets the side: ":--" is left and "--:" is right, for header
    // and body cells alike.
    QTest::newRow("table with alignment")
        << QStringLiteral("| 名称 | 金额 |\n|:--|--:|\n| A | 12 |")
        << QStringList{QStringLiteral("<table"), QStringLiteral("<th align=\"left\""), QStringLiteral("<td align=\"right\""),
                       QStringLiteral(">名称<")}
        << QStringList{};
    // An unescaped quote in the address would end the href attribute early.
    QTest::newRow("link target escaped")
        << QStringLiteral("[查看](https://example.com/?a=1&b=\"2\")")
        << QStringList{QStringLiteral("<a href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\"")} << QStringList{};
    QTest::newRow("inline styles") << QStringLiteral("**粗** *斜* ~~删~~ `code`")
                                   << QStringList{QStringLiteral("<b>粗</b>"), QStringLiteral("<i>斜</i>"),
                                                  QStringLiteral("<s>删</s>"), QStringLiteral("font-family:'Monospace'")}
                                   << QStringList{};
    QTest::newRow("task list") << QStringLiteral("- [x] 已完成\n- [ ] 待办")
                               << QStringList{QStringLiteral("\u2611 已完成"), QStringLiteral("\u2610 待办")}
                               << QStringList{};
}

void MarkdownBlocksTest::proseHtml()
{
    QFETCH(QString, source);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);

    // Joins the HTML of the blocks, so a row need not say which block holds a part.
    QString html;
    for (const auto &b : MarkdownParser::parse(source, plainStyle()))
        html += b.html;
    for (const auto &part : contains)
        QVERIFY2(html.contains(part), qPrintable(part + QStringLiteral(" missing in ") + html));
    for (const auto &part : lacks)
        QVERIFY2(!html.contains(part), qPrintable(part + QStringLiteral(" found in ") + html));
}

void MarkdownBlocksTest::growingParseMatchesWholeParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keeps"); // whether some blocks are kept by the end

    QTest::newRow("answer") << QStringLiteral("## 概览\n\n共 **3** 家客户。\n\n| 客户 | 金额 |\n|:--|--:|\n| 星河 | 120 |\n\n"
                                              "> 提示：下周出差。\n\n```sql\nSELECT 1;\n\nSELECT 2;\n```\n\n1. 报价\n2. 演示\n\n结束。")
                            << true;
    // Blank lines inside a fence do not end its block. In the second fence, three tildes cannot
    // close one opened with four, so "~~~" and "x" are code.
    QTest::newRow("blank lines and plain lines inside a fence")
        << QStringLiteral("前言\n\n```\nfoo\n\nbar\n\nbaz\n```\n\n之后\n\n~~~~\n~~~\n\nx\n~~~~\n\ny") << true;
    // A blank line does not end a list: the next item or an indented paragraph still belongs to
    // it. A list followed by a blank line therefore may not yet be complete.
    QTest::newRow("loose lists and continued items")
        << QStringLiteral("- a\n\n- b\n\n  b 的续段\n\nplain\n\n1. x\n\n2. y\n\n   y 的续段\n\ntext") << true;
    // A paragraph turns into a heading only when its underline arrives, so the text line alone
    // does not settle the block's kind.
    QTest::newRow("setext headings") << QStringLiteral("Title\n===\n\npara\n---\n\nnext\n\nlast\n=") << true;
    // The unindented "b" ends the item and with it the fence opened inside. The next fence line
    // then opens a new block, which holds "c".
    QTest::newRow("open fence in an item ends with the item")
        << QStringLiteral("- a\n  ```\n  code\n\nb\n```\n\nc\n```\n\nd") << true;
    // "lazy" carries no quote marker but continues the quote's paragraph, and the two indented
    // lines form one code block across the blank line between them.
    QTest::newRow("lazy quote and indented code")
        << QStringLiteral("> q1\nlazy\n\n> q2\n\nafter\n\n    code1\n\n    code2\nnot\n\nend") << true;
    QTest::newRow("fences, lists and quotes after other blocks")
        << QStringLiteral("```\nx\n```\n\n- a\n- b\n\n```py\ny\n```\n\n1. c\n\n> d\n\n- e\n\n~~~\nf\n~~~") << true;
    // Here a blank line is followed sometimes by more of the same list and sometimes by a new one:
    // "- b" goes on from "- a", while "* c" has another marker and starts afresh.
    QTest::newRow("items and quotes that go on after a blank line")
        << QStringLiteral("- a\n\n- b\n\n* c\n\n1. x\n\n2. y\n\n> q\n\n> r\n\n- s\n  ```\n  z\n  ```\n\n- t\n\n3) u")
        << true;
    QTest::newRow("a fence line closes a fence left open in an item")
        << QStringLiteral("para\n\n- a\n  ```\n\n```\n\nafter\n\n> q\n> ```\n\n~~~\n\nend") << true;
    // The definition comes last but turns "[x][1]" in the first paragraph into a link. Blocks kept
    // from before it would be wrong, so none may be kept at the end.
    QTest::newRow("reference definition changes an earlier block")
        << QStringLiteral("see [x][1]\n\nmore\n\n[1]: https://example.com\n\nend") << false;
}

void MarkdownBlocksTest::growingParseMatchesWholeParse()
{
    // Every prefix, revealed with the cursor behind it, gives the blocks of a whole parse.
    QFETCH(QString, text);
    QFETCH(bool, keeps);
    const MarkdownHtmlStyle style = plainStyle();
    // Step 1 tries each prefix; step 5 passes over several characters, including line breaks, in a
    // single update.
    for (const qsizetype step : {1, 5}) {
        // One parser lives through all prefixes of a step, as the blocks it keeps between calls
        // are what is being tested.
        GrowingMarkdownParser growing;
        // Running to size + step gives exactly one pass with the whole text and no cursor. For 12
        // characters and step 5, n is 0, 5, 10 and 15, and left(15) is the full text.
        for (qsizetype n = 0; n < text.size() + step; n += step) {
            // The cursor sits at the end while text is still to come, so a source is not simply
            // the previous one with more added: "a▌" is followed by "ab▌".
            const QString source = text.left(n) + (n < text.size() ? QStringLiteral("\u258C") : QString());
            QCOMPARE(growing.parse(source, style), MarkdownParser::parse(source, style));
        }
        // Equal results alone would also pass if the parser always started over, so this checks
        // that it really kept blocks, or kept none where that would be wrong.
        QCOMPARE(growing.keptLength() > 0, keeps);
    }
}

void MarkdownBlocksTest::growingParseOfMixedStarts()
{
    // Texts of random line starts, each after one or two line breaks: every
    // prefix, with the cursor behind it, gives the blocks of a whole parse.
    const QStringList starts{
        QStringLiteral("- a"), QStringLiteral("* b"), QStringLiteral("+ c"), QStringLiteral("1. d"),
        QStringLiteral("2) e"), QStringLiteral("12"), QStringLiteral("- [ ] t"), QStringLiteral("  - nested"),
        QStringLiteral("\t- x"), QStringLiteral("- a\n\n  b"), QStringLiteral("-"), QStringLiteral("-x"),
        QStringLiteral("3."), QStringLiteral("> q"), QStringLiteral(" > q"), QStringLiteral(">"),
        QStringLiteral("> - li"), QStringLiteral("> ```"), QStringLiteral("```"), QStringLiteral("```py"),
        QStringLiteral("  ```"), QStringLiteral("   ```"), QStringLiteral("1. a\n   ```"), QStringLiteral("~~~"),
        QStringLiteral("~~~~"), QStringLiteral("`"), QStringLiteral("    code"), QStringLiteral("  indented"),
        QStringLiteral("para"), QStringLiteral("lazy"), QStringLiteral("text `x`"), QStringLiteral("*em*"),
        QStringLiteral("# h"), QStringLiteral("---"), QStringLiteral("***"), QStringLiteral("=="),
        QStringLiteral("| x | y |\n|--|--|\n| 1 | 2 |"), QStringLiteral("<div>"), QStringLiteral("[r]: /u"),
        QStringLiteral("see [r]")};
    const MarkdownHtmlStyle style = plainStyle();
    // The fixed seed makes the same texts on each run, so a failing round number can be tried
    // again.
    std::mt19937 random(20261230);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Gives 3 to 12 line starts for a text.
        const auto lines = 3 + random() % 10;
        for (unsigned i = 0; i < lines; ++i) {
            text += starts[qsizetype(random() % starts.size())];
            // One time in three the next start follows directly, where it may continue the block
            // above; otherwise a blank line comes between.
            text += random() % 3 == 0 ? QStringLiteral("\n") : QStringLiteral("\n\n");
        }
        GrowingMarkdownParser growing;
        // Advances by 1 to 4 characters, so the last prefix can fall a little short of the full
        // text.
        for (qsizetype n = 0; n <= text.size(); n += 1 + qsizetype(random() % 4)) {
            const QString source = text.left(n) + QStringLiteral("\u258C");
            // Compared by hand rather than with QCOMPARE, so the failure message can carry the
            // round, the prefix length and the whole text.
            if (growing.parse(source, style) != MarkdownParser::parse(source, style))
                QFAIL(qPrintable(QStringLiteral("round %1, %2 characters of:\n").arg(round).arg(n) + text));
        }
    }
}

void MarkdownBlocksTest::growingParseAfterAnEdit()
{
    const QString text = QStringLiteral("第一段。\n\n第二段。\n\n- 第三\n\n第四段还在写");
    const MarkdownHtmlStyle style = plainStyle();
    GrowingMarkdownParser growing;
    (void)growing.parse(text, style);
    // The edits below prove something only if blocks were kept from this first parse.
    QVERIFY(growing.keptLength() > 0);

    // A change above the kept point, a shorter text, and another style.
    for (const QString &source : {QString(text).replace(QStringLiteral("第一段"), QStringLiteral("```")),
                                  text.left(3), text}) {
        // The first source turns the opening line into a fence that takes in everything after it,
        // the second leaves only 第一段, and the third returns to the full text. The same parser
        // meets them in turn, so each follows a state made from different text.
        QCOMPARE(growing.parse(source, style), MarkdownParser::parse(source, style));
    }
    // The text is unchanged and one colour differs, so equal text is not enough reason to reuse
    // blocks: the style has to match as well.
    MarkdownHtmlStyle dark = style;
    dark.text = QColor(0xee, 0xee, 0xee);
    QCOMPARE(growing.parse(text, dark), MarkdownParser::parse(text, dark));
}

void MarkdownBlocksTest::tokenClasses_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expectedClass");

    const QString py = QStringLiteral("@cache\ndef greet(name):\n    return f\"hi {name}\" if True else 3.5  # say hi");
    QTest::newRow("python keyword") << QStringLiteral("python") << py << QStringLiteral("def") << QStringLiteral("keyword");
    QTest::newRow("python title") << QStringLiteral("python") << py << QStringLiteral("greet") << QStringLiteral("title");
    QTest::newRow("python string") << QStringLiteral("python") << py << QStringLiteral("\"hi {name}\"") << QStringLiteral("string");
    // Uses the short name "py", so this row also covers the alias.
    QTest::newRow("python literal") << QStringLiteral("py") << py << QStringLiteral("True") << QStringLiteral("literal");
    QTest::newRow("python number") << QStringLiteral("python") << py << QStringLiteral("3.5") << QStringLiteral("number");
    QTest::newRow("python comment") << QStringLiteral("python") << py << QStringLiteral("# say hi") << QStringLiteral("comment");
    QTest::newRow("python decorator") << QStringLiteral("python") << py << QStringLiteral("@cache") << QStringLiteral("meta");
    QTest::newRow("python plain name") << QStringLiteral("python") << py << QStringLiteral("name") << QString();

    const QString sql = QStringLiteral("select count(*) FROM clients WHERE grade = 'A' -- 重点");
    // The code mixes lower-case "select" with upper-case "FROM"; keywords have to be found in
    // either case.
    QTest::newRow("sql keyword any case") << QStringLiteral("sql") << sql << QStringLiteral("select") << QStringLiteral("keyword");
    QTest::newRow("sql function") << QStringLiteral("sql") << sql << QStringLiteral("count") << QStringLiteral("built_in");
    QTest::newRow("sql string") << QStringLiteral("sql") << sql << QStringLiteral("'A'") << QStringLiteral("string");
    QTest::newRow("sql comment") << QStringLiteral("sql") << sql << QStringLiteral("-- 重点") << QStringLiteral("comment");

    const QString json = QStringLiteral("{\"name\": \"澜序\", \"n\": -3e2, \"ok\": true}");
    QTest::newRow("json key") << QStringLiteral("json") << json << QStringLiteral("\"name\"") << QStringLiteral("attr");
    QTest::newRow("json value") << QStringLiteral("json") << json << QStringLiteral("\"澜序\"") << QStringLiteral("string");
    // The token leaves out the minus sign, so the row holds whether or not the sign shares the
    // number's run.
    QTest::newRow("json number") << QStringLiteral("json") << json << QStringLiteral("3e2") << QStringLiteral("number");
    QTest::newRow("json literal") << QStringLiteral("json") << json << QStringLiteral("true") << QStringLiteral("literal");

    const QString js = QStringLiteral("const s = `a ${b} c`; // done");
    QTest::newRow("js keyword") << QStringLiteral("javascript") << js << QStringLiteral("const") << QStringLiteral("keyword");
    // The substitution must be a run of its own, which cuts the template string into pieces; the
    // next row checks the piece before it.
    QTest::newRow("js substitution") << QStringLiteral("js") << js << QStringLiteral("${b}") << QStringLiteral("subst");
    QTest::newRow("js template text") << QStringLiteral("js") << js << QStringLiteral("`a ") << QStringLiteral("string");
    QTest::newRow("js comment") << QStringLiteral("js") << js << QStringLiteral("// done") << QStringLiteral("comment");

    const QString sh = QStringLiteral("echo \"$HOME\" ${PATH} a#b # note");
    QTest::newRow("bash builtin") << QStringLiteral("bash") << sh << QStringLiteral("echo") << QStringLiteral("built_in");
    QTest::newRow("bash braced variable") << QStringLiteral("sh") << sh << QStringLiteral("${PATH}") << QStringLiteral("variable");
    // A hash inside a word does not start a comment, so "a#b" stays without a class, while the "#
    // note" after a space is one.
    QTest::newRow("bash hash inside word") << QStringLiteral("bash") << sh << QStringLiteral("a#b") << QString();
    QTest::newRow("bash comment") << QStringLiteral("bash") << sh << QStringLiteral("# note") << QStringLiteral("comment");

    const QString cpp = QStringLiteral("#include <vector>\nint main() { return 0; }");
    QTest::newRow("cpp preprocessor") << QStringLiteral("cpp") << cpp << QStringLiteral("#include <vector>") << QStringLiteral("meta");
    QTest::newRow("cpp type") << QStringLiteral("c++") << cpp << QStringLiteral("int") << QStringLiteral("type");

    const QString diff = QStringLiteral("@@ -1 +1 @@\n-旧\n+新");
    QTest::newRow("diff deletion") << QStringLiteral("diff") << diff << QStringLiteral("-旧") << QStringLiteral("deletion");
    QTest::newRow("diff addition") << QStringLiteral("diff") << diff << QStringLiteral("+新") << QStringLiteral("addition");

    const QString html = QStringLiteral("<!DOCTYPE html>\n<a href=\"x\">t</a><!-- c -->");
    QTest::newRow("html doctype") << QStringLiteral("html") << html << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("doctype");
    QTest::newRow("html attribute") << QStringLiteral("html") << html << QStringLiteral("href") << QStringLiteral("attr");
    QTest::newRow("html comment") << QStringLiteral("xml") << html << QStringLiteral("<!-- c -->") << QStringLiteral("comment");
}

void MarkdownBlocksTest::tokenClasses()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, token);
    QFETCH(QString, expectedClass);

    const auto runs = CodeHighlighter::parse(code, language);
    // An empty optional means the language has no rules, so it is checked before the runs are
    // read.
    QVERIFY(runs.has_value());
    QString joined;
    for (const auto &r : *runs)
        joined += r.text;
    QCOMPARE(joined, code); // nothing lost or doubled
    // Finds the first occurrence, so a row's token must first appear where it is meant. In the
    // Python code, "name" is found at offset 17, the parameter of greet, and not inside the
    // f-string.
    const auto offset = code.indexOf(token);
    QVERIFY(offset >= 0);
    // The token may be part of a longer run; it fails only if the run has another class or ends
    // inside the token.
    QCOMPARE(classAt(*runs, offset, token.size()), expectedClass);
}

void MarkdownBlocksTest::unknownLanguageHasNoRules()
{
    QVERIFY(!CodeHighlighter::parse(QStringLiteral("+++"), QStringLiteral("brainfuck")).has_value());
    // Language names are matched without regard to case, and a null name counts as unknown.
    QVERIFY(CodeHighlighter::knowsLanguage(QStringLiteral("Python")));
    QVERIFY(!CodeHighlighter::knowsLanguage(QString()));
}

void MarkdownBlocksTest::collapseRule_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isLong");
    QTest::addColumn<QString>("collapsed");

    // Nine lines, but the empty one, the one with a space and the one with a tab count as blank.
    // That leaves six, which is not long, so the code is shown whole.
    QTest::newRow("6 non-blank among blanks") << QStringLiteral("1\n\n2\n3\n \n4\n5\n\t\n6") << false
                                              << QStringLiteral("1\n\n2\n3\n \n4\n5\n\t\n6");
    QTest::newRow("7 lines") << QStringLiteral("1\n2\n3\n4\n5\n6\n7") << true << QStringLiteral("1\n2\n3\n4\n5\n6\n...");
    // Length is judged by non-blank lines but the cut counts all lines. Seven of the eight are
    // non-blank, so the block is long, and the first six lines, including the blank one, are
    // shown, ending at "5".
    QTest::newRow("7 non-blank, blank kept in the first 6")
        << QStringLiteral("1\n\n2\n3\n4\n5\n6\n7") << true << QStringLiteral("1\n\n2\n3\n4\n5\n...");
}

void MarkdownBlocksTest::collapseRule()
{
    QFETCH(QString, code);
    QFETCH(bool, isLong);
    QFETCH(QString, collapsed);
    corvana::test::TestEnv env;

    MarkdownCodeBlock block(code, QStringLiteral("text"));
    auto *toggle = block.findChild<TextButton *>(QStringLiteral("toggleButton"));
    auto *body = block.findChild<QLabel *>(QStringLiteral("codeBody"));
    QVERIFY(toggle && body);
    QCOMPARE(block.isLong(), isLong);
    QCOMPARE(block.shownCode(), collapsed);
    // The block is never shown, so isVisible() would be false in either case; isVisibleTo() tells
    // whether the button would appear along with the block.
    QCOMPARE(toggle->isVisibleTo(&block), isLong);
    if (!isLong)
        return;
    QCOMPARE(toggle->label(), QStringLiteral("展开全部"));
    // Looks for "7<", the digit directly before a tag, because a bare 7 could also occur within
    // the markup itself.
    QVERIFY(!body->text().contains(QStringLiteral("7<")) && body->text().contains(QStringLiteral("...")));

    toggle->activate();
    QVERIFY(block.isExpanded());
    QCOMPARE(block.shownCode(), code);
    QCOMPARE(toggle->label(), QStringLiteral("收起"));
    QVERIFY(body->text().contains(QStringLiteral("7")));

    // a streamed block that grows keeps the reader's choice
    block.setCode(code + QStringLiteral("\n8"), QStringLiteral("text"));
    // setCode must not collapse the block again when it was expanded by hand.
    QVERIFY(block.isExpanded());
}

namespace {
// A layout request climbs one level of nested layouts per event-loop turn.
void settleLayouts()
{
    // One pass handles one level, so four passes carry a request up through four nested layouts.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The answer's column: every invalidation measures its blocks again.
class CountingColumn : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;
    // Set back to zero by the test just before the step it measures.
    int invalidations = 0;
    void invalidate() override
    {
        ++invalidations;
        // The base call still has to run, or the layout would keep using its cached sizes.
        QVBoxLayout::invalidate();
    }
};
} // namespace

void MarkdownBlocksTest::growingCodeLeavesHeaderAlone()
{
    // A streamed block grows line by line: below its sixth line a collapsed
    // block shows the same and must not make the answer lay out again.
    corvana::test::TestEnv env;
    QWidget window;
    // The window owns the layout, and addWidget makes the block a child of the window, so both are
    // freed with it.
    auto *column = new CountingColumn(&window);
    auto *block = new MarkdownCodeBlock(QStringLiteral("1\n2\n3"), QStringLiteral("text"));
    column->addWidget(block);
    window.show();
    QCoreApplication::processEvents();
    auto *toggle = block->findChild<TextButton *>(QStringLiteral("toggleButton"));
    auto *language = block->findChild<QLabel *>(QStringLiteral("languageLabel"));
    QVERIFY(toggle && language && !toggle->isVisibleTo(block));

    block->setCode(QStringLiteral("1\n2\n3\n4\n5\n6\n7"), QStringLiteral("text"));
    QCoreApplication::processEvents();
    QVERIFY(toggle->isVisibleTo(block)); // turning long still shows the toggle
    // Showing the toggle changes the block's size. The requests from that must be used up before
    // counting starts, or they would be charged to the next setCode.
    settleLayouts();

    column->invalidations = 0;
    block->setCode(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"), QStringLiteral("text"));
    settleLayouts();
    QCOMPARE(column->invalidations, 0);
    QCOMPARE(toggle->label(), QStringLiteral("展开全部"));

    // The code is the same as before and only the language differs, so an unchanged text must not
    // make setCode skip the update.
    block->setCode(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"), QStringLiteral("python"));
    QCoreApplication::processEvents();
    QCOMPARE(language->text(), QStringLiteral("python"));
}

void MarkdownBlocksTest::unknownLanguageFallsBackToPlainText()
{
    corvana::test::TestEnv env;
    // Taken before the block is built, so a log line written while it falls back would show up in
    // the later comparison.
    const auto ringBefore = Logger::ringLines();
    const QString code = QStringLiteral("def x = \"1\"");

    MarkdownCodeBlock block(code, QStringLiteral("brainfuck"));
    // The fallback is a single run with the whole code and no class, so no text is lost.
    QCOMPARE(block.runs(), (QList<HighlightRun>{HighlightRun{code, QString()}}));
    auto *language = block.findChild<QLabel *>(QStringLiteral("languageLabel"));
    // The label shows the given name even though there are no rules for it; only a block with no
    // language hides it.
    QVERIFY(language && language->isVisibleTo(&block));
    QCOMPARE(language->text(), QStringLiteral("brainfuck"));
    QCOMPARE(Logger::ringLines(), ringBefore); // silent fallback

    MarkdownCodeBlock noLanguage(code, std::nullopt);
    QCOMPARE(noLanguage.runs(), block.runs());
    QVERIFY(!noLanguage.findChild<QLabel *>(QStringLiteral("languageLabel"))->isVisibleTo(&noLanguage));
}

void MarkdownBlocksTest::copyTakesWholeCodeAndFirstResetWins()
{
    corvana::test::TestEnv env;
    const QString code = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8");
    MarkdownCodeBlock block(code, QStringLiteral("python"));
    // Shortens the time the "copied" label stays, so the test can wait for the reset.
    block.setCopiedDuration(std::chrono::milliseconds(300));
    auto *copy = block.findChild<TextButton *>(QStringLiteral("copyButton"));
    QVERIFY(copy);
    QCOMPARE(copy->label(), QStringLiteral("复制"));

    QElapsedTimer sinceFirst;
    // Started before the first copy, so the elapsed time covers the whole wait for the reset.
    sinceFirst.start();
    copy->activate();
    // The block is collapsed and shows six of its eight lines, but the clipboard must receive all
    // eight.
    QCOMPARE(QGuiApplication::clipboard()->text(), code); // not the shortened text
    QCOMPARE(copy->label(), QStringLiteral("已复制"));
    QTest::qWait(120);
    copy->activate();
    QCOMPARE(copy->label(), QStringLiteral("已复制"));

    // Waits well beyond the expected 300 ms, so a late reset is reported by the next check with
    // its own message rather than as a timeout here.
    QVERIFY(corvana::test::waitUntil([&] { return copy->label() == QStringLiteral("复制"); },
                                     std::chrono::milliseconds(1000)));
    // The first copy's reset is due at about 300 ms. If the second copy, made after 120 ms,
    // restarted the wait, the reset would come at about 420 ms, so the limit of 400 tells the two
    // apart.
    QVERIFY2(sinceFirst.elapsed() < 400, "the second copy must not push back the first reset");
}

#include "moc_markdown_blocks_test.cpp"
