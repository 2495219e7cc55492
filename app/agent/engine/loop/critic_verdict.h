/*
 * Carries one review's outcome; a default-constructed verdict is a pass costing no credit.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace corvana {

struct CriticVerdict { bool passed = true; QStringList issues; QString severity = QStringLiteral("pass"); int creditUsed = 0; bool skipped = false; };

} // namespace corvana
