// Writes a report and a quotation document into the folder given, for readers
// other than our own to open.
#include "app/crm/quotes/docx/docx_writer.h"
#include "app/crm/quotes/docx/report_markdown.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace corvana;

namespace {

// Opening with WriteOnly empties an existing file, so a second run replaces the first. A short
// write counts as failure, just like a failed open.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Puts the main document part together by hand: helpers supply paragraphs and rows, while the body
// and table tags are written here and must enclose them in this order for the XML to stay well
// formed.
QByteArray quotationDocument()
{
    QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                 R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)");
    xml += docxParagraph(QStringLiteral("报价单 QUO-202503-0001"), true, true, 36);
    xml += docxParagraph(QStringLiteral("客户：甲 & 乙 <有限公司>\n有效期至 2025-04-14"));
    xml += QStringLiteral("<w:tbl>");
    xml += docxTableRow({QStringLiteral("产品"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("小计")}, true);
    // Subtotals are printed with two decimals, so row 3 shows 19.99 × 3 as ¥59.97. The newline in
    // the first cell makes a reader lay out a line break inside a table.
    for (int i = 1; i <= 20; ++i)
        xml += docxTableRow({QStringLiteral("年费 %1\n含安装").arg(i), QString::number(i), QStringLiteral("¥19.99"),
                             QStringLiteral("¥%1").arg(19.99 * i, 0, 'f', 2)});
    xml += QStringLiteral("</w:tbl>");
    xml += docxParagraph(QStringLiteral("付款条款：自接受之日起 30 天内付款"));
    xml += QStringLiteral("</w:body></w:document>");
    return packDocx(xml);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: docx-fixtures FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result is not looked at here: a folder that could not be made shows up as a failed write
    // below.
    QDir().mkpath(folder);
    // Mixes headings, bold, bullets, inline code, a quote, a fence and a table directly followed
    // by text. The two characters appended at the end are forbidden in XML 1.0, so a strict reader
    // would reject the report if they reached it.
    const QString markdown = QStringLiteral(
        "# 本周概况\n本周拜访 **12** 家客户；签约 3 家。\n- 要点一\n- 要点 `二`\n> 客户说：价格 & 服务都重要\n"
        "```\nselect * from t where a < 1;\n```\n| 客户 | 金额 |\n|---|---:|\n| 甲 | 1,000 |\n| 乙 | 2,000 |\n后记")
        + QChar(0x01) + QChar(0xFFFE);
    const QByteArray report = buildResearchReportDocx(QStringLiteral("战报·本周"), markdownToDocxBlocks(markdown));
    if (!write(QDir(folder).filePath(QStringLiteral("report.docx")), report)
        || !write(QDir(folder).filePath(QStringLiteral("quotation.docx")), quotationDocument())) {
        std::fprintf(stderr, "could not write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
