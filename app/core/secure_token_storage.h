#pragma once

#include "app/core/token_store.h"

#include <functional>
#include <memory>

namespace corvana {

// The platform keychain: each call throws std::exception on failure.
class Keychain
{
public:
    virtual ~Keychain() = default;
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

// How a fallback value is kept in the preferences (scrambled, never in clear).
// An encode that answers empty means no copy can be kept.
struct FallbackCodec
{
    std::function<QString(const QString &plain)> encode;
    std::function<std::optional<QString>(const QString &stored)> decode;
};

// Secrets in the keychain; when it fails, a 300 s back-off and an encoded copy
// in the preferences ("secure_fallback_" + key), plus an in-process mirror for
// reads that the keychain answers empty right after a write.
// A fallback value exists only while it is newer than the keychain item, so it
// wins at the next read; during a back-off reads answer from the mirror, then
// the fallback, so a passing keychain fault never signs the user out. A write
// whose fallback copy cannot reach the disk throws PreferencesWriteError.
// A delete clears mirror and fallback and tries the keychain even during a
// back-off; a keychain item it could not remove is remembered (also across
// restarts), never read back, and removed as soon as the keychain answers.
class SecureTokenStorage final : public TokenStore
{
public:
    SecureTokenStorage(std::shared_ptr<Keychain> keychain, FallbackCodec codec);

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

    [[nodiscard]] static QString fallbackPreferenceKey(const QString &key);
    // Keychain items whose delete has not reached the keychain yet.
    [[nodiscard]] static QStringList pendingRemovals();

private:
    std::optional<QString> readFallback(const QString &key) const;
    QCoro::Task<> retryPendingRemovals();

    std::shared_ptr<Keychain> m_keychain;
    FallbackCodec m_codec;
};

} // namespace corvana
