#include "app/core/secure_token_storage.h"

#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/shared_helpers.h"

namespace corvana {

SecureTokenStorage::SecureTokenStorage(std::shared_ptr<Keychain> keychain, FallbackCodec codec)
    : m_keychain(std::move(keychain))
    , m_codec(std::move(codec))
{
}

QString SecureTokenStorage::fallbackPreferenceKey(const QString &key)
{
    return QStringLiteral("secure_fallback_") + key;
}

std::optional<QString> SecureTokenStorage::readFallback(const QString &key) const
{
    const QString stored = PreferencesStore::instance().getString(fallbackPreferenceKey(key)).value_or(QString());
    if (stored.isEmpty())
        return std::nullopt;
    auto value = m_codec.decode(stored);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

QCoro::Task<std::optional<QString>> SecureTokenStorage::read(const QString &key)
{
    // A fallback left by a write that missed the keychain is newer than any keychain copy.
    if (auto fallback = readFallback(key))
        co_return fallback;
    if (!keychain::isUsable())
        co_return std::nullopt;
    try {
        auto value = co_await m_keychain->read(key);
        if (value && !value->isEmpty())
            co_return value;
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("Keychain 读取失败: ") + QString::fromUtf8(e.what()));
        keychain::markUnavailable();
    }
    const QString mirrored = keychain::mirror().value(key);
    if (!mirrored.isEmpty())
        co_return mirrored;
    co_return std::nullopt;
}

QCoro::Task<> SecureTokenStorage::write(const QString &key, const QString &value)
{
    auto &prefs = PreferencesStore::instance();
    if (keychain::isUsable()) {
        try {
            co_await m_keychain->write(key, value);
            prefs.remove(fallbackPreferenceKey(key));
            keychain::mirror().insert(key, value);
            co_return;
        } catch (const std::exception &e) {
            Logger::error(QStringLiteral("Keychain 写入失败，降级到 SecureTokenStorage: ") + QString::fromUtf8(e.what()));
            keychain::markUnavailable();
        }
    }
    Logger::warning(QStringLiteral("Keychain 不可用，令牌暂存到加密偏好设置: ") + key,
                    QStringLiteral("SecureTokenStorage"));
    prefs.setString(fallbackPreferenceKey(key), m_codec.encode(value));
    keychain::mirror().insert(key, value);
}

QCoro::Task<> SecureTokenStorage::remove(const QString &key)
{
    keychain::mirror().remove(key);
    PreferencesStore::instance().remove(fallbackPreferenceKey(key));
    // Tried even during a back-off: a logout must not leave the token behind.
    try {
        co_await m_keychain->remove(key);
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("Keychain 删除失败（忽略）: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace corvana
