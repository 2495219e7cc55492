/*
 * Checks the path of a report from Markdown text to a saved .docx file: splitting into sections,
 * cutting long paragraphs, deciding whether a report has content, building a file name and writing
 * into a folder. The Markdown tests compare the produced JSON as dumped text, so the order of keys
 * counts as well as the values. File names contain the current time, so their test first sets the
 * clock to a fixed moment. The saving test works inside its own TestEnv folder. The last pair of
 * slots covers how sales stage texts are matched to keys.
 */
#include "quotes_test.h"

#include "app/core/date_time.h"
#include "app/core/private_files.h"
#include "app/crm/quotes/docx/docx_writer.h"
#include "app/crm/quotes/docx/report_markdown.h"
#include "app/crm/quotes/report_files.h"
#include "tests/support/clock_at.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace corvana::test {

namespace {

// Expects valid JSON: the parse result is dereferenced unchecked.
Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

QString dumped(const Json &value)
{
    return json::dump(value);
}

} // namespace

void ReportMarkdownTest::blocks()
{
    // Empty text still gives one section with two empty lists, so a caller can read blocks[0]
    // without looking at the size first.
    QCOMPARE(dumped(markdownToDocxBlocks(QString())), QStringLiteral(R"([{"paragraphs":[],"bullets":[]}])"));
    // A heading with nothing under it before the next one is lost.
    QCOMPARE(dumped(markdownToDocxBlocks(QStringLiteral("# 周报\r\n\r\n## 概况\n正文"))),
             QStringLiteral(R"([{"heading":"概况","paragraphs":["正文"],"bullets":[]}])"));
    // Text before the first heading keeps a section of its own; a last bare heading survives.
    QCOMPARE(dumped(markdownToDocxBlocks(QStringLiteral("前言\n# A"))),
             QStringLiteral(R"([{"paragraphs":["前言"],"bullets":[]},{"heading":"A","paragraphs":[],"bullets":[]}])"));
    // The marks -, * and • each start a bullet. The other four lines stay plain text: #标签 has no
    // blank after the mark, seven # are more than the six heading levels of Markdown, and numbered
    // or + items are not treated as bullets. A section holds paragraphs and bullets in separate
    // lists, so how the two were mixed in the text is not kept.
    QCOMPARE(dumped(markdownToDocxBlocks(QStringLiteral("- **要点**  一\n* 二\n• 三\n#标签\n####### 七\n1. 编号\n+ 加"))),
             QStringLiteral(R"([{"paragraphs":["#标签","####### 七","1. 编号","+ 加"],"bullets":["要点 一","二","三"]}])"));
    // Double marks and backticks are removed, while single * and _ stay, since they also occur in
    // ordinary text such as names with underscores. Blanks at both ends are trimmed.
    QCOMPARE(cleanInlineMarkdown(QStringLiteral("  **粗** __下__ `码` *斜* _单_\t ")), QStringLiteral("粗 下 码 *斜* _单_"));
}

void ReportMarkdownTest::tables()
{
    // The outer pipes make no empty cells, and every cell is trimmed and freed of its inline
    // marks.
    QCOMPARE(parseMarkdownTableRow(QStringLiteral("| a | **b** |")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The line of dashes and colons marks the one above it as headers and does not become a row.
    // The text after the table opens a new section without a heading, which keeps it behind the
    // table in the document.
    QCOMPARE(dumped(markdownToDocxBlocks(QStringLiteral("| a | b |\n|---|:--:|\n| 1 | 2 |\n后文"))),
             QStringLiteral(R"([{"paragraphs":[],"bullets":[],"table":{"headers":["a","b"],"rows":[["1","2"]]}},)"
                            R"({"paragraphs":["后文"],"bullets":[]}])"));
    // One line alone is no table.
    QCOMPARE(dumped(markdownToDocxBlocks(QStringLiteral("| a | b |\n\n"))),
             QStringLiteral(R"([{"paragraphs":["a ｜ b"],"bullets":[]}])"));
}

void ReportMarkdownTest::fencesAndQuotes()
{
    // Inside the fence nothing is interpreted: the leading blanks, the pipes and the empty line
    // come through as they are, and the word after the opening fence is dropped. The quote line,
    // in contrast, loses its inline marks. Both lists end up in the same section.
    QCOMPARE(dumped(markdownToDocxBlocks(QStringLiteral("```sql\n  | a | b |\n\n```\n> 引用 **重点** 和 `代码`"))),
             QStringLiteral(R"([{"paragraphs":[],"bullets":[],"code":["  | a | b |",""],"quote":["引用 重点 和 代码"]}])"));
    // An unclosed fence makes the rest code.
    QCOMPARE(dumped(markdownToDocxBlocks(QStringLiteral("前\n```\n# 不是标题\n- 不是要点"))),
             QStringLiteral(R"([{"paragraphs":["前"],"bullets":[],"code":["# 不是标题","- 不是要点"]}])"));
}

void ReportMarkdownTest::longParagraphs()
{
    // No sentence end to cut at, so the text is cut by length: 3500 + 3500 + 1000 = 8000.
    const QStringList plain = splitLongParagraph(QString(8000, u'字'));
    QCOMPARE(plain.size(), 3);
    QCOMPARE(plain[0].size(), 3500);
    QCOMPARE(plain[1].size(), 3500);
    QCOMPARE(plain[2].size(), 1000);
    // Sentences are refilled up to the limit, never cut inside.
    const QString sentence = QString(999, u'句') + u'。';
    // Each sentence is 1000 units long with its full stop. Three make 3000, a fourth would make
    // 4000 and pass the limit of 3500, so eight sentences fall into groups of 3, 3 and 2.
    const QStringList refilled = splitLongParagraph(sentence.repeated(8));
    QCOMPARE(refilled, (QStringList{sentence.repeated(3), sentence.repeated(3), sentence.repeated(2)}));
    // A pair at the 3500 cut goes to the next piece whole.
    const QStringList pair = splitLongParagraph(QString(3499, u'x') + QStringLiteral("😀") + QString(10, u'y'));
    // The emoji takes two UTF-16 units, at positions 3499 and 3500. A cut after 3500 units would
    // fall between them, so the first piece ends one unit early.
    QCOMPARE(pair[0].size(), 3499);
    QVERIFY(pair[1].startsWith(QStringLiteral("😀")));
    // The same cutting is applied inside markdownToDocxBlocks(), so its callers need not split
    // paragraphs themselves.
    const Json blocks = markdownToDocxBlocks(QString(8000, u'字'));
    QCOMPARE(blocks[0]["paragraphs"].size(), std::size_t(3));
}

void ReportMarkdownTest::reportContent()
{
    QVERIFY(!hasReportContent(nullptr));
    QVERIFY(!hasReportContent(Json::array()));
    // Empty objects and entries that are not objects count as no content, without an error.
    QVERIFY(!hasReportContent(parsed(R"([{},{},"x"])")));
    // Lists are judged by having an entry, not by its text, so one empty paragraph is enough. A
    // heading is judged by its text, and one made of blanks does not count. A table counts as soon
    // as it is an object, even an empty one.
    QVERIFY(hasReportContent(parsed(R"([{"paragraphs":[""]}])")));
    QVERIFY(hasReportContent(parsed(R"([{"heading":" 一 "}])")));
    QVERIFY(hasReportContent(parsed(R"([{"table":{}}])")));
    QVERIFY(!hasReportContent(parsed(R"([{"heading":"  ","table":[]}])")));
    // A list field holding a string is an error and not just empty, so callers have to be ready
    // for DocxError from this check too.
    QVERIFY_THROWS_EXCEPTION(DocxError, (void)hasReportContent(parsed(R"([{"code":"x"}])")));
    // Forty empty sections put the real heading at index 40, the 41st place. It is not found, so
    // content that starts after the fortieth section does not make a report count as filled.
    Json late = Json::array();
    for (int i = 0; i < 40; ++i)
        late.push_back(Json::object());
    late.push_back(parsed(R"({"heading":"第41节"})"));
    QVERIFY(!hasReportContent(late));
}

void ReportMarkdownTest::fileNames()
{
    // Set before the first name is built, as both names carry the time: the first kind down to the
    // second (093005), the other down to the minute (0930).
    ClockAt clock(DateTime::local(2025, 1, 7, 9, 30, 5));
    QCOMPARE(warReportDocxFileName(QStringLiteral("本周")), QStringLiteral("战报-本周-20250107_093005.docx"));
    QCOMPARE(researchReportDocxFileName(QStringLiteral("市场调研")), QStringLiteral("澜序报告_市场调研_20250107_0930.docx"));
    // The slash, the blank and the question mark each become one underscore. A title with nothing
    // usable left, like the one below, is replaced by a standard title, and a long one is cut to
    // 40 characters.
    QCOMPARE(researchReportDocxFileName(QStringLiteral("a/b c?d")), QStringLiteral("澜序报告_a_b_c_d_20250107_0930.docx"));
    QCOMPARE(researchReportDocxFileName(QStringLiteral("!!!")), QStringLiteral("澜序报告_研究报告_20250107_0930.docx"));
    QCOMPARE(researchReportDocxFileName(QString(50, u'研')), QStringLiteral("澜序报告_") + QString(40, u'研')
                                                                  + QStringLiteral("_20250107_0930.docx"));
    // A period text is a label, never a path.
    const QString name = warReportDocxFileName(QStringLiteral("../../.config/autostart/x"));
    QVERIFY(!name.contains(u'/') && !name.contains(QStringLiteral("..")));
    // Dots are dropped and slashes become underscores, so "../../.config" turns into "__config":
    // one underscore for each of the two slashes.
    QCOMPARE(name, QStringLiteral("战报-__config_autostart_x-20250107_093005.docx"));
}

void ReportMarkdownTest::savingStaysInTheFolder()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("out"));
    const QByteArray bytes = buildResearchReportDocx(QStringLiteral("t"), nullptr);
    const ReportSaveResult saved = saveReportDocx(folder, warReportDocxFileName(QStringLiteral("../../x")), bytes);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // link, and then the plain paths could differ for the same place.
    QCOMPARE(QFileInfo(saved.path).canonicalPath(), QFileInfo(folder).canonicalFilePath());
    QFile written(saved.path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
    // The same name again replaces the file.
    QVERIFY(saveReportDocx(folder, QFileInfo(saved.path).fileName(), QByteArrayLiteral("2")).ok());

    // saveReportDocx() has to refuse these by itself: they are passed directly, without the
    // cleaning that warReportDocxFileName() does.
    for (const QString &bad : {QStringLiteral("../escape.docx"), QStringLiteral(".."), QStringLiteral("a/b.docx"), QString()})
        QVERIFY2(!saveReportDocx(folder, bad, bytes).ok(), qPrintable(bad));
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("escape.docx"))));
    // A link planted under the name would carry the write out of the folder.
    const QString outside = env.path(QStringLiteral("victim"));
    QFile victim(outside);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    // Closed so that "keep" is on disk before the save is tried; the same object is opened again
    // below to read what is left.
    victim.close();
    QVERIFY(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link.docx"))));
    // Both parts are needed: the save must report a failure, and the file behind the link must
    // still hold its old bytes.
    QVERIFY(!saveReportDocx(folder, QStringLiteral("link.docx"), bytes).ok());
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep"));

    QCOMPARE(tempExportDirectory(), privateTempFolder());
}

// A stage may be given as its key or as its label, and both lead to the key. Blanks around the
// text are ignored.
void ReportMarkdownTest::salesStageKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("key") << QStringLiteral("won") << QStringLiteral("won");
    QTest::newRow("key with blanks") << QStringLiteral(" won ") << QStringLiteral("won");
    QTest::newRow("label") << QStringLiteral("已成交") << QStringLiteral("won");
    QTest::newRow("first stage label") << QStringLiteral("初接触") << QStringLiteral("initial");
    QTest::newRow("capitalised key") << QStringLiteral("Won") << QStringLiteral("");
    QTest::newRow("partial label") << QStringLiteral("已成") << QStringLiteral("");
    QTest::newRow("alias outside the one table") << QStringLiteral("商务谈判") << QStringLiteral("");
}

void ReportMarkdownTest::salesStageKeys()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    // value_or() turns "no key found" into an empty string, so one text column can describe hits
    // and misses alike.
    QCOMPARE(resolveSalesStageKey(text).value_or(QString()), key);
    QCOMPARE(salesStageChoiceText(QStringLiteral("initial"), QStringLiteral("初接触")), QStringLiteral("初接触(initial)"));
}

} // namespace corvana::test
