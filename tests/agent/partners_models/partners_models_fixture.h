/*
 * Brings the process-wide stores that partner and model tests touch into a known state and resets
 * them afterwards. The constructor resets the singletons, then points them at this fixture's own
 * preferences file, backend and keychain. A test creates it before whatever sends a request or
 * reads a setting, and one at a time, because the singletons are shared.
 */
#pragma once

#include "app/agent/models/local_model_store.h"
#include "app/core/api_client.h"
#include "app/core/keychain_backoff.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/secure_token_storage.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_keychain.h"
#include "tests/support/test_env.h"

#include <memory>

namespace corvana::test {

// A private home and preferences file, the fake backend behind the shared
// client with device id "dev-1", and the secure store over a fake keychain.
struct PartnersModelsFixture
{
    PartnersModelsFixture()
    {
        Logger::resetForTests();
        // The name before :: is looked up as a namespace or type, so the member called keychain
        // does not hide it.
        keychain::resetForTests();
        PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
        ApiClient::instance().resetForTests();
        runTask(ApiClient::instance().init());
        ApiClient::instance().setBaseUrl(backend.baseUrl());
        ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
        FallbackCodec codec;
        // "ab" becomes "enc:v1:YWI=". Decoding drops the seven prefix characters with mid(7), and
        // text without the prefix gives none.
        codec.encode = [](const QString &plain) { return QStringLiteral("enc:v1:") + QString::fromLatin1(plain.toUtf8().toBase64()); };
        codec.decode = [](const QString &stored) -> std::optional<QString> {
            if (!stored.startsWith(QLatin1String("enc:v1:")))
                return std::nullopt;
            return QString::fromUtf8(QByteArray::fromBase64(stored.mid(7).toLatin1()));
        };
        TokenStore::install(std::make_shared<SecureTokenStorage>(keychain, codec));
        local_models::forgetCachedModels();
        forgetPendingModelSelectionForTests();
    }
    // The body runs before the members are destroyed, so the singletons let go while the backend
    // and keychain still exist.
    ~PartnersModelsFixture()
    {
        local_models::forgetCachedModels();
        forgetPendingModelSelectionForTests();
        TokenStore::install(nullptr);
        ApiClient::instance().resetForTests();
        PreferencesStore::resetInstanceForTests();
    }

    [[nodiscard]] static int logCount(const QString &text)
    {
        int n = 0;
        for (const auto &line : Logger::ringLines())
            if (line.contains(text))
                ++n;
        return n;
    }

    TestEnv env;
    FakeBackend backend;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
};

} // namespace corvana::test
