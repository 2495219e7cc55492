/*
 * Tests the smaller core services: date parsing and writing, typed preferences, the local or cloud
 * data mode, the telemetry queue, token storage and a few helpers. Much of the state involved is
 * global, such as the preferences, the log ring, the mode switches and the keychain mirror, so
 * tests reset what they rely on. Telemetry tests talk to a FakeBackend and token tests to a
 * FakeKeychain under a frozen clock; both are built in init(), which QTest calls before each test
 * function, and let go around cleanup(). Coroutines are driven to their end by runTask and
 * runTaskValue, but a telemetry send goes on after enqueue returns and has to be awaited with
 * waitUntil.
 */
#include "core_misc_test.h"

#include "app/core/date_time.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/secure_token_storage.h"
#include "app/core/service_locator.h"
#include "app/core/http/http_client.h"
#include "app/core/shared_helpers.h"
#include "app/core/telemetry_queue.h"
#include "app/core/token_store.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_keychain.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace corvana;

// ---- DateTime ----

void DateTimeTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("utc");
    QTest::addColumn<QString>("iso");

    QTest::newRow("utc") << QStringLiteral("2024-01-05T10:00:00Z") << true << true << QStringLiteral("2024-01-05T10:00:00.000Z");
    // A text without a zone stays local time and is written back without the Z.
    QTest::newRow("local with blank") << QStringLiteral("2024-01-05 10:00:00") << true << false
                                      << QStringLiteral("2024-01-05T10:00:00.000");
    QTest::newRow("date only") << QStringLiteral("2024-01-05") << true << false << QStringLiteral("2024-01-05T00:00:00.000");
    QTest::newRow("minutes only") << QStringLiteral("2024-01-05T10:30") << true << false << QStringLiteral("2024-01-05T10:30:00.000");
    // The offset is applied and not kept: 18:00 at +08:00 becomes 10:00 UTC.
    QTest::newRow("offset") << QStringLiteral("2024-01-05T18:00:00+08:00") << true << true << QStringLiteral("2024-01-05T10:00:00.000Z");
    // A negative offset is added to reach UTC, so 05:30 plus 4:30 gives 10:00; the colon in the
    // offset is optional.
    QTest::newRow("offset no colon") << QStringLiteral("2024-01-05T05:30:00-0430") << true << true << QStringLiteral("2024-01-05T10:00:00.000Z");
    // Six fraction digits are printed here because 456 microseconds remain beyond the
    // milliseconds; the rows above print three.
    QTest::newRow("microseconds") << QStringLiteral("2024-01-05T10:00:00.123456Z") << true << true
                                  << QStringLiteral("2024-01-05T10:00:00.123456Z");
    // The seventh digit is cut and not rounded, as rounding .1234567 would give .123457.
    QTest::newRow("long fraction is cut") << QStringLiteral("2024-01-05T10:00:00.1234567Z") << true << true
                                          << QStringLiteral("2024-01-05T10:00:00.123456Z");
    // In the invalid rows utc and iso are only fillers, since parse() returns before it compares
    // them.
    QTest::newRow("empty") << QString() << false << false << QString();
    QTest::newRow("word") << QStringLiteral("yesterday") << false << false << QString();
    QTest::newRow("slashes") << QStringLiteral("2024/01/05") << false << false << QString();
    // Must be refused, not rolled over into March.
    QTest::newRow("no such day") << QStringLiteral("2024-02-30") << false << false << QString();
}

void DateTimeTest::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, utc);
    QFETCH(QString, iso);
    const auto parsed = tryParseDateTime(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text gives an empty optional, so the dereferences below have to stay behind this
    // return.
    if (!valid)
        return;
    QCOMPARE(parsed->isUtc(), utc);
    QCOMPARE(parsed->toIso8601String(), iso);
}

void DateTimeTest::writers()
{
    // TZ is Asia/Shanghai for this executable (see main).
    QCOMPARE(formatLocalDateTime(*tryParseDateTime(u"2025-03-05T01:07:03.999Z")), QStringLiteral("2025-03-05 09:07:03"));
    // The year is printed without padding, so 999 keeps three digits, while month, day and time
    // are padded to two.
    QCOMPARE(formatLocalDateTime(DateTime::local(999, 1, 2, 3, 4, 5)), QStringLiteral("999-01-02 03:04:05"));
    QCOMPARE(twoDigits(0), QStringLiteral("00"));
    QCOMPARE(twoDigits(7), QStringLiteral("07"));
    // Two is a minimum width: 123 is kept whole, and -5 already fills both places with its sign.
    QCOMPARE(twoDigits(123), QStringLiteral("123"));
    QCOMPARE(twoDigits(-5), QStringLiteral("-5"));
    // One microsecond before the epoch. Splitting it into seconds and fraction has to round down,
    // because rounding toward zero would leave a negative fraction instead of 23:59:59.999999 on
    // the day before.
    const DateTime t = DateTime::fromMicrosecondsSinceEpoch(-1, true);
    QCOMPARE(t.toIso8601String(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

// ---- PreferencesStore ----

void PreferencesTest::typedReadsRefuseOtherTypes()
{
    test::TestEnv env;
    auto &prefs = PreferencesStore::instance();
    prefs.setString(QStringLiteral("s"), QStringLiteral("文本"));
    prefs.setBool(QStringLiteral("b"), true);
    prefs.setInt(QStringLiteral("i"), 42);
    // A whole number stored as a double must stay a double: 2.0 is read back by getDouble and
    // refused by getInt below.
    prefs.setDouble(QStringLiteral("d"), 2.0);
    prefs.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("b")});

    QCOMPARE(prefs.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("文本")));
    QVERIFY(!prefs.getInt(QStringLiteral("s")));
    QVERIFY(!prefs.getString(QStringLiteral("b")));
    // 42 is not taken as true, and the next check refuses it as a double although that conversion
    // would be exact. A wrong type reads just like an absent key.
    QVERIFY(!prefs.getBool(QStringLiteral("i")));
    QVERIFY(!prefs.getDouble(QStringLiteral("i")));
    QCOMPARE(prefs.getDouble(QStringLiteral("d")), std::optional<double>(2.0));
    QVERIFY(!prefs.getInt(QStringLiteral("d")));
    QCOMPARE(prefs.getStringList(QStringLiteral("l"))->size(), 2);
    QVERIFY(!prefs.getStringList(QStringLiteral("s")));
    QVERIFY(!prefs.getString(QStringLiteral("absent")));
}

void PreferencesTest::survivesReopenAndKeepsCorruptFileAside()
{
    test::TestEnv env;
    const QString path = PreferencesStore::instance().filePath();
    PreferencesStore::instance().setInt(QStringLiteral("n"), 1);
    PreferencesStore::instance().setString(QStringLiteral("device_id"), QStringLiteral("corvana_x"));
    // Rebuilds the store on the same path, so the values checked next have to come from the file
    // and not from memory.
    PreferencesStore::resetInstanceForTests(path);
    QCOMPARE(PreferencesStore::instance().getInt(QStringLiteral("n")), std::optional<qint64>(1));
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1); // no temp file left

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{broken");
    f.close();
    PreferencesStore::resetInstanceForTests(path);
    // A file that can't be parsed must not stop the store from opening; it starts without the old
    // n, and the broken content is kept beside it.
    QVERIFY(!PreferencesStore::instance().getInt(QStringLiteral("n")));
    QVERIFY(QFileInfo::exists(path + QStringLiteral(".corrupt")));
}

// The tokens' fallback copies sat in a 0644 file in a 0755 folder, readable by every local user.
void PreferencesTest::fileAndFolderAreOwnerOnly()
{
    test::TestEnv env;
    const QString path = PreferencesStore::instance().filePath();
    const QString folder = QFileInfo(path).absolutePath();
    // Qt keeps separate bits for the owner and for the current user. The mask leaves out the user
    // bits (0x0700), so the comparison covers only the modes stored for owner, group and others.
    constexpr auto all = QFile::Permissions(0x7077); // owner, group, others
    const auto fileMode = QFile::ReadOwner | QFile::WriteOwner;
    // A folder can only be entered with the execute bit, hence 0700 here against 0600 for the
    // file.
    const auto folderMode = fileMode | QFile::ExeOwner;
    QVERIFY(PreferencesStore::instance().setString(QStringLiteral("a"), QStringLiteral("1")));
    QCOMPARE(QFileInfo(path).permissions() & all, fileMode);
    QCOMPARE(QFileInfo(folder).permissions() & all, folderMode);

    // What an older version left open is closed at the next start.
    const auto open = QFile::ReadGroup | QFile::ReadOther;
    // Loosens the file to 0644 and, on the next line, the folder to 0755, so the store has
    // something to tighten.
    QVERIFY(QFile::setPermissions(path, fileMode | open));
    QVERIFY(QFile::setPermissions(folder, folderMode | open | QFile::ExeGroup | QFile::ExeOther));
    PreferencesStore::resetInstanceForTests(path);
    // The file's mode is checked after reopening alone, before anything is written; the folder's
    // is checked after one more write.
    QCOMPARE(QFileInfo(path).permissions() & all, fileMode);
    QVERIFY(PreferencesStore::instance().setString(QStringLiteral("b"), QStringLiteral("2")));
    QCOMPARE(QFileInfo(folder).permissions() & all, folderMode);
    // Tightening must not cost data: a was written before the reopen and is still readable.
    QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("a")), QStringLiteral("1"));
}

// ---- Data mode ----

Q_DECLARE_METATYPE(corvana::UserTier)

void DataModeTest::predicates_data()
{
    QTest::addColumn<bool>("localSwitch");
    QTest::addColumn<UserTier>("tier");
    QTest::addColumn<bool>("local");
    QTest::newRow("free + switch") << true << UserTier::free << true;
    QTest::newRow("pro + switch") << true << UserTier::pro << true;
    // The switch alone is not enough: for team and enterprise the mode stays off, so both the
    // switch and the tier have to agree.
    QTest::newRow("team + switch") << true << UserTier::team << false;
    QTest::newRow("enterprise + switch") << true << UserTier::enterprise << false;
    QTest::newRow("free, switch off") << false << UserTier::free << false;
}

void DataModeTest::predicates()
{
    QFETCH(bool, localSwitch);
    QFETCH(UserTier, tier);
    QFETCH(bool, local);
    // Empties the ring so that the line searched for below comes from this row.
    Logger::resetForTests();
    FeatureFlags::setLocalMode(localSwitch);
    FeatureFlags::setLocalAgent(localSwitch);
    UserTierState::set(tier);
    QCOMPARE(isLocalDataMode(), local);
    QCOMPARE(isLocalAgentMode(), local);
    // The change is logged even in the row that sets false over false. The old value shown is
    // false because the reset at the end of the preceding row put it there.
    QVERIFY(Logger::ringLines().join(QLatin1Char('\n')).contains(QStringLiteral("[FeatureFlags] isLocalMode: false → ")));
    // The reset also brings the mode back to cloud and the tier back to team, so no row leaks into
    // the next.
    resetRepositorySingletons();
    QVERIFY(!isLocalDataMode());
    QVERIFY(!isLocalAgentMode());
    QCOMPARE(UserTierState::current(), UserTier::team);
}

namespace {
struct DemoRepository
{
    virtual ~DemoRepository() = default;
    virtual bool isLocal() const = 0;
};
struct LocalDemo : DemoRepository
{
    bool isLocal() const override { return true; }
};
struct CloudDemo : DemoRepository
{
    bool isLocal() const override { return false; }
};
// The mode is read at the moment of the call, so an object made earlier keeps its kind when the
// mode changes later.
std::shared_ptr<DemoRepository> createDemoRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalDemo>();
    return std::make_shared<CloudDemo>();
}
} // namespace

void DataModeTest::holdersShareUntilReset()
{
    static RepositoryHolder<DemoRepository> holder(createDemoRepository);
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    QVERIFY(createDemoRepository() != createDemoRepository()); // factories never cache
    // This shared_ptr keeps the local object alive for the test even after the holder has let go
    // of it.
    const auto first = holder.get();
    QVERIFY(first->isLocal());
    // The same pointer again: users of a holder share one object until the reset.
    QCOMPARE(holder.get(), first);
    bool hookRan = false;
    addRepositoryResetHook([&] { hookRan = true; });
    resetRepositorySingletons();
    QVERIFY(hookRan);
    QVERIFY(!holder.get()->isLocal()); // rebuilt for the mode after logout
}

// ---- Telemetry ----

namespace {
// Kept at file scope because init() and cleanup() build and drop them around each test function,
// while the test bodies use them in between.
std::unique_ptr<test::TestEnv> telemetryEnv;
std::unique_ptr<test::FakeBackend> telemetryBackend;

// The number n identifies a record: it becomes the duration that queuedDurations() reads back, and
// it moves createdAt by n milliseconds, so higher numbers are also later.
AgentRunTelemetry runRecord(int n)
{
    AgentRunTelemetry r;
    r.intentId = QStringLiteral("intent-%1").arg(n);
    r.durationMs = n;
    r.createdAt = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + n);
    return r;
}

// Keeps the stored order, in which the oldest record comes first; the tests rely on that when they
// look at first() and last().
QList<qint64> queuedDurations()
{
    QList<qint64> out;
    for (const Json &r : TelemetryQueue::load())
        out.append(r["duration_ms"].get<qint64>());
    return out;
}
} // namespace

void TelemetryTest::init()
{
    telemetryEnv = std::make_unique<test::TestEnv>();
    telemetryBackend = std::make_unique<test::FakeBackend>();
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    test::runTask(ServiceLocator::init());
    // Points the shared client at the fake server, which has to happen before a test triggers a
    // send.
    ServiceLocator::sharedClient().setBaseUrl(telemetryBackend->baseUrl());
}

void TelemetryTest::cleanup()
{
    // Runs in the reverse order of init(): the services go first, then the backend and the
    // environment they use.
    ServiceLocator::resetForTests();
    telemetryBackend.reset();
    telemetryEnv.reset();
}

void TelemetryTest::disabledQueuesNothing()
{
    // With the switch off a record is dropped at once, not held until telemetry is turned on
    // again.
    PreferencesStore::instance().setBool(QStringLiteral("settings_telemetry_enabled"), false);
    test::runTask(TelemetryQueue::enqueue(runRecord(1)));
    QVERIFY(TelemetryQueue::load().isEmpty());
}

void TelemetryTest::keepsFiftyNewest()
{
    // No access token: nothing is sent, the queue only grows.
    for (int i = 1; i <= 51; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    const auto durations = queuedDurations();
    // The cap is 50, so the 51st record pushes out number 1 and leaves 2 to 51.
    QCOMPARE(durations.size(), 50);
    QCOMPARE(durations.first(), 2);
    QCOMPARE(durations.last(), 51);
}

void TelemetryTest::sendTriggers()
{
    test::runTask(saveAuthToken(QStringLiteral("tok")));
    // The route has to exist before the first enqueue, as that call already starts a send.
    telemetryBackend->route("POST", QStringLiteral("/api/v1/telemetry/batch"), test::FakeReply::json("{}"));
    // First record ever: due at once.
    test::runTask(TelemetryQueue::enqueue(runRecord(1)));
    // enqueue returns before the reply is in. Waiting for the flag as well as for the empty queue
    // keeps the next steps from overlapping with a send that is still finishing.
    QVERIFY(test::waitUntil([] { return TelemetryQueue::load().isEmpty() && !TelemetryQueue::isFlushing(); }));
    const auto sent = telemetryBackend->requestsTo(QStringLiteral("/api/v1/telemetry/batch"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok"));
    QVERIFY(!sent.first().hasHeader("X-Device-ID"));
    const Json body = *json::parse(sent.first().body);
    QVERIFY(body["events"].size() == 1u);
    QVERIFY(body["events"][0]["engine_version"] == Json("1.5.21"));
    // A successful send stores its time, which is what holds the next records back.
    QVERIFY(PreferencesStore::instance().getInt(QStringLiteral("local_telemetry_last_flush")).has_value());

    // A minute after a send: nine wait, the tenth sends.
    for (int i = 2; i <= 10; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    // Records 2 to 10 make nine in the emptied queue, so the count stays at one; record 11 is the
    // tenth and starts the second send.
    QCOMPARE(telemetryBackend->countTo(QStringLiteral("/api/v1/telemetry/batch")), 1);
    test::runTask(TelemetryQueue::enqueue(runRecord(11)));
    QVERIFY(test::waitUntil([] { return TelemetryQueue::load().isEmpty() && !TelemetryQueue::isFlushing(); }));
    QCOMPARE(telemetryBackend->countTo(QStringLiteral("/api/v1/telemetry/batch")), 2);
}

void TelemetryTest::failedSendKeepsQueue()
{
    test::runTask(saveAuthToken(QStringLiteral("tok")));
    telemetryBackend->route("POST", QStringLiteral("/api/v1/telemetry/batch"), test::FakeReply::json("{}", 500));
    test::runTask(TelemetryQueue::enqueue(runRecord(1)));
    // The request must have arrived before the flag is worth checking, since a lowered flag can
    // also mean that no send has begun.
    QVERIFY(test::waitUntil([] { return telemetryBackend->countTo(QStringLiteral("/api/v1/telemetry/batch")) == 1; }));
    QVERIFY(test::waitUntil([] { return !TelemetryQueue::isFlushing(); }));
    QCOMPARE(queuedDurations(), QList<qint64>{1});
    // A failed send stores no time, so it doesn't count as the last one.
    QVERIFY(!PreferencesStore::instance().getInt(QStringLiteral("local_telemetry_last_flush")).has_value());
}

void TelemetryTest::corruptQueueStartsFresh()
{
    // JSON that breaks off must not block the queue: the old content is thrown away and record 5
    // is the only one left.
    PreferencesStore::instance().setString(QStringLiteral("local_telemetry_queue"), QStringLiteral("[{oops"));
    test::runTask(TelemetryQueue::enqueue(runRecord(5)));
    QCOMPARE(queuedDurations(), QList<qint64>{5});
}

void TelemetryTest::recordsQueuedDuringSendSurvive()
{
    test::runTask(saveAuthToken(QStringLiteral("tok")));
    // Without a recent send on record the first enqueue would go out by itself. With this time
    // set, ten records gather and leave as one batch.
    PreferencesStore::instance().setInt(QStringLiteral("local_telemetry_last_flush"), DateTime::now().millisecondsSinceEpoch());
    test::FakeReply slow = test::FakeReply::json("{}");
    // The delayed reply keeps the send open while the second loop adds its records.
    slow.delayMs = 300;
    telemetryBackend->route("POST", QStringLiteral("/api/v1/telemetry/batch"), slow);
    for (int i = 1; i <= 10; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    QVERIFY(TelemetryQueue::isFlushing());
    // 45 more while the ten are in flight: the cap drops five of the sent ones.
    for (int i = 11; i <= 55; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    QVERIFY(test::waitUntil([] { return !TelemetryQueue::isFlushing(); }));
    const auto left = queuedDurations();
    // 55 records against a cap of 50 push out 1 to 5 while the send is running. The finished send
    // must then remove only 6 to 10; dropping ten from the front by count would lose 11 to 15,
    // which were never sent. That leaves 45.
    QCOMPARE(left.size(), 45);
    QCOMPARE(left.first(), 11);
    QCOMPARE(left.last(), 55);
}

// ---- Secure token storage ----

namespace {
std::unique_ptr<test::TestEnv> secureEnv;
// Shared with the storage that makeStorage() returns, so a test can make the keychain fail or look
// into it while the storage is in use.
std::shared_ptr<test::FakeKeychain> fakeKeychain;
// The current time in microseconds as the clock override reports it; tests add to it instead of
// waiting.
qint64 frozenNow = 0;

SecureTokenStorage makeStorage()
{
    // A readable codec for the fallback copies. The prefix test: marks an encoded value, so a test
    // can tell it from plain text in the preferences.
    FallbackCodec codec;
    codec.encode = [](const QString &plain) { return QStringLiteral("test:") + QString::fromLatin1(plain.toUtf8().toBase64()); };
    codec.decode = [](const QString &stored) -> std::optional<QString> {
        // Text without the prefix is returned as it is, so a value stored unencoded can still be
        // read.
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
    // The mirror and the back-off live outside the storage object, so a new storage doesn't clear
    // them; without this a back-off would carry over into the next test.
    keychain::resetForTests();
    frozenNow = DateTime::local(2026, 1, 1, 12).microsecondsSinceEpoch();
    DateTime::setClockOverride([] { return frozenNow; });
}

void SecureStorageTest::cleanup()
{
    // An empty function removes the override; a frozen clock left behind would reach later tests
    // in the same executable.
    DateTime::setClockOverride({});
    keychain::resetForTests();
    secureEnv.reset();
}

void SecureStorageTest::mirrorAnswersRightAfterWrite()
{
    auto storage = makeStorage();
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("A")));
    // From here the keychain answers as if the item were missing, so the A read next has to come
    // from the mirror that the write filled.
    fakeKeychain->answerEmpty = true;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    // A write that the keychain accepted leaves no fallback copy in the preferences.
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("secure_fallback_auth_token")));
}

void SecureStorageTest::backoffLastsThreeHundredSeconds()
{
    auto storage = makeStorage();
    fakeKeychain->failWrites = true;
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("A")));
    // A single failed write is enough to start the back-off; the value then goes to the
    // preferences in encoded form.
    QVERIFY(!isKeychainUsable());
    const QString stored = *PreferencesStore::instance().getString(QStringLiteral("secure_fallback_auth_token"));
    QVERIFY(!stored.contains(QStringLiteral("A")) || stored.startsWith(QStringLiteral("test:")));
    QVERIFY(stored != QStringLiteral("A")); // never in the clear
    const int readsBefore = fakeKeychain->reads;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(fakeKeychain->reads, readsBefore); // skipped during the back-off
    // One microsecond short of 300 seconds, so the keychain is still avoided. The next step
    // reaches the limit exactly, and at that moment it counts as usable again.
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
    // A fallback entry means that the keychain missed a write, so the entry must win over the
    // keychain's copy; otherwise the old token would come back.
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("new")));
    // The next successful write clears the fallback again.
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("newer")));
    // If the entry stayed, it would go on hiding the newer value in the keychain on reads after a
    // restart.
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
    // Removal must reach the keychain even during the back-off, or R would reappear once the
    // keychain is read again.
    test::runTask(storage.remove(QStringLiteral("refresh_token")));
    QVERIFY(!fakeKeychain->items.contains(QStringLiteral("refresh_token")));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("secure_fallback_refresh_token")));
    frozenNow += 301'000'000;
    // The mirror isn't cleared by the test here, so an empty answer shows that remove() emptied it
    // as well.
    QVERIFY(!test::runTaskValue(storage.read(QStringLiteral("refresh_token"))).has_value());
}

void SecureStorageTest::backoffReadsMirrorThenFallback()
{
    auto storage = makeStorage();
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("A")));
    // A passing keychain fault must not sign the user out: the mirror answers.
    fakeKeychain->failReads = true;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    // The failed read starts the back-off just as a failed write does, so the next read is
    // answered without touching the keychain.
    QVERIFY(!isKeychainUsable());
    const int readsBefore = fakeKeychain->reads;
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(fakeKeychain->reads, readsBefore);
    // A write during the back-off: the mirror holds it, and the fallback after a restart.
    test::runTask(storage.write(QStringLiteral("auth_token"), QStringLiteral("B")));
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("B")));
    keychain::mirror().clear();
    // The clock hasn't moved and the mirror is empty, so B can only come from the fallback copy.
    QCOMPARE(test::runTaskValue(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("B")));
}

// ---- Helpers ----

void HelpersTest::htmlResponse()
{
    // Without a Content-Type header the answer is no.
    HttpResponse r;
    QVERIFY(!isHtmlResponse(r));
    // Case doesn't matter and parameters after the type are allowed, so this value still counts as
    // HTML.
    r.headers.set("Content-Type", "TEXT/HTML; charset=UTF-8");
    QVERIFY(isHtmlResponse(r));
    // Setting the header in another case has to replace the first value; if both were kept, the
    // old HTML type could still be found.
    r.headers.set("content-type", "application/octet-stream");
    QVERIFY(!isHtmlResponse(r));
}

void HelpersTest::commandProbe()
{
    test::TestEnv env;
    QDir().mkpath(env.path(QStringLiteral("bin")));
    QFile tool(env.path(QStringLiteral("bin/mytool")));
    // The file is empty and is never given an execute bit, so its presence is what the lookup is
    // tested on.
    QVERIFY(tool.open(QIODevice::WriteOnly));
    tool.close();
    // PATH belongs to the whole process, so the old value is kept and put back at the end.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", env.path(QStringLiteral("bin")).toUtf8() + ":/nonexistent");
    // Blanks around the name are trimmed before the search.
    QVERIFY(isCommandAvailable(QStringLiteral(" mytool ")));
    QVERIFY(!isCommandAvailable(QStringLiteral("no-such-tool-xyz")));
    // A name with slashes is checked as a path of its own and not searched for in PATH.
    QVERIFY(!isCommandAvailable(QStringLiteral("/no/such/file")));
    QVERIFY(isCommandAvailable(env.path(QStringLiteral("bin/mytool"))));

    // Under the test runner the probe never claims anything.
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("mytool"))), McpCommandLookup::unknown);
    // While this variable is set the probe answers unknown, even for a tool that is in PATH.
    // Taking it away lets the lookups below run, and it is set again afterwards for later tests.
    qunsetenv("CORVANA_TEST_MODE");
    // A blank command is unknown and not notFound, as there was nothing to look for.
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("   "))), McpCommandLookup::unknown);
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("/no/such/file"))), McpCommandLookup::notFound);
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("mytool"))), McpCommandLookup::found);
    qputenv("CORVANA_TEST_MODE", "true");
    qputenv("PATH", oldPath);
}
