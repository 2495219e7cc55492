#pragma once

#include <QString>

namespace corvana {

class EcmaRegex;

// Whether a request needs a client it does not name, and the question to ask.
struct ClientReferenceCheck
{
    bool needsClient = false;
    QString message; // empty when needsClient is false
};

// Rule-based and model-free: a client-bound write or read, or a vague "那个客户",
// with no concrete client in the text asks which client is meant.
[[nodiscard]] ClientReferenceCheck clientReferencePrecheck(const QString &text);

[[nodiscard]] const EcmaRegex &writeActionPattern();
[[nodiscard]] const EcmaRegex &readActionPattern();
[[nodiscard]] const EcmaRegex &vagueReferencePattern();
[[nodiscard]] const EcmaRegex &pronounStatementPattern();
[[nodiscard]] const EcmaRegex &concreteClientPattern();

} // namespace corvana
