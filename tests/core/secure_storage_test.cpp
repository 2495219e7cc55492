#include "secure_storage_test.h"

#include "app/core/date_time.h"
#include "app/core/keychain_backoff.h"
#include "app/core/preferences_store.h"
#include "app/core/secure_token_storage.h"
#include "tests/support/fake_keychain.h"
#include "tests/support/test_env.h"

#include <QTest>

using namespace corvana;

namespace {
std::unique_ptr<test::TestEnv> secureEnv;
std::shared_ptr<test::FakeKeychain> fakeKeychain;
qint64 frozenNow = 0;

SecureTokenStorage makeStorage()
{
    FallbackCodec codec;
    codec.encode = [](const QString &plain) { return QStringLiteral("test:") + QString::fromLatin1(plain.toUtf8().toBase64()); };
    codec.decode = [](const QString &stored) -> std::optional<QString> {
        if (!stored.startsWith(QStringLiteral("test:")))
            return stored;
        return QString::fromUtf8(QByteArray::fromBase64(stored.mid(5).toLatin1()));
    };
    return SecureTokenStorage(fakeKeychain, codec);
}
} // namespace

void SecureStorageTest::init()
{
    secureEnv = std::make_unique<test::TestEnv>();
    fakeKeychain = std::make_shared<test::FakeKeychain>();
    keychain::resetForTests();
    frozenNow = DateTime::local(2026, 1, 1, 12).microsecondsSinceEpoch();
    DateTime::setClockOverride([] { return frozenNow; });
}

void SecureStorageTest::cleanup()
{
    DateTime::setClockOverride({});
    keychain::resetForTests();
    secureEnv.reset();
}

void SecureStorageTest::mirrorAnswersRightAfterWrite()
{
    auto storage = makeStorage();
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("A")));
    fakeKeychain->answerEmpty = true;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("secure_fallback_auth_token")));
}

void SecureStorageTest::backoffLastsThreeHundredSeconds()
{
    auto storage = makeStorage();
    fakeKeychain->failWrites = true;
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("A")));
    QVERIFY(!isKeychainUsable());
    const QString stored = *PreferencesStore::instance().getString(QStringLiteral("secure_fallback_auth_token"));
    QVERIFY(!stored.contains(QStringLiteral("A")) || stored.startsWith(QStringLiteral("test:")));
    QVERIFY(stored != QStringLiteral("A")); // never in the clear
    const int readsBefore = fakeKeychain->reads;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(fakeKeychain->reads, readsBefore); // skipped during the back-off
    frozenNow += 299'999'999;
    QVERIFY(!isKeychainUsable());
    frozenNow += 1;
    QVERIFY(isKeychainUsable());
}

void SecureStorageTest::fallbackWrittenDuringBackoffWins()
{
    auto storage = makeStorage();
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("old")));
    fakeKeychain->failWrites = true;
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("new")));
    fakeKeychain->failWrites = false;
    frozenNow += 301'000'000; // back-off over; the keychain still holds "old"
    keychain::mirror().clear(); // as after a restart
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("new")));
    // The next successful write clears the fallback again.
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("newer")));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("secure_fallback_auth_token")));
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("newer")));
}

void SecureStorageTest::deleteDuringBackoffClearsBothStores()
{
    auto storage = makeStorage();
    test::runTask(storage.write(QStringLiteral("refresh_token"), QStringLiteral("R")));
    fakeKeychain->failWrites = true;
    test::runTask(storage.write(QStringLiteral("refresh_token"), QStringLiteral("R2")));
    QVERIFY(!isKeychainUsable());
    test::runTask(storage.remove(QStringLiteral("refresh_token")));
    QVERIFY(!fakeKeychain->items.contains(QStringLiteral("refresh_token")));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("secure_fallback_refresh_token")));
    frozenNow += 301'000'000;
    QVERIFY(!test::runTaskValue(storage.read(QStringLiteral("refresh_token"))).has_value());
}

void SecureStorageTest::backoffReadsMirrorThenFallback()
{
    auto storage = makeStorage();
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("A")));
    // A passing keychain fault must not sign the user out: the mirror answers.
    fakeKeychain->failReads = true;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    QVERIFY(!isKeychainUsable());
    const int readsBefore = fakeKeychain->reads;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(fakeKeychain->reads, readsBefore);
    // A write during the back-off: the mirror holds it, and the fallback after a restart.
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("B")));
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("B")));
    keychain::mirror().clear();
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("B")));
}

#include "moc_secure_storage_test.cpp"
