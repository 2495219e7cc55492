#pragma once

#include <QString>
#include <QTest>

namespace corvana::test {

// Each stage key with the one label every screen shows for it.
inline void addStageLabelRows()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("initial") << "initial" << "初接触";
    QTest::newRow("qualifying") << "qualifying" << "需求确认";
    QTest::newRow("proposing") << "proposing" << "方案报价";
    QTest::newRow("negotiating") << "negotiating" << "谈判中";
    QTest::newRow("won") << "won" << "已成交";
    QTest::newRow("lost") << "lost" << "已流失";
}

} // namespace corvana::test
