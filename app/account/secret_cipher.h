#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// The "enc:v1:" scheme: an HMAC-SHA-256 keystream XORed over short secrets
// before they go into the preferences. It keeps values unreadable at a glance,
// not safe against someone who has the key text.
inline const QString kEncV1Prefix = QStringLiteral("enc:v1:");

// At least `length` bytes: HMAC-SHA-256(key, "<nonce>_<j>") for j = 0, 1, …
[[nodiscard]] QByteArray hmacKeystream(const QByteArray &key, qint64 nonce, int length);

// Connector form: nonce digits and cipher bytes as lower-case hex.
// Text that already carries the prefix is returned unchanged.
[[nodiscard]] QString mcpSecretEncipher(const QString &plain, const QString &keyText);
// Text without the prefix is returned unchanged; a damaged value gives nullopt.
[[nodiscard]] std::optional<QString> mcpSecretDecipher(const QString &text, const QString &keyText);

// Token fallback form: nonce digits and cipher bytes as standard Base64.
[[nodiscard]] QString scrambleFallbackToken(const QString &value, const QString &keyText);
// Text without the prefix is a plain token, returned unchanged; a damaged
// value is logged and gives nullopt.
[[nodiscard]] std::optional<QString> unscrambleFallbackToken(const QString &stored, const QString &keyText);
// The same under the first key text that gives a plausible token (UTF-8
// without control characters); logged once when none does.
[[nodiscard]] std::optional<QString> unscrambleFallbackToken(const QString &stored, const QStringList &keyTexts);

} // namespace corvana
