#pragma once

#include <QString>
#include <QStringList>

namespace corvana {

// The critic's judgement of one final answer; a skipped review counts as passed.
struct CriticVerdict
{
    bool passed = true;
    QStringList issues;
    QString severity = QStringLiteral("pass");
    int creditUsed = 0;
    bool skipped = false;
};

} // namespace corvana
