/*
 * Checks how tokens and connector secrets are enciphered, where the fallback key comes from, and
 * what happens to a login when the keychain or the disk fails. The first tests call the cipher
 * functions with a fixed key; the later ones go through the token store, which writes to the
 * keychain and falls back to a scrambled copy in the preferences. An in-memory mirror sits in
 * front of both, so tests clear it to force a read from storage, as after a restart. Time is moved
 * by a clock override to step past the keychain back-off without waiting.
 */
#include "secret_storage_test.h"

#include "account_fixture.h"

#include "app/account/account_settings.h"
#include "app/account/device_flow.h"
#include "app/account/space_api.h"
#include "app/core/api_client.h"
#include "app/account/qt_keychain.h"
#include "app/account/secret_cipher.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/secure_token_storage.h"
#include "app/core/keychain_backoff.h"
#include "app/core/token_store.h"
#include "tests/support/fake_account_routes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QMessageAuthenticationCode>
#include <QSettings>
#include <QTest>

using namespace corvana;

namespace {
// Used by the tests that pass the key as an argument, which keeps them independent of settings and
// the key file.
const QString kKey = QStringLiteral("abcdefghij_klmnopqrst_uvwxyz_0123456789_ab");
}

// Qt Test runs this after each test, also when a check failed and the test returned early. The
// clock override reads a local variable of its test by reference, so it must not stay installed
// for the next one.
void SecretStorageTest::cleanup()
{
    qunsetenv("CORVANA_TOKEN_FALLBACK_KEY");
    DateTime::setClockOverride({});
}

void SecretStorageTest::keystreamMatchesHmacSha256()
{
    const QByteArray key = kKey.toUtf8();
    const QByteArray stream = hmacKeystream(key, 1700000000123456, 40);
    // The stream grows by whole 32-byte digests: 40 requested bytes need two of them, hence 64.
    // Digest n is the HMAC of the nonce, an underscore and n, counted from 0. A request for 0
    // bytes gives an empty stream.
    QCOMPARE(stream.size(), 64); // whole digests
    const QByteArray first =
        QMessageAuthenticationCode::hash("1700000000123456_0", key, QCryptographicHash::Sha256);
    const QByteArray second =
        QMessageAuthenticationCode::hash("1700000000123456_1", key, QCryptographicHash::Sha256);
    QCOMPARE(stream, first + second);
    QVERIFY(hmacKeystream(key, 1, 0).isEmpty());
}

void SecretStorageTest::connectorFormRoundTrip()
{
    const QString secret = QStringLiteral("sk-密钥-123");
    const QString stored = mcpSecretEncipher(secret, kKey);
    QVERIFY(stored.startsWith(QStringLiteral("enc:v1:")));
    QVERIFY(!stored.contains(QStringLiteral("sk-")));
    // Nonce: hex of the decimal digits; data: two hex characters per UTF-8 byte.
    const QStringList parts = stored.mid(7).split(QLatin1Char(':'));
    QCOMPARE(parts.size(), 2);
    QVERIFY(QByteArray::fromHex(parts.at(0).toLatin1()).toLongLong() > 0);
    // Counted in UTF-8 bytes, not characters: this secret has 13 bytes (3 + 6 + 4), so its data
    // part is 26 hex digits long.
    QCOMPARE(parts.at(1).size(), 2 * secret.toUtf8().size());
    QCOMPARE(mcpSecretDecipher(stored, kKey), std::optional<QString>(secret));
    // A value that already has the prefix is returned as it is, so saving a stored secret again
    // does not wrap it twice.
    QCOMPARE(mcpSecretEncipher(stored, kKey), stored); // never twice
    // Text without the prefix counts as unencrypted and comes back unchanged.
    QCOMPARE(mcpSecretDecipher(QStringLiteral("plain"), kKey), std::optional<QString>(QStringLiteral("plain")));
    QVERIFY(!mcpSecretDecipher(QStringLiteral("enc:v1:abcdef"), kKey));
    // The nonce part is well-formed hex here, so it is the data part "zz" that gets the value
    // refused. The line before lacks the second colon.
    QVERIFY(!mcpSecretDecipher(QStringLiteral("enc:v1:3132:zz"), kKey));
}

void SecretStorageTest::fallbackForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<bool>("logsFailure");
    // A missing second colon gives no token and no log line, whereas the two malformed rows below
    // also log a failure.
    QTest::newRow("no second colon") << QStringLiteral("enc:v1:MTIz") << std::optional<QString>() << false;
    QTest::newRow("plain token") << QStringLiteral("tok-plain") << std::optional<QString>(QStringLiteral("tok-plain"))
                                 << false;
    QTest::newRow("bad base64") << QStringLiteral("enc:v1:@@@:AAAA") << std::optional<QString>() << true;
    QTest::newRow("nonce not a number") << QStringLiteral("enc:v1:YWJj:AAAA") << std::optional<QString>() << true;
}

void SecretStorageTest::fallbackForm()
{
    QFETCH(QString, stored);
    QFETCH(std::optional<QString>, expected);
    QFETCH(bool, logsFailure);
    test::TestEnv env;
    // Earlier lines would otherwise satisfy or spoil the check for the failure message.
    Logger::resetForTests();
    QCOMPARE(unscrambleFallbackToken(stored, kKey), expected);
    QCOMPARE(test::AccountFixture::logged(QStringLiteral("Fallback token 解混淆失败")), logsFailure);

    // Layout of a real value: Base64 of the nonce digits, then as many bytes as the token has.
    const QString token = QStringLiteral("eyJ.令牌.sig");
    const QString a = scrambleFallbackToken(token, kKey);
    const QString b = scrambleFallbackToken(token, kKey);
    // Two scrambled copies of one token differ, so stored values cannot be compared to find out
    // whether the token changed; both still decode to the same token.
    QVERIFY(a != b); // a new nonce on every write
    const QStringList parts = a.mid(7).split(QLatin1Char(':'));
    QVERIFY(QByteArray::fromBase64(parts.at(0).toLatin1()).toLongLong() > 0);
    // The data part is as long as the token in UTF-8: 4 + 6 + 4 = 14 bytes for this one.
    QCOMPARE(QByteArray::fromBase64(parts.at(1).toLatin1()).size(), token.toUtf8().size());
    QCOMPARE(unscrambleFallbackToken(a, kKey), std::optional<QString>(token));
    QCOMPARE(unscrambleFallbackToken(b, kKey), std::optional<QString>(token));
}

// Walks through the sources of the key from weakest to strongest: the installation's own key, then
// the config file, then the environment variable. Each step adds a stronger source and expects it
// to win over those before it.
void SecretStorageTest::fallbackKeyIsASetting()
{
    test::TestEnv env;
    // Without a setting: this installation's own key, in an owner-only file beside the preferences.
    const QString own = AccountSettings::tokenFallbackKey();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(own).hasMatch());
    QVERIFY(own != AccountSettings::legacyTokenFallbackKey());
    // The first call creates the key, the second has to return the same one; a new key on each
    // call would make earlier copies unreadable.
    QCOMPARE(AccountSettings::tokenFallbackKey(), own);
    const QFileInfo keyFile(AccountSettings::installationKeyPath());
    QCOMPARE(keyFile.absolutePath(), QFileInfo(PreferencesStore::instance().filePath()).absolutePath());
    // The mask keeps the owner, group and other bits and leaves out Qt's separate bits for the
    // current user, so what remains must be exactly owner read and write.
    QCOMPARE(keyFile.permissions() & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);

    // A copy an older version wrote under the built-in key still reads; new copies use the own key.
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.old-copy.signature");
    const QString legacy = scrambleFallbackToken(token, AccountSettings::legacyTokenFallbackKey());
    QCOMPARE(tokenFallbackCodec().decode(legacy), std::optional<QString>(token));
    const QString fresh = tokenFallbackCodec().encode(token);
    QCOMPARE(unscrambleFallbackToken(fresh, own), std::optional<QString>(token));
    // A wrong key may yield nothing or some other text. The comparison accepts both and rules out
    // just the real token.
    QVERIFY(unscrambleFallbackToken(fresh, AccountSettings::legacyTokenFallbackKey()) != std::optional<QString>(token));

    QDir().mkpath(QFileInfo(AccountSettings::configFilePath()).path());
    {
        // The inner scope matters: QSettings writes its changes out when it is destroyed, before
        // the settings are read back below.
        QSettings file(AccountSettings::configFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("account/token_fallback_key"), QStringLiteral("from_the_config_file"));
        file.setValue(QStringLiteral("account/web_site_url"), QStringLiteral("http://127.0.0.1:9/"));
    }
    // The own key was already handed out above, yet the new setting takes effect at once, so the
    // result is not fixed by the first call.
    QCOMPARE(AccountSettings::tokenFallbackKey(), QStringLiteral("from_the_config_file"));
    // The trailing slash of the configured address is removed.
    QCOMPARE(AccountSettings::webSiteUrl(), QStringLiteral("http://127.0.0.1:9"));
    qputenv("CORVANA_TOKEN_FALLBACK_KEY", "from_the_environment");
    QCOMPARE(AccountSettings::tokenFallbackKey(), QStringLiteral("from_the_environment"));

    // A value reads back only under the key text that wrote it.
    const QString stored = tokenFallbackCodec().encode(QStringLiteral("tok"));
    QCOMPARE(tokenFallbackCodec().decode(stored), std::optional<QString>(QStringLiteral("tok")));
    QVERIFY(unscrambleFallbackToken(stored, own) != std::optional<QString>(QStringLiteral("tok")));
}

// The kind column says what stands at the key path before the first read: nothing, a file with the
// given content, or a link to itself. The kept column says whether that content must survive as
// the key.
void SecretStorageTest::unusableKeyFileIsReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    const QByteArray key = QByteArray("0123456789abcdef").repeated(4);
    QTest::newRow("missing") << QStringLiteral("missing") << QByteArray() << false;
    QTest::newRow("empty") << QStringLiteral("file") << QByteArray() << false;
    QTest::newRow("short") << QStringLiteral("file") << QByteArray("0123abcd") << false;
    QTest::newRow("half written by another process") << QStringLiteral("file") << key.left(32) << false;
    // The right length but not hex digits, so a length check alone would let it through.
    QTest::newRow("damaged") << QStringLiteral("file") << QByteArray(64, 'z') << false;
    QTest::newRow("unreadable (a link to itself)") << QStringLiteral("loop") << QByteArray() << false;
    // A line break after a sound key is tolerated and does not cause a replacement.
    QTest::newRow("sound key is kept") << QStringLiteral("file") << key + "\n" << true;
}

// A short, damaged or unreadable key file made new copies fall back to the built-in key.
void SecretStorageTest::unusableKeyFileIsReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    test::TestEnv env;
    Logger::resetForTests();
    const QString path = AccountSettings::installationKeyPath();
    QDir().mkpath(QFileInfo(path).path());
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (kind == QLatin1String("loop")) {
        // Opening a link that leads to itself fails even for root, which removing the read
        // permission would not guarantee.
        QVERIFY(QFile::link(path, path));
    }
    const QString own = AccountSettings::tokenFallbackKey();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(own).hasMatch());
    // The returned key equals the old content in the "kept" row and nowhere else; in the others a
    // new key must have been made.
    QCOMPARE(own == QString::fromLatin1(content.trimmed()), kept);
    QFile file(path);
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The key in use and the key on disk have to match, or copies written now could not be read
    // after the next start.
    QCOMPARE(QString::fromLatin1(file.readAll().trimmed()), own);
    QCOMPARE(QFileInfo(path).permissions() & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
    // No lock file may be left beside the key once it has been settled.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".lock")));

    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.new-copy.signature");
    const QString fresh = tokenFallbackCodec().encode(token);
    QCOMPARE(unscrambleFallbackToken(fresh, own), std::optional<QString>(token));
    QVERIFY(unscrambleFallbackToken(fresh, AccountSettings::legacyTokenFallbackKey()) != std::optional<QString>(token));
    QCOMPARE(tokenFallbackCodec().decode(fresh), std::optional<QString>(token));
    // Copies older versions wrote under the built-in key still read.
    const QString legacy = scrambleFallbackToken(token, AccountSettings::legacyTokenFallbackKey());
    QCOMPARE(tokenFallbackCodec().decode(legacy), std::optional<QString>(token));
}

void SecretStorageTest::noKeyFileMeansNoFallbackCopy()
{
    // With no key of its own the store can still read legacy copies but must not write new ones.
    // Falling back to the built-in key for writing would hide the problem, so encode returns an
    // empty string instead.
    test::AccountFixture fx;
    // A folder where the key file belongs: nothing can be read, nothing replaces it.
    QVERIFY(QDir().mkpath(AccountSettings::installationKeyPath()));
    const QString legacy = scrambleFallbackToken(QStringLiteral("R0"), AccountSettings::legacyTokenFallbackKey());
    QCOMPARE(tokenFallbackCodec().decode(legacy), std::optional<QString>(QStringLiteral("R0")));
    QVERIFY(AccountSettings::tokenFallbackKey().isEmpty());
    QVERIFY(tokenFallbackCodec().encode(QStringLiteral("R1")).isEmpty());
    QVERIFY(test::AccountFixture::logged(QStringLiteral("无法建立本机密钥文件，令牌不留备用副本: ")));

    // The keychain fails: the token stays in memory only, and the caller learns it.
    const QString stored = SecureTokenStorage::fallbackPreferenceKey(QStringLiteral("refresh_token"));
    // Plants an older fallback copy holding R0, to see what becomes of it when R1 can be stored
    // nowhere.
    QVERIFY(PreferencesStore::instance().setString(stored, legacy));
    fx.keychain().failWrites = true;
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, test::runTask(saveRefreshToken(QStringLiteral("R1"))));
    // The old copy has to go as well; left in place, it would bring the outdated R0 back at the
    // next start.
    QVERIFY(!PreferencesStore::instance().containsKey(stored));
    QCOMPARE(test::runTaskValue(readRefreshToken()), std::optional<QString>(QStringLiteral("R1")));
}

void SecretStorageTest::secretServiceAbsentUsesFallback()
{
    test::TestEnv env;
    Logger::resetForTests();
    // This test uses the plain TestEnv and installs the real token store, without the fixture's
    // fake keychain, so state from earlier tests is cleared first.
    keychain::resetForTests();
    // No session bus, as on a headless machine: the real backend fails every call.
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the session bus at a socket path that does not exist, so that keychain calls fail
    // instead of reaching a desktop's real secret store.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvana-test-bus");
    installSecureTokenStore();
    qint64 now = DateTime::local(2026, 3, 1, 9).microsecondsSinceEpoch();
    // Freezes the time the back-off is measured with; it moves on only when the test changes now.
    DateTime::setClockOverride([&now] { return now; });

    QElapsedTimer clock;
    clock.start();
    test::runTask(saveAuthToken(QStringLiteral("tok-α")));
    // An absent service must not hold up a login: the save has to fall back within 5 seconds.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!isKeychainUsable());
    const QString stored =
        PreferencesStore::instance().getString(SecureTokenStorage::fallbackPreferenceKey(QStringLiteral("auth_token"))).value_or(QString());
    QVERIFY(stored.startsWith(QStringLiteral("enc:v1:")));
    QVERIFY(!stored.contains(QStringLiteral("tok")));
    QVERIFY(test::AccountFixture::logged(QStringLiteral("Keychain 不可用，token 降级为混淆存储于")));

    // Read back as after a restart (empty mirror), during and after the back-off.
    keychain::mirror().clear();
    QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("tok-α")));
    // The clock counts microseconds, so this moves it on by 301 seconds, past the back-off. The
    // keychain may now be tried again, and after it fails once more the fallback copy must still
    // answer.
    now += 301'000'000;
    QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("tok-α")));

    test::runTask(deleteAuthToken());
    QVERIFY(!PreferencesStore::instance().containsKey(SecureTokenStorage::fallbackPreferenceKey(QStringLiteral("auth_token"))));
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());

    // Takes the real store out and clears the keychain state, so that following tests do not talk
    // to the system's secret service.
    TokenStore::install(nullptr);
    keychain::resetForTests();
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    // qgetenv gives an empty value for an unset variable too, so an empty one is removed again
    // rather than left set.
    if (oldBus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void SecretStorageTest::deleteMissedDuringBackoffIsRetried()
{
    test::AccountFixture fx;
    qint64 now = DateTime::local(2026, 3, 1, 9).microsecondsSinceEpoch();
    DateTime::setClockOverride([&now] { return now; });
    auto &kc = fx.keychain();
    test::runTask(saveRefreshToken(QStringLiteral("R1")));
    QCOMPARE(kc.items.value(QStringLiteral("refresh_token")), QStringLiteral("R1"));

    // The keychain breaks: a write falls back, the delete cannot reach the keychain item.
    kc.failWrites = true;
    kc.failRemoves = true;
    // R2 goes to the fallback copy while the keychain still holds R1. The delete clears the copy
    // but cannot remove R1, so the name is noted as a pending removal.
    test::runTask(saveRefreshToken(QStringLiteral("R2")));
    test::runTask(deleteRefreshToken());
    QVERIFY(kc.items.contains(QStringLiteral("refresh_token")));
    QCOMPARE(SecureTokenStorage::pendingRemovals(), QStringList{QStringLiteral("refresh_token")});

    // Fault pinned: after the back-off the old keychain value came back to life.
    now += 301'000'000;
    // Without the mirror the read has to look at storage. Reading from the fake keychain still
    // works, so it is the pending removal that keeps R1 from being returned.
    keychain::mirror().clear();
    QVERIFY(!test::runTaskValue(readRefreshToken()).has_value());
    QVERIFY(kc.items.contains(QStringLiteral("refresh_token"))); // still unreachable

    kc.failRemoves = false;
    // This read first carries out the noted removal, which now succeeds, and then finds nothing;
    // the item and the note are both gone afterwards.
    QVERIFY(!test::runTaskValue(readRefreshToken()).has_value());
    QVERIFY(!kc.items.contains(QStringLiteral("refresh_token")));
    QVERIFY(SecureTokenStorage::pendingRemovals().isEmpty());

    // A new sign-in's write is read normally again.
    kc.failWrites = false;
    test::runTask(saveRefreshToken(QStringLiteral("R3")));
    // Makes the read use what was stored instead of the value remembered from the save.
    keychain::mirror().clear();
    QCOMPARE(test::runTaskValue(readRefreshToken()), std::optional<QString>(QStringLiteral("R3")));
}

// A full disk used to be swallowed: the login lived in memory only and was gone at the next start.
void SecretStorageTest::failedPreferencesWriteReachesTheCaller()
{
    test::AccountFixture fx;
    Logger::resetForTests();
    // A folder that cannot be made (a file is in its place) fails every write, also as root.
    const QString blocker = QFileInfo(PreferencesStore::instance().filePath()).absolutePath() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The new preferences path lies below a regular file, so its folder can never be created.
    PreferencesStore::resetInstanceForTests(blocker + QStringLiteral("/shared_preferences.json"));
    auto &prefs = PreferencesStore::instance();
    // The write reports failure, yet the value can be read back: memory is updated even when the
    // disk is not.
    QVERIFY(!prefs.setString(QStringLiteral("server_url"), QStringLiteral("http://127.0.0.1:9")));
    QCOMPARE(prefs.getString(QStringLiteral("server_url")), QStringLiteral("http://127.0.0.1:9"));
    QVERIFY(fx.logged(QStringLiteral("偏好设置写入失败: ")));

    // With the keychain failing as well there is no place left to keep the token, and that makes
    // the save throw rather than fall back quietly.
    fx.keychain().failWrites = true;
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, test::runTask(saveAuthToken(QStringLiteral("tok-full-disk"))));
    // The running session keeps its token.
    QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("tok-full-disk")));

    DeviceFlowToken token;
    token.token = QStringLiteral("access-2");
    token.refreshToken = QStringLiteral("refresh-2");
    token.tenantId = QStringLiteral("t-1");
    // Here the failure arrives as a false result and a log line instead of an exception. The
    // request header already carries the new token, so the session goes on working until the
    // program ends.
    QVERIFY(!test::runTaskValue(saveDeviceFlowSession(token)));
    QVERIFY(fx.logged(QStringLiteral("保存登录态失败")));
    QCOMPARE(ApiClient::instance().http().defaultHeaders().value("Authorization").value_or(QByteArray()), QByteArray("Bearer access-2"));

    // A space switch the server made: memory follows it, and the user learns the disk kept nothing.
    test::account_routes::SpaceFields b;
    b.tenantId = QStringLiteral("t-b");
    b.tenantName = QStringLiteral("B");
    test::account_routes::routeSwitchSpace(fx.backend(), test::account_routes::switchAcceptedJson(b, QStringLiteral("access-3")));
    const auto switched = test::runTaskValue(switchSpace(QStringLiteral("t-b")));
    // The outer value is present because the server did answer; success is false because the new
    // login could not be stored. The session already names t-b, since staying on the old space
    // would put it out of step with the server.
    QVERIFY(switched && !switched->success);
    QCOMPARE(switched->message, std::optional<QString>(kLoginSaveFailedText));
    QCOMPARE(ApiClient::instance().session().tenantId, std::optional<QString>(QStringLiteral("t-b")));
    QVERIFY(fx.logged(kLoginSaveFailedText));
}

#include "moc_secret_storage_test.cpp"
