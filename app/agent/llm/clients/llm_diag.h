#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace corvana {

// Takes one "[LLM_DIAG]" line. Start-up installs it once (to the error log).
using LlmDiagSink = std::function<void(const QString &line)>;

void setLlmDiagSink(LlmDiagSink sink);
[[nodiscard]] bool hasLlmDiagSink();

// "[LLM_DIAG] <UTC time> protocol=… host=… model=… status=…|- body=…"; line
// breaks in the body become spaces and it is cut to 2,000 characters.
[[nodiscard]] QString llmDiagLine(const QDateTime &at, const QString &protocol, const QString &host,
                                  const QString &model, std::optional<int> status, const QString &body);

// Hands a line to the sink, built only when one is installed. The line goes to
// logs that travel with feedback: every occurrence of `secret` (the call's key
// or token) in the body becomes "***" first.
// The text with every occurrence of `secret` replaced by "***"; an empty
// secret leaves it as it is.
[[nodiscard]] QString maskSecret(const QString &text, const QString &secret);

void emitLlmDiag(const QString &protocol, const QString &host, const QString &model, std::optional<int> status,
                 const QString &body, const QString &secret);

} // namespace corvana
