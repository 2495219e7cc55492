/*
 * Fixes the exact WordprocessingML that the report and quotation writers produce, along with their
 * limits and refusals. The golden tests compare whole strings, so a changed attribute or a changed
 * element order fails them even if Word would show the same page. The other tests feed JSON
 * sections or text through the writer and look at single features, either in the XML itself or
 * after packing, when readDocxEntries and docxPackageFaults open the archive again. Reports and
 * quotations have separate run and table markup, and several tests set the two side by side to
 * keep their differences.
 */
#include "docx_package.h"
#include "quotes_test.h"

#include "app/crm/quotes/docx/docx_writer.h"
#include "tests/support/test_env.h"

#include <QTest>

namespace corvana::test {

namespace {

// The literal must be valid JSON, because the parse result is dereferenced directly.
Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

// Takes the third entry, where the package check expects word/document.xml. With any other number
// of entries it gives an empty string, so a broken package fails the comparison instead of
// indexing past the end.
QString documentOf(const QByteArray &docx)
{
    const auto entries = readDocxEntries(docx);
    return entries.size() == 3 ? QString::fromUtf8(entries[2].bytes) : QString();
}

// Cuts out what lies between the opening body tag, whose 8 characters are skipped, and the section
// properties. It therefore suits report documents, which end with those properties, and not the
// quotation markup built in these tests, which has none.
QString bodyOf(const QString &document)
{
    const qsizetype start = document.indexOf(QLatin1String("<w:body>")) + 8;
    return document.mid(start, document.indexOf(QLatin1String("<w:sectPr>")) - start);
}

// Shared by the golden report and by the report without sections. Sizes are in half-points, so 36
// is an 18 pt title and 18 a 9 pt subtitle.
const QString titleAndSubtitle = QStringLiteral(
    R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="36"/><w:szCs w:val="36"/></w:rPr><w:t xml:space="preserve">周报</w:t></w:r></w:p>)"
    R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:t xml:space="preserve">由澜序 Agent 整理生成</w:t></w:r></w:p>)");

} // namespace

// The keys of the section are given in the reverse of the order in which they must come out:
// heading, paragraphs, bullets, quote, code, table. The output order thus belongs to the writer
// and not to the JSON. The empty second paragraph must leave no markup behind.
void DocxWriterTest::reportGoldenMarkup()
{
    // The blank middle header is dropped, which leaves two columns. Data cells are not shifted
    // along with it: "1" and "2" fill the two columns by position, so "2" stands under 二, and the
    // third cell is cut off.
    const Json sections = parsed(
        R"([{"table":{"headers":["列"," ","二"],"rows":[["1","2","多余"]]},"code":["x<1"],"quote":["引"],
             "bullets":["一"],"paragraphs":["A&B",""],"heading":"概况"}])");
    const QString expected = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)")
        + titleAndSubtitle
        + QStringLiteral(
            R"(<w:p><w:pPr></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr><w:t xml:space="preserve">概况</w:t></w:r></w:p>)"
            R"(<w:p><w:pPr></w:pPr><w:r><w:rPr><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr><w:t xml:space="preserve">A&amp;B</w:t></w:r></w:p>)"
            R"(<w:p><w:pPr></w:pPr><w:r><w:rPr><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr><w:t xml:space="preserve">• 一</w:t></w:r></w:p>)"
            R"(<w:p><w:pPr><w:ind w:left="360"/></w:pPr><w:r><w:rPr><w:i/><w:color w:val="5F6B7A"/><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr><w:t xml:space="preserve">引</w:t></w:r></w:p>)"
            R"(<w:p><w:pPr><w:shd w:val="clear" w:fill="F6F8FA"/><w:ind w:left="240"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii="Menlo" w:hAnsi="Menlo"/><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:t xml:space="preserve">x&lt;1</w:t></w:r></w:p>)"
            R"(<w:tbl><w:tblPr><w:tblBorders>)"
            R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="999999"/>)"
            R"(<w:left w:val="single" w:sz="4" w:space="0" w:color="999999"/>)"
            R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="999999"/>)"
            R"(<w:right w:val="single" w:sz="4" w:space="0" w:color="999999"/>)"
            R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="999999"/>)"
            R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="999999"/>)"
            R"(</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="2400"/><w:gridCol w:w="2400"/></w:tblGrid>)"
            R"(<w:tr>)"
            R"(<w:tc><w:tcPr><w:tcW w:w="2400" w:type="dxa"/></w:tcPr><w:p><w:r><w:rPr><w:b/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr><w:t xml:space="preserve">列</w:t></w:r></w:p></w:tc>)"
            R"(<w:tc><w:tcPr><w:tcW w:w="2400" w:type="dxa"/></w:tcPr><w:p><w:r><w:rPr><w:b/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr><w:t xml:space="preserve">二</w:t></w:r></w:p></w:tc>)"
            R"(</w:tr><w:tr>)"
            R"(<w:tc><w:tcPr><w:tcW w:w="2400" w:type="dxa"/></w:tcPr><w:p><w:r><w:rPr><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr><w:t xml:space="preserve">1</w:t></w:r></w:p></w:tc>)"
            R"(<w:tc><w:tcPr><w:tcW w:w="2400" w:type="dxa"/></w:tcPr><w:p><w:r><w:rPr><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr><w:t xml:space="preserve">2</w:t></w:r></w:p></w:tc>)"
            R"(</w:tr></w:tbl><w:p/>)"
            R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr></w:body></w:document>)");
    // Spaces around the title are trimmed, so this call and the one with the clean title must give
    // the same document.
    QCOMPARE(researchReportDocumentXml(QStringLiteral("  周报 "), sections), expected);
    // Unpacking the finished file has to return the same XML, which shows that the packing step
    // changes nothing in the text.
    QCOMPARE(documentOf(buildResearchReportDocx(QStringLiteral("周报"), sections)), expected);
}

// Quotation cells differ from report cells: they are 1800 wide instead of 2400 and carry paragraph
// properties. The quantity and the amount are expected right-aligned, the product name and the
// empty cell are not, and the header flag makes the whole row bold. An empty cell keeps its run
// but has no text element in it.
void DocxWriterTest::quotationGoldenRows()
{
    const QString cell = QStringLiteral(R"(<w:tc><w:tcPr><w:tcW w:w="1800" w:type="dxa"/></w:tcPr><w:p><w:pPr>)");
    const QString expected =
        QStringLiteral("<w:tr>") + cell
        + QStringLiteral(R"(</w:pPr><w:r><w:rPr><w:b/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr><w:t xml:space="preserve">品名</w:t></w:r></w:p></w:tc>)")
        + cell
        + QStringLiteral(R"(</w:pPr><w:r><w:rPr><w:b/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:r></w:p></w:tc>)")
        + cell
        + QStringLiteral(R"(<w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr><w:t xml:space="preserve">2</w:t></w:r></w:p></w:tc>)")
        + cell
        + QStringLiteral(R"(<w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr><w:t xml:space="preserve">¥1,234.50</w:t></w:r></w:p></w:tc>)")
        + QStringLiteral("</w:tr>");
    QCOMPARE(docxTableRow({QStringLiteral("品名"), QString(), QStringLiteral("2"), QStringLiteral("¥1,234.50")}, true),
             expected);
    QCOMPARE(docxParagraph(QStringLiteral("报价单"), true, true, 36),
             QStringLiteral(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="36"/><w:szCs w:val="36"/></w:rPr><w:t xml:space="preserve">报价单</w:t></w:r></w:p>)"));
    // An empty report text keeps its empty w:t; the quotation flavour writes none.
    QCOMPARE(reportDocxRun(QString(), false, 22),
             QStringLiteral(R"(<w:r><w:rPr><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr><w:t xml:space="preserve"></w:t></w:r>)"));
}

void DocxWriterTest::escapingAndForbiddenCharacters()
{
    QCOMPARE(xmlEscape(QStringLiteral(R"(&<>"')")), QStringLiteral("&amp;&lt;&gt;&quot;&apos;"));
    // Existing entities are not recognised, so text may be escaped only once: a second pass would
    // show the reader a literal "&amp;".
    QCOMPARE(xmlEscape(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
    // Holds control characters, the two noncharacters at the end of the plane and two lone
    // surrogates. 0xD800 is followed by a plain letter, and 0xDC00 by an emoji that starts with a
    // high half, so neither completes a pair. Tab, line feed and carriage return are the control
    // characters XML 1.0 allows, and they must survive along with the emoji.
    const QString dirty = QStringLiteral("a") + QChar(0x01) + u'b' + QChar(0x0B) + u'c' + QChar(0x1F)
                          + QStringLiteral("d\te\nf\rg") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xD800) + u'h'
                          + QChar(0xDC00) + QStringLiteral("😀");
    const QString clean = QStringLiteral("abcd\te\nf\rgh😀");
    QCOMPARE(stripXmlForbidden(dirty), clean);
    // Both run flavours have to strip by themselves, as callers hand them raw text. The emoji
    // shows that surrogates are judged as pairs and not dropped one by one.
    for (const QString &run : {reportDocxRun(dirty, false, 22), docxRun(dirty, false, 22)}) {
        QVERIFY(!run.contains(QChar(0xFFFE)) && !run.contains(QChar(1)) && !run.contains(QChar(0xD800)));
        QVERIFY(run.contains(QStringLiteral("😀")));
    }
    const QByteArray docx =
        buildResearchReportDocx(dirty, Json::array({Json{{"paragraphs", Json::array({json::toStd(dirty)})}}}));
    QCOMPARE(docxPackageFaults(docx), QStringList());
}

void DocxWriterTest::cutsNeverSplitAPair()
{
    // Lengths count UTF-16 units, and a value is cut after 4000 of them.
    QCOMPARE(docxValueText(Json(std::string(4001, 'x'))).size(), 4000);
    // The pair that would straddle the cut goes whole.
    const QString text = QString(3999, u'x') + QStringLiteral("😀") + u'y';
    // The emoji takes units 3999 and 4000, counted from zero. A cut after 4000 units would keep
    // only its first half, so the result stops at 3999 units.
    QCOMPARE(docxValueText(Json(json::toStd(text))), QString(3999, u'x'));
    // The text is three units long, and taking two would end inside the emoji, so one unit is
    // left.
    QCOMPARE(leftWithoutSplittingPair(QStringLiteral("a😀"), 2), QStringLiteral("a"));
    // A value need not be text: a number is printed, an object counts as empty, and a string loses
    // the spaces around it.
    QCOMPARE(docxValueText(Json(12.5)), QStringLiteral("12.5"));
    QCOMPARE(docxValueText(Json::object()), QString());
    QCOMPARE(docxValueText(Json("  x  ")), QStringLiteral("x"));
}

// In a quotation a newline ends the text element and puts a break in its place. An empty line
// gives two breaks in a row with no empty text element between them. The report flavour leaves the
// newline inside the text, so the two functions cannot be swapped for text of several lines.
void DocxWriterTest::quotationLineBreaks()
{
    const QString props = QStringLiteral(R"(<w:r><w:rPr><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr>)");
    QCOMPARE(docxRun(QStringLiteral("一\n二"), false, 22),
             props + QStringLiteral(R"(<w:t xml:space="preserve">一</w:t><w:br/><w:t xml:space="preserve">二</w:t></w:r>)"));
    QCOMPARE(docxRun(QStringLiteral("一\n\n二"), false, 22),
             props + QStringLiteral(R"(<w:t xml:space="preserve">一</w:t><w:br/><w:br/><w:t xml:space="preserve">二</w:t></w:r>)"));
    QCOMPARE(reportDocxRun(QStringLiteral("一\n二"), false, 22),
             props + QStringLiteral("<w:t xml:space=\"preserve\">一\n二</w:t></w:r>"));
}

void DocxWriterTest::reportLimits()
{
    // Blank title, 41 sections (the last one ignored), a text entry skipped.
    Json sections = Json::array({"不是一节"});
    for (int i = 1; i <= 41; ++i)
        sections.push_back(Json{{"heading", "第" + std::to_string(i) + "节"}});
    // The cut to 40 counts array entries before the text entry is skipped: that string plus
    // headings 1 to 39 make 40, so heading 40 is already outside. A heading is searched for with
    // its surrounding angle brackets, which makes the match cover the full text.
    const QString body = bodyOf(researchReportDocumentXml(QStringLiteral("   "), sections));
    // A title of nothing but spaces is replaced by the default one.
    QVERIFY(body.contains(QStringLiteral(">研究报告<")));
    QVERIFY(body.contains(QStringLiteral(">第39节<")));
    QVERIFY(!body.contains(QStringLiteral(">第40节<")));
    QVERIFY(!body.contains(QStringLiteral("不是一节")));

    // Empty headers go before the 12-column cut; data cells keep their positions.
    Json headers = Json::array({"", " "});
    Json row = Json::array();
    for (int i = 1; i <= 13; ++i) {
        headers.push_back("h" + std::to_string(i));
        row.push_back("c" + std::to_string(i));
    }
    Json rows = Json::array();
    for (int i = 0; i < 201; ++i)
        rows.push_back(row);
    rows.push_back(Json::object());
    const QString table = bodyOf(researchReportDocumentXml(
        QStringLiteral("t"), Json::array({Json{{"table", Json{{"headers", headers}, {"rows", rows}}}}})));
    QCOMPARE(table.count(QStringLiteral("<w:gridCol ")), 12);
    QVERIFY(table.contains(QStringLiteral(">h12<")) && !table.contains(QStringLiteral(">h13<")));
    QVERIFY(table.contains(QStringLiteral(">c12<")) && !table.contains(QStringLiteral(">c13<")));
    // One header row and 200 data rows. Neither the 201st row nor the object behind it adds
    // anything.
    QCOMPARE(table.count(QStringLiteral("<w:tr>")), 1 + 200);

    // Headers without rows, or rows without a header: no table and no empty paragraph.
    for (const char *t : {R"([{"table":{"headers":["a"],"rows":[]}}])", R"([{"table":{"headers":[" "],"rows":[["1"]]}}])"}) {
        const QString none = bodyOf(researchReportDocumentXml(QStringLiteral("t"), parsed(t)));
        QVERIFY(!none.contains(QStringLiteral("<w:tbl>")));
        // The golden report has an empty paragraph after its table, so one left over here would
        // mean that the table was dropped but its spacing was not.
        QVERIFY(!none.contains(QStringLiteral("<w:p/>")));
    }
    // Null sections count as none and are not refused, which leaves just the title and the
    // subtitle.
    QCOMPARE(bodyOf(researchReportDocumentXml(QStringLiteral("周报"), nullptr)), titleAndSubtitle);
}

// A container of the wrong kind refuses the whole report: text or an object where a list belongs,
// a number for the rows, or an object in place of the section list. This is stricter than the
// treatment of a text entry within the section list, which is merely skipped.
void DocxWriterTest::refusedReports()
{
    for (const char *bad : {R"([{"paragraphs":"x"}])", R"([{"bullets":{}}])", R"([{"table":{"headers":"a"}}])",
                            R"([{"table":{"headers":["a"],"rows":3}}])", R"({"paragraphs":[]})"})
        QVERIFY_THROWS_EXCEPTION(DocxError, (void)buildResearchReportDocx(QStringLiteral("t"), parsed(bad)));

    // The cap counts every text: many short paragraphs overrun it as one long one would.
    Json paragraphs = Json::array();
    // Each line stays below the 4000-unit cut of docxValueText, so the total alone can cause the
    // refusal: 1200 × 3500 is 4.2 million characters.
    const std::string line(3500, 'x');
    for (int i = 0; i < 1200; ++i)
        paragraphs.push_back(line);
    try {
        (void)buildResearchReportDocx(QStringLiteral("t"), Json::array({Json{{"paragraphs", paragraphs}}}));
        QFAIL("a report past the cap was written");
    } catch (const DocxError &error) {
        QCOMPARE(error.message(), QStringLiteral("报告内容过长，请缩减后重试"));
    }
    // With 1000 lines the total is 3.5 million, which must still pass, so the cap lies between the
    // two sums.
    paragraphs.erase(paragraphs.begin() + 1000, paragraphs.end());
    QVERIFY(!buildResearchReportDocx(QStringLiteral("t"), Json::array({Json{{"paragraphs", paragraphs}}})).isEmpty());
}

// Covers both ways to a package: a report built from sections, and quotation markup joined by hand
// and given to packDocx. The second must come back character for character. Input that is no
// archive gives an empty list and not an error.
void DocxWriterTest::packageOpensAsAWordDocument()
{
    const QByteArray report = buildResearchReportDocx(
        QStringLiteral("研究"), parsed(R"([{"heading":"一","paragraphs":["<&>"],"table":{"headers":["a"],"rows":[["1"]]}}])"));
    QCOMPARE(docxPackageFaults(report), QStringList());
    const QString quotation =
        QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)")
        + docxParagraph(QStringLiteral("报价单"), true, true, 36) + QStringLiteral("<w:tbl>")
        + docxTableRow({QStringLiteral("产品"), QStringLiteral("数量"), QStringLiteral("小计")}, true)
        + docxTableRow({QStringLiteral("A&B\n第二行"), QStringLiteral("2"), QStringLiteral("¥2.00")})
        + QStringLiteral("</w:tbl></w:body></w:document>");
    const QByteArray packed = packDocx(quotation);
    QCOMPARE(docxPackageFaults(packed), QStringList());
    QCOMPARE(documentOf(packed), quotation);
    QVERIFY(readDocxEntries(QByteArrayLiteral("not a zip")).empty());
}

// The asynchronous build puts a refusal into its result instead of throwing it. Bytes and error
// exclude each other in the two cases here, so a caller can tell them apart by the error text.
void DocxWriterTest::asyncBuildReportsTheError()
{
    const ReportDocxBuild built = runTaskValue(buildResearchReportDocxAsync(QStringLiteral("t"), parsed(R"([{"paragraphs":["x"]}])")));
    QVERIFY(built.error.isEmpty());
    QCOMPARE(docxPackageFaults(built.bytes), QStringList());
    const ReportDocxBuild refused = runTaskValue(buildResearchReportDocxAsync(QStringLiteral("t"), parsed(R"([{"code":"x"}])")));
    QVERIFY(refused.bytes.isEmpty());
    QVERIFY(!refused.error.isEmpty());
}

} // namespace corvana::test
