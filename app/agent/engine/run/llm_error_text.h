#pragma once

#include <QString>

#include <optional>

namespace corvana {

class EcmaRegex;

// "error (429)" or "error 503" in a provider's failure text; the status is
// group 1, else group 2.
[[nodiscard]] const EcmaRegex &errorStatusPattern();

// The status found by errorStatusPattern, or none ("error: 500" has none).
[[nodiscard]] std::optional<int> statusCodeFromErrorText(const QString &text);

// The message, then "\n\n[原始错误] " and the raw text with its white space
// collapsed, cut to 300 characters; the message alone when that is empty.
// Every occurrence of `secret` (the call's key or token) becomes "***" first:
// the text is shown on screen.
[[nodiscard]] QString appendRawError(const QString &message, const QString &raw, const QString &secret = {});

// A provider refusing the image parts of a message.
[[nodiscard]] bool mentionsImageContent(const QString &raw);

// The Chinese text shown for a failed model call; always answers a text.
// `secret` is masked in the detail as in appendRawError.
[[nodiscard]] QString llmErrorText(const QString &message, const QString &secret = {});

} // namespace corvana
