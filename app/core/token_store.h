/*
 * Declares the asynchronous key-value store for session secrets, its in-memory form, and helpers
 * that fix the keys for the two tokens. Callers use the helpers; which store answers depends on
 * the last install().
 */
#pragma once

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

// Where the session's secrets live. The account area installs the keychain-backed
// store; until then (and in tests) an in-memory one answers.
class TokenStore
{
public:
    virtual ~TokenStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;

    // The reference does not share ownership: install() lets go of the previous store, so fetch it
    // again for each use.
    [[nodiscard]] static TokenStore &current();
    static void install(std::shared_ptr<TokenStore> store);
};

class InMemoryTokenStore final : public TokenStore
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    // Lives only as long as this object, so tokens kept here do not survive a restart.
    QHash<QString, QString> m_values;
};

inline const QString kAuthTokenKey = QStringLiteral("auth_token");
inline const QString kRefreshTokenKey = QStringLiteral("refresh_token");

QCoro::Task<std::optional<QString>> readAuthToken();
QCoro::Task<std::optional<QString>> readRefreshToken();
QCoro::Task<> saveAuthToken(const QString &token);
QCoro::Task<> saveRefreshToken(const QString &token);
QCoro::Task<> deleteAuthToken();
QCoro::Task<> deleteRefreshToken();

} // namespace corvana
