#include "summary_test.h"

#include "app/crm/deals/summary/ai_field_readers.h"

#include <QTest>

namespace corvana::test {

namespace {

QString dumpObjects(const std::vector<Json> &objects)
{
    Json list = Json::array();
    for (const Json &o : objects)
        list.push_back(o);
    return json::dump(list);
}

} // namespace

void AiFieldReadersTest::stringLists_data()
{
    QTest::addColumn<bool>("fenced");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("expected");
    const QStringList xy{QStringLiteral("x"), QStringLiteral("y")};
    QTest::newRow("fenced array") << true << QStringLiteral("```json\n[\"x\",\"y\"]\n```") << xy;
    QTest::newRow("missing comma repaired") << true << QStringLiteral(R"(["x" "y"])") << xy;
    QTest::newRow("a sentence is one item") << true << QStringLiteral("客户很关注交付周期")
                                            << QStringList{QStringLiteral("客户很关注交付周期")};
    QTest::newRow("quoted runs of a broken array") << true << QStringLiteral(R"(["a", "", "b")")
                                                   << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("a bare fence holds nothing") << true << QStringLiteral("```json\n```") << QStringList{};
    QTest::newRow("fenced empty") << true << QString() << QStringList{};
    // The strict reader finds nothing in the model's usual fenced answer.
    QTest::newRow("strict refuses the fence") << false << QStringLiteral("```json\n[\"x\",\"y\"]\n```") << QStringList{};
    QTest::newRow("strict keeps non-empty texts") << false << QStringLiteral(R"(["a", "", null, 3])")
                                                  << QStringList{QStringLiteral("a"), QStringLiteral("3")};
    QTest::newRow("strict needs a list") << false << QStringLiteral(R"({"a":"b"})") << QStringList{};
}

void AiFieldReadersTest::stringLists()
{
    QFETCH(bool, fenced);
    QFETCH(QString, input);
    QFETCH(QStringList, expected);
    QCOMPARE(fenced ? parseAiFencedStringList(input) : parseAiStringList(input), expected);
}

void AiFieldReadersTest::objectLists_data()
{
    QTest::addColumn<bool>("loose");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("objects without comma") << false << QStringLiteral(R"([{"area":"A"}{"area":"B"}])")
                                           << QStringLiteral(R"([{"area":"A"},{"area":"B"}])");
    QTest::newRow("no leading bracket") << false << QStringLiteral(R"({"area":"A"})") << QStringLiteral("[]");
    QTest::newRow("fenced, key order kept") << false
                                            << QStringLiteral("```json\n[{\"suggestion\":\"S\",\"area\":\"A\"}]\n```")
                                            << QStringLiteral(R"([{"suggestion":"S","area":"A"}])");
    QTest::newRow("other elements dropped") << false << QStringLiteral(R"([{"a":"1"}, 2, {}, "t"])")
                                            << QStringLiteral(R"([{"a":"1"}])");
    QTest::newRow("falls back to loose objects") << false << QStringLiteral(R"([{"area": "A", "score": 3} {"area": B}])")
                                                 << QStringLiteral(R"([{"area":"A","score":"3"},{"area":"B"}])");
    QTest::newRow("loose number stays text") << true << QStringLiteral(R"({"area": "A", "score": 3})")
                                             << QStringLiteral(R"([{"area":"A","score":"3"}])");
    QTest::newRow("loose later key wins") << true << QStringLiteral(R"(x {"a": "1", "a": "2"} {} y)")
                                          << QStringLiteral(R"([{"a":"2"}])");
}

void AiFieldReadersTest::objectLists()
{
    QFETCH(bool, loose);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(dumpObjects(loose ? extractLooseJsonObjects(input) : parseAiObjectList(input)), expected);
}

void AiFieldReadersTest::improvementTexts_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty field left out") << QStringLiteral(R"([{"area":"A","current_issue":"","suggestion":"S"}])")
                                          << QStringLiteral("• 改进领域：A\n  改进建议：S");
    QTest::newRow("first field written even empty") << QStringLiteral(R"([{"area":"","suggestion":"S"}])")
                                                    << QStringLiteral("• 改进领域：\n  改进建议：S");
    QTest::newRow("other labels, then the key") << QStringLiteral(R"([{"strategy":"X","competitor":"C","zzz":"q"}])")
                                                << QStringLiteral("• 策略：X\n  竞争对手：C\n  zzz：q");
    QTest::newRow("two objects") << QStringLiteral(R"([{"area":"A"},{"area":"B","expected_impact":null}])")
                                 << QStringLiteral("• 改进领域：A\n• 改进领域：B");
    QTest::newRow("texts become bullets") << QStringLiteral("```json\n[\"多拜访\",\"早报价\"]\n```")
                                          << QStringLiteral("• 多拜访\n• 早报价");
    QTest::newRow("a sentence is one bullet") << QStringLiteral("加强需求确认") << QStringLiteral("• 加强需求确认");
    QTest::newRow("nothing structured: the raw text") << QStringLiteral("[]") << QStringLiteral("[]");
}

void AiFieldReadersTest::improvementTexts()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(improvementText(input), expected);
}

void AiFieldReadersTest::cleanAiText()
{
    QCOMPARE(corvana::cleanAiText(QStringLiteral("```json\n第一行\\n第二行\n\n\n\n结尾  两空格\\t\\\"引\\\"```")),
             QStringLiteral("第一行\n第二行\n\n结尾 两空格 \"引\""));
    QCOMPARE(corvana::cleanAiText(QString()), QString());
    QCOMPARE(cleanImprovementRaw(QStringLiteral(R"( ```json ["只有一条\n第二行"]``` )")),
             QStringLiteral("只有一条\n第二行"));
    QCOMPARE(cleanImprovementRaw(QStringLiteral(R"(["a","b"])")), QStringLiteral(R"(["a","b"])"));
    QCOMPARE(cleanImprovementRaw(QStringLiteral("a\\tb")), QStringLiteral("a  b"));
}

} // namespace corvana::test
