#include "app/account/qt_keychain.h"

#include "app/account/account_settings.h"
#include "app/account/secret_cipher.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace corvana {

namespace {

// Runs one job to its end; the job deletes itself afterwards.
QCoro::Task<> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

std::runtime_error jobFailure(const QKeychain::Job &job)
{
    return std::runtime_error(job.errorString().toStdString());
}

} // namespace

QtKeychainBackend::QtKeychainBackend(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> QtKeychainBackend::read(const QString &key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw jobFailure(*job);
    co_return job->textData();
}

QCoro::Task<> QtKeychainBackend::write(const QString &key, const QString &value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw jobFailure(*job);
}

QCoro::Task<> QtKeychainBackend::remove(const QString &key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw jobFailure(*job);
}

FallbackCodec tokenFallbackCodec()
{
    FallbackCodec codec;
    // The key text is read per call so a changed setting never mixes two keys in one value.
    codec.encode = [](const QString &plain) {
        // Never under the built-in key: without a key of its own no copy is kept.
        const QString key = AccountSettings::tokenFallbackKey();
        return key.isEmpty() ? QString() : scrambleFallbackToken(plain, key);
    };
    codec.decode = [](const QString &stored) {
        QStringList keys;
        if (const QString key = AccountSettings::tokenFallbackKey(); !key.isEmpty())
            keys.append(key);
        // Copies written before this installation had a key of its own.
        if (!AccountSettings::hasTokenFallbackKeySetting() && !keys.contains(AccountSettings::legacyTokenFallbackKey()))
            keys.append(AccountSettings::legacyTokenFallbackKey());
        return unscrambleFallbackToken(stored, keys);
    };
    return codec;
}

void installSecureTokenStore(std::shared_ptr<Keychain> keychain)
{
    if (!keychain)
        keychain = std::make_shared<QtKeychainBackend>();
    TokenStore::install(std::make_shared<SecureTokenStorage>(std::move(keychain), tokenFallbackCodec()));
}

} // namespace corvana
