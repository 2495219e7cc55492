#pragma once

#include "app/core/secure_token_storage.h"

namespace corvana {

// The desktop keychain through QtKeychain (the Secret Service on Linux). Every
// call fails with std::runtime_error when no keychain answers (no session bus,
// no Secret Service, a locked collection the user refused to open); a missing
// item is no failure. Never falls back to a plain-text file of its own.
class QtKeychainBackend final : public Keychain
{
public:
    explicit QtKeychainBackend(QString service = QStringLiteral("corvana"));

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    QString m_service;
};

// Puts the keychain-backed store with the "enc:v1:" fallback in place of the
// in-memory one; the start-up calls it before the first session read.
void installSecureTokenStore(std::shared_ptr<Keychain> keychain = {});

// The fallback codec over the configured key text.
[[nodiscard]] FallbackCodec tokenFallbackCodec();

} // namespace corvana
