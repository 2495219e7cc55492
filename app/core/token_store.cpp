/*
 * Holds one process-wide token store and sends the session helpers through it. Each helper asks
 * for the current store when it runs, so a newly installed store serves the next call but receives
 * nothing that was written to the one before it.
 */
#include "app/core/token_store.h"

namespace corvana {

namespace {

std::shared_ptr<TokenStore> &slot()
{
    static std::shared_ptr<TokenStore> store = std::make_shared<InMemoryTokenStore>();
    return store;
}

} // namespace

TokenStore &TokenStore::current()
{
    return *slot();
}

void TokenStore::install(std::shared_ptr<TokenStore> store)
{
    // A null store puts a fresh, empty in-memory one in the slot, so current() has an object to
    // dereference.
    slot() = store ? std::move(store) : std::make_shared<InMemoryTokenStore>();
}

QCoro::Task<std::optional<QString>> InMemoryTokenStore::read(const QString &key)
{
    const auto it = m_values.constFind(key);
    // An absent key answers none, while a stored empty string comes back as a present value.
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> InMemoryTokenStore::write(const QString &key, const QString &value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> InMemoryTokenStore::remove(const QString &key)
{
    m_values.remove(key);
    co_return;
}

QCoro::Task<std::optional<QString>> readAuthToken()
{
    co_return co_await TokenStore::current().read(kAuthTokenKey);
}

QCoro::Task<std::optional<QString>> readRefreshToken()
{
    co_return co_await TokenStore::current().read(kRefreshTokenKey);
}

QCoro::Task<> saveAuthToken(const QString &token)
{
    co_await TokenStore::current().write(kAuthTokenKey, token);
}

QCoro::Task<> saveRefreshToken(const QString &token)
{
    co_await TokenStore::current().write(kRefreshTokenKey, token);
}

QCoro::Task<> deleteAuthToken()
{
    co_await TokenStore::current().remove(kAuthTokenKey);
}

QCoro::Task<> deleteRefreshToken()
{
    co_await TokenStore::current().remove(kRefreshTokenKey);
}

} // namespace corvana
