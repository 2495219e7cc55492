#include "app/core/secure_token_storage.h"

#include "app/core/keychain_backoff.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"

namespace corvana {

namespace {

const QString kPendingRemovalsKey = QStringLiteral("secure_pending_removals");
const QString kStoreName = QStringLiteral("PreferencesStore");

void setPending(const QString &key, bool pending)
{
    auto &prefs = PreferencesStore::instance();
    QStringList keys = prefs.getStringList(kPendingRemovalsKey).value_or(QStringList());
    if (pending == keys.contains(key))
        return;
    if (pending)
        keys.append(key);
    else
        keys.removeAll(key);
    if (keys.isEmpty())
        prefs.remove(kPendingRemovalsKey);
    else
        prefs.setStringList(kPendingRemovalsKey, keys);
}

} // namespace

SecureTokenStorage::SecureTokenStorage(std::shared_ptr<Keychain> keychain, FallbackCodec codec)
    : m_keychain(std::move(keychain))
    , m_codec(std::move(codec))
{
}

QString SecureTokenStorage::fallbackPreferenceKey(const QString &key)
{
    return QStringLiteral("secure_fallback_") + key;
}

QStringList SecureTokenStorage::pendingRemovals()
{
    return PreferencesStore::instance().getStringList(kPendingRemovalsKey).value_or(QStringList());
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

QCoro::Task<> SecureTokenStorage::retryPendingRemovals()
{
    for (const QString &key : pendingRemovals()) {
        try {
            co_await m_keychain->remove(key);
            setPending(key, false);
        } catch (const std::exception &) {
            co_return; // still unreachable; the next call tries again
        }
    }
}

QCoro::Task<std::optional<QString>> SecureTokenStorage::read(const QString &key)
{
    if (!keychain::isUsable()) {
        const QString mirrored = keychain::mirror().value(key);
        if (!mirrored.isEmpty())
            co_return mirrored;
        co_return readFallback(key);
    }
    co_await retryPendingRemovals();
    // A fallback left by a write that missed the keychain is newer than any keychain copy.
    if (auto fallback = readFallback(key))
        co_return fallback;
    // A deleted item the keychain still holds is never handed out again.
    if (!pendingRemovals().contains(key)) {
        try {
            auto value = co_await m_keychain->read(key);
            if (value && !value->isEmpty())
                co_return value;
            if (keychain::mirror().contains(key))
                Logger::debug(QStringLiteral("Keychain 写后读竞态命中（key=") + key + QStringLiteral("），返回进程内镜像"));
        } catch (const std::exception &e) {
            Logger::error(QStringLiteral("Keychain 读取失败，降级到") + kStoreName + QStringLiteral(": ")
                          + QString::fromUtf8(e.what()));
            keychain::markUnavailable();
        }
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
            setPending(key, false); // the new item replaced the one a delete missed
            prefs.remove(fallbackPreferenceKey(key));
            keychain::mirror().insert(key, value);
            co_await retryPendingRemovals();
            co_return;
        } catch (const std::exception &e) {
            Logger::error(QStringLiteral("Keychain 写入失败，降级到") + kStoreName + QStringLiteral(": ")
                          + QString::fromUtf8(e.what()));
            keychain::markUnavailable();
        }
    }
    Logger::warning(QStringLiteral("Keychain 不可用，token 降级为混淆存储于") + kStoreName + QStringLiteral("（key=") + key
                        + QStringLiteral("）。建议排查 Keychain 权限；敏感场景下应要求用户重新登录。"),
                    QStringLiteral("SecureTokenStorage"));
    keychain::mirror().insert(key, value);
    // Only in memory now: the next start would find no session, so the caller must know.
    // With nothing to seal it, no copy is kept, and an older one must not outlive it.
    const QString sealed = m_codec.encode(value);
    if (sealed.isEmpty()) {
        prefs.remove(fallbackPreferenceKey(key));
        throw PreferencesWriteError(fallbackPreferenceKey(key));
    }
    if (!prefs.setString(fallbackPreferenceKey(key), sealed))
        throw PreferencesWriteError(fallbackPreferenceKey(key));
}

QCoro::Task<> SecureTokenStorage::remove(const QString &key)
{
    keychain::mirror().remove(key);
    PreferencesStore::instance().remove(fallbackPreferenceKey(key));
    // Tried even during a back-off: a logout must not leave the token behind.
    try {
        co_await m_keychain->remove(key);
        setPending(key, false);
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("Keychain 删除失败（忽略）: ") + QString::fromUtf8(e.what()));
        setPending(key, true);
    }
}

} // namespace corvana
