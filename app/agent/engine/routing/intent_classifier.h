#pragma once

#include <QString>

namespace corvana {

struct IntentClassification
{
    QString intentId;
    double confidence = 0.0;
};

// Sorts a request into one of the nine intents by fixed rules; no model call.
class RuleIntentClassifier
{
public:
    [[nodiscard]] static IntentClassification classify(const QString &text);
};

[[nodiscard]] bool isExplicitWebRequest(const QString &text);
[[nodiscard]] bool isEntityLookup(const QString &text);

} // namespace corvana
