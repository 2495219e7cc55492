/*
 * Checks how recognised text lines become a contact card and how a channel reply becomes an
 * OcrResult. The card cases form a table: a row gives the lines and the expected fields, and Qt
 * Test runs cards() once per row. channelReplies() joins the two steps by passing a read reply to
 * the parser, and separates an absent reply, which reads as empty, from a wrongly typed one, which
 * throws.
 */
#include "intake_test.h"

#include "app/intake/local_ocr_parser.h"

#include <QTest>

namespace corvana::test {

// Columns are fetched by name in cards(), so both must change together. An empty string marks a
// missing field.
void OcrParserTest::cards_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("card"); // name, company, phone, email; empty list: no card
    QTest::newRow("five-line card")
        << QStringList{QStringLiteral("张三"), QStringLiteral("销售总监"), QStringLiteral("星河数据科技有限公司"),
                       QStringLiteral("13912345678"), QStringLiteral("zhang.san@xinghe.cn")}
        << QStringList{QStringLiteral("张三"), QStringLiteral("星河数据科技有限公司"), QStringLiteral("13912345678"),
                       QStringLiteral("zhang.san@xinghe.cn")};
    // The number in the second line keeps that line from being the name, and the first phone found
    // stays.
    QTest::newRow("labelled phone, second number tested further")
        << QStringList{QStringLiteral("电话：13912345678"), QStringLiteral("13800000000 李四"), QStringLiteral("王五")}
        << QStringList{QStringLiteral("王五"), QString(), QStringLiteral("13912345678"), QString()};
    QTest::newRow("second digit 0-2 is no mobile")
        << QStringList{QStringLiteral("12012345678"), QStringLiteral("某某咨询")}
        << QStringList{QString(), QStringLiteral("某某咨询"), QString(), QString()};
    QTest::newRow("leading zero")
        << QStringList{QStringLiteral("013912345678"), QStringLiteral("赵六")}
        << QStringList{QStringLiteral("赵六"), QString(), QStringLiteral("13912345678"), QString()};
    // Both lines contain a title word; the second must still reach the company check.
    QTest::newRow("only the first title line is skipped")
        << QStringList{QStringLiteral("总经理助理"), QStringLiteral("总监咨询有限公司")}
        << QStringList{QString(), QStringLiteral("总监咨询有限公司"), QString(), QString()};
    // The seven-character line comes first, so taking it would show up as the wrong name.
    QTest::newRow("six CJK a name, seven none")
        << QStringList{QStringLiteral("欧阳娜娜娜娜娜"), QStringLiteral("欧阳娜娜娜娜")}
        << QStringList{QStringLiteral("欧阳娜娜娜娜"), QString(), QString(), QString()};
    QTest::newRow("mixed or digits never a name")
        << QStringList{QStringLiteral("张a"), QStringLiteral("李1"), QStringLiteral("王.五"), QStringLiteral("孙")}
        << QStringList{};
    // Without a name or company there is no card, even when phone and mail are readable.
    QTest::newRow("phone and mail only")
        << QStringList{QStringLiteral("13912345678"), QStringLiteral("a@b.cn")} << QStringList{};
    QTest::newRow("full-width digits are no phone")
        << QStringList{QStringLiteral("１３９１２３４５６７８"), QStringLiteral("钱七")}
        << QStringList{QStringLiteral("钱七"), QString(), QString(), QString()};
}

void OcrParserTest::cards()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, card);
    const auto got = LocalOcrParser::extractContactCard(lines);
    if (card.isEmpty()) {
        QVERIFY(!got);
        return;
    }
    // QVERIFY leaves the function on failure, so got is not dereferenced while empty.
    QVERIFY(got);
    auto text = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    QCOMPARE((QStringList{text(got->name), text(got->company), text(got->phone), text(got->email)}), card);
}

void OcrParserTest::channelReplies()
{
    OcrResult empty;
    // fullText stays unset, which shows that blocks alone give neither text nor card.
    empty.blocks.append(OcrTextBlock{QStringLiteral("张三")});
    const LocalOcrResult none = LocalOcrParser::parse(empty);
    QVERIFY(!none.contactCard && none.fullText.isEmpty());

    QVariantMap block{{QStringLiteral("text"), QStringLiteral("张三")}, {QStringLiteral("confidence"), 0.9},
                      {QStringLiteral("x"), 0}};
    const OcrResult read = VisionOcrChannel::readReply(
        QVariantMap{{QStringLiteral("fullText"), QStringLiteral("张三")}, {QStringLiteral("texts"), QVariantList{block}}});
    QCOMPARE(read.blocks.size(), 1);
    QCOMPARE(read.blocks[0].confidence, std::optional<double>(0.9));
    QCOMPARE(LocalOcrParser::parse(read).contactCard->name, std::optional<QString>(QStringLiteral("张三")));
    QVERIFY(VisionOcrChannel::readReply(QVariant()).fullText.isEmpty());

    // One wrong type at each depth: the reply, fullText, texts, an entry of texts and a coordinate
    // inside an entry.
    const QList<QVariant> wrong{
        QVariant(QStringLiteral("x")),
        QVariantMap{{QStringLiteral("fullText"), 3}},
        QVariantMap{{QStringLiteral("texts"), QStringLiteral("x")}},
        QVariantMap{{QStringLiteral("texts"), QVariantList{1}}},
        QVariantMap{{QStringLiteral("texts"), QVariantList{QVariantMap{{QStringLiteral("y"), QStringLiteral("top")}}}}},
    };
    for (const QVariant &reply : wrong)
        QVERIFY_THROWS_EXCEPTION(OcrReplyTypeError, (void)VisionOcrChannel::readReply(reply));
}

} // namespace corvana::test
