/*
 * Runs the settings service and the data folder moves in a temporary environment and checks what
 * they leave behind: stored keys, files, markers and log lines. Both test classes share g_env,
 * which init() fills and cleanup() empties around each test or data row. Settings tests that need
 * stored values put them into PreferencesStore before ensureLoaded(), then read the getters and
 * the ApiClient address. Move tests lay out old and new folders below tempPaths(), run a move as
 * one start of the app would, then inspect both folders, the marker and the Logger ring.
 */
#include "shell_tests.h"

#include "app/core/api_client.h"
#include "app/core/data_folder_moves.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/settings_service.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace corvana;

namespace {

// Null between tests. tempPaths() and the tests dereference it unchecked, so they work only after
// init(), and a _data slot must not touch it because Qt Test calls that slot before init().
std::unique_ptr<test::TestEnv> g_env;

// Counts lines, not occurrences: a line holding the needle twice adds one. The match is a
// case-sensitive substring, so a test can leave out the variable end of a message.
int ringCount(const QString &needle)
{
    const QStringList lines = Logger::ringLines();
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(needle); }));
}

bool ringHas(const QString &needle)
{
    return ringCount(needle) > 0;
}

// Creates missing parent folders, so tests can name nested paths directly. A failed QVERIFY here
// returns from this helper only; the test is marked as failed but its body carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unreadable file gives the same empty result as an empty one. Comparing with
// non-empty bytes therefore also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts all three roots inside the test environment, so the old folder, the new folder and the
// markers derived from them stay away from the real user data.
DataFolderPaths tempPaths()
{
    DataFolderPaths paths;
    paths.home = g_env->home();
    paths.documents = g_env->path(QStringLiteral("Documents"));
    paths.appSupport = g_env->path(QStringLiteral("AppSupport"));
    return paths;
}

// Lists the parent of the folder, hidden names and the folder itself included. That is where
// staging and set-aside copies appear, since their names extend the folder's own name.
QStringList entriesBeside(const QString &folder)
{
    return QDir(QFileInfo(folder).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// The environment has to exist before the singletons are reset, so that their next use meets the
// new one. The log ring is emptied too, because some tests count its lines exactly.
void SettingsServiceTest::init()
{
    g_env = std::make_unique<test::TestEnv>();
    SettingsService::instance().resetForTests();
    ApiClient::instance().resetForTests();
    Logger::resetForTests();
}

// Reverse order of init(): the singletons drop their state while the environment is still there,
// and only then is it destroyed.
void SettingsServiceTest::cleanup()
{
    SettingsService::instance().resetForTests();
    ApiClient::instance().resetForTests();
    g_env.reset();
}

void SettingsServiceTest::emptyStoreGivesDefaults()
{
    auto &s = SettingsService::instance();
    QSignalSpy changed(&s, &SettingsService::changed);
    s.ensureLoaded();
    s.ensureLoaded();
    // The second ensureLoaded() must do nothing: one load gives one signal, however often callers
    // ask for it.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s.serverUrl(), defaultServerUrl());
    QVERIFY(!s.autoArchive());
    QVERIFY(!s.schedulerEnabled());
    QCOMPARE(s.scheduleTime(), QStringLiteral("09:00"));
    QVERIFY(s.showNotifications());
    QVERIFY(s.columnSettings().empty());
    QVERIFY(s.hotkeyConfig().isEmpty());
    QVERIFY(!applyStoredServerUrl());
}

void SettingsServiceTest::serverUrlOverride_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("replaces");
    QTest::newRow("other address") << QStringLiteral("http://127.0.0.1:8123") << true;
    // An empty address is still reported as stored by serverUrl(), but it must not replace the
    // client's base URL. Being set and being applied are separate checks.
    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("the default") << defaultServerUrl() << false;
}

void SettingsServiceTest::serverUrlOverride()
{
    QFETCH(QString, stored);
    QFETCH(bool, replaces);
    PreferencesStore::instance().setString(QStringLiteral("server_url"), stored);
    SettingsService::instance().ensureLoaded();
    QCOMPARE(SettingsService::instance().serverUrl(), stored);
    QCOMPARE(applyStoredServerUrl(), replaces);
    QCOMPARE(ApiClient::instance().baseUrl(), replaces ? stored : defaultServerUrl());
}

// Three outcomes: an object gives its two keys whatever the value types, an array is valid JSON
// but no map and gives an empty result silently, and "{oops" fails to parse, which gives an empty
// result plus a log line.
void SettingsServiceTest::jsonMaps_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("logs");
    QTest::newRow("object") << QStringLiteral(R"({"name":{"width":120},"city":true})") << 2 << false;
    QTest::newRow("array") << QStringLiteral("[1,2]") << 0 << false;
    QTest::newRow("not json") << QStringLiteral("{oops") << 0 << true;
}

void SettingsServiceTest::jsonMaps()
{
    QFETCH(QString, stored);
    QFETCH(int, entries);
    QFETCH(bool, logs);
    PreferencesStore::instance().setString(QStringLiteral("column_settings"), stored);
    // Stays valid in each row, to show that a bad column_settings value does not spoil the map
    // stored under another key.
    PreferencesStore::instance().setString(QStringLiteral("hotkey_config"), QStringLiteral(R"({"capture":"Ctrl+Shift+E"})"));
    SettingsService::instance().ensureLoaded();
    QCOMPARE(static_cast<int>(SettingsService::instance().columnSettings().size()), entries);
    QCOMPARE(SettingsService::instance().hotkeyConfig().value(QStringLiteral("capture")), QStringLiteral("Ctrl+Shift+E"));
    QCOMPARE(ringHas(QStringLiteral("加载设置[column_settings]失败: ")), logs);
}

// A wrong-typed preference used to throw out of the whole load, dropping "server_url".
void SettingsServiceTest::valueOfAnotherTypeKeepsTheOthers()
{
    auto &prefs = PreferencesStore::instance();
    prefs.setString(QStringLiteral("show_notifications"), QStringLiteral("yes"));
    // A number where text is expected: the getter must return the default "09:00" and not a text
    // made from 930.
    prefs.setInt(QStringLiteral("schedule_time"), 930);
    prefs.setString(QStringLiteral("server_url"), QStringLiteral("http://127.0.0.1:8123"));
    // True differs from the default false, so the later check proves that this value was really
    // loaded next to the rejected ones.
    prefs.setBool(QStringLiteral("auto_archive"), true);
    auto &s = SettingsService::instance();
    s.ensureLoaded();
    QVERIFY(s.isInitialised());
    QCOMPARE(s.serverUrl(), QStringLiteral("http://127.0.0.1:8123"));
    QVERIFY(s.autoArchive());
    QVERIFY(s.showNotifications());
    QCOMPARE(s.scheduleTime(), QStringLiteral("09:00"));
    QCOMPARE(ringCount(QStringLiteral("偏好设置类型不符，使用默认值: show_notifications")), 1);
    QCOMPARE(ringCount(QStringLiteral("偏好设置类型不符，使用默认值: schedule_time")), 1);
}

void SettingsServiceTest::setterWritesOnlyChanges()
{
    auto &s = SettingsService::instance();
    s.ensureLoaded();
    QSignalSpy changed(&s, &SettingsService::changed);
    // The default is already true, so this call changes nothing: no signal, and no key written
    // that would pin the default in the store.
    s.setShowNotifications(true);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("show_notifications")));
    // Differs from "09:00", so it gives exactly one signal and is in the store as soon as the
    // setter returns.
    s.setScheduleTime(QStringLiteral("18:30"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("schedule_time")), QStringLiteral("18:30"));
}

void DataFolderMovesTest::init()
{
    g_env = std::make_unique<test::TestEnv>();
    Logger::resetForTests();
    // The moves stand down under the test runner; these tests run them for real.
    qunsetenv("CORVANA_TEST_MODE");
}

// The variable belongs to the whole process. Without setting it again, test classes run later
// would have the moves switched on.
void DataFolderMovesTest::cleanup()
{
    qputenv("CORVANA_TEST_MODE", "true");
    g_env.reset();
}

void DataFolderMovesTest::movesAndLeavesMarker()
{
    const auto paths = tempPaths();
    writeFile(paths.oldDataFolder() + QStringLiteral("/default/corvana.db"), "db-bytes");
    writeFile(paths.oldDataFolder() + QStringLiteral("/screenshots/thumbs/a.png"), "png");
    // Guards against a directory walk that leaves out dot files; such a file would be lost when
    // the old folder is deleted.
    writeFile(paths.oldDataFolder() + QStringLiteral("/.hidden"), "h");
    runDataHomeMove(paths);
    QCOMPARE(readFile(paths.dataFolder() + QStringLiteral("/default/corvana.db")), QByteArray("db-bytes"));
    QCOMPARE(readFile(paths.dataFolder() + QStringLiteral("/screenshots/thumbs/a.png")), QByteArray("png"));
    QCOMPARE(readFile(paths.dataFolder() + QStringLiteral("/.hidden")), QByteArray("h"));
    QVERIFY(QFileInfo::exists(paths.dataHomeMarker()));
    QVERIFY(!QFileInfo::exists(paths.oldDataFolder()));
    QVERIFY(!QFileInfo::exists(paths.dataFolder() + QStringLiteral(".migrating")));
    QVERIFY(ringHas(QStringLiteral("本地数据迁移完成: ")));

    // A second start only retries deleting an old folder that came back.
    writeFile(paths.oldDataFolder() + QStringLiteral("/late.txt"), "x");
    // The marker from the first run decides here: late.txt is deleted with the old folder and is
    // not copied over.
    runDataHomeMove(paths);
    QVERIFY(!QFileInfo::exists(paths.oldDataFolder()));
    QVERIFY(!QFileInfo::exists(paths.dataFolder() + QStringLiteral("/late.txt")));
}

void DataFolderMovesTest::leftoverStagingSetsPresentDataAside()
{
    const auto paths = tempPaths();
    writeFile(paths.oldDataFolder() + QStringLiteral("/a.txt"), "old");
    writeFile(paths.dataFolder() + QStringLiteral("/b.txt"), "present");
    // The leftover staging folder changes the outcome. With it, the old data wins and the present
    // data is renamed aside; without it, differing folders are both left alone, as in
    // differingDataKeepsBothFolders().
    writeFile(paths.dataFolder() + QStringLiteral(".migrating/half.txt"), "half");
    runDataHomeMove(paths);
    QCOMPARE(readFile(paths.dataFolder() + QStringLiteral("/a.txt")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(paths.dataFolder() + QStringLiteral(".migrating")));
    // The end of the set-aside name varies, so the folder is found by its fixed beginning and must
    // be the only one.
    const QStringList beside = entriesBeside(paths.dataFolder()).filter(QStringLiteral("corvana_local.superseded-"));
    QCOMPARE(beside.size(), 1);
    QCOMPARE(readFile(paths.appSupport + QLatin1Char('/') + beside.first() + QStringLiteral("/b.txt")),
             QByteArray("present"));
    QVERIFY(ringHas(QStringLiteral("目标原有数据已保留在 ")));
}

void DataFolderMovesTest::differingDataKeepsBothFolders()
{
    const auto paths = tempPaths();
    writeFile(paths.oldDataFolder() + QStringLiteral("/same.txt"), "12345");
    writeFile(paths.dataFolder() + QStringLiteral("/same.txt"), "123"); // other length
    // No marker is written on a conflict, so the second start meets the same state again and must
    // also leave it alone: 5 bytes on the old side, 3 on the new.
    for (int start = 0; start < 2; ++start) {
        runDataHomeMove(paths);
        QCOMPARE(readFile(paths.oldDataFolder() + QStringLiteral("/same.txt")), QByteArray("12345"));
        QCOMPARE(readFile(paths.dataFolder() + QStringLiteral("/same.txt")), QByteArray("123"));
        QVERIFY(!QFileInfo::exists(paths.dataHomeMarker()));
    }
    QVERIFY(ringHas(QStringLiteral("两边都保持原样")));
}

void DataFolderMovesTest::identicalDataIsReplacedAndSupersededDeleted()
{
    const auto paths = tempPaths();
    writeFile(paths.oldDataFolder() + QStringLiteral("/a.txt"), "same");
    // The new folder holds nothing that the old one lacks, so replacing it loses no data and the
    // set-aside copy can go. This file shows that the full old content arrived.
    writeFile(paths.oldDataFolder() + QStringLiteral("/only-old.txt"), "extra");
    writeFile(paths.dataFolder() + QStringLiteral("/a.txt"), "same");
    runDataHomeMove(paths);
    QCOMPARE(readFile(paths.dataFolder() + QStringLiteral("/only-old.txt")), QByteArray("extra"));
    QVERIFY(entriesBeside(paths.dataFolder()).filter(QStringLiteral("superseded")).isEmpty());
    QVERIFY(QFileInfo::exists(paths.dataHomeMarker()));
}

void DataFolderMovesTest::verifiedCopyRejectsIncompleteCopy()
{
    const QString source = g_env->path(QStringLiteral("src"));
    writeFile(source + QStringLiteral("/a.txt"), "abc");
    // A target that is already there is refused before anything is copied.
    QDir().mkpath(g_env->path(QStringLiteral("dst")));
    QVERIFY_THROWS_EXCEPTION(FileSystemError, verifiedCopy(source, g_env->path(QStringLiteral("dst"))));
    // An unreadable source file makes the copy short; the move must not adopt it.
    writeFile(source + QStringLiteral("/locked.txt"), "secret");
    // Leaves the owner write permission only, so listing the folder still shows the file but
    // reading it fails.
    QFile::setPermissions(source + QStringLiteral("/locked.txt"), QFileDevice::WriteOwner);
    // A user such as root can read the file regardless of its mode. The failure can't be produced
    // then, and the skip also ends the move check further down.
    if (QFile(source + QStringLiteral("/locked.txt")).open(QIODevice::ReadOnly))
        QSKIP("running with permissions that read any file");
    try {
        verifiedCopy(source, g_env->path(QStringLiteral("dst2")));
        QFAIL("an incomplete copy was accepted");
    } catch (const FileSystemError &) {
    }
    const auto paths = tempPaths();
    writeFile(paths.oldDataFolder() + QStringLiteral("/locked.txt"), "secret");
    QFile::setPermissions(paths.oldDataFolder() + QStringLiteral("/locked.txt"), QFileDevice::WriteOwner);
    // Unlike verifiedCopy(), the move lets no exception out: the failure shows as a log line, with
    // the source kept and no marker.
    runDataHomeMove(paths);
    QVERIFY(QFileInfo::exists(paths.oldDataFolder() + QStringLiteral("/locked.txt")));
    QVERIFY(!QFileInfo::exists(paths.dataHomeMarker()));
    QVERIFY(ringHas(QStringLiteral("本地数据目录迁移未完成")));
}

void DataFolderMovesTest::symlinksAreNeitherCopiedNorCounted()
{
    const auto paths = tempPaths();
    writeFile(g_env->path(QStringLiteral("elsewhere/big.bin")), QByteArray(1000, 'x'));
    writeFile(paths.oldDataFolder() + QStringLiteral("/real.txt"), "r");
    QVERIFY(QFile::link(g_env->path(QStringLiteral("elsewhere/big.bin")), paths.oldDataFolder() + QStringLiteral("/link.bin")));
    QVERIFY(QFile::link(g_env->path(QStringLiteral("elsewhere")), paths.oldDataFolder() + QStringLiteral("/linkdir")));
    // Keys are paths relative to the folder. Neither the link to a file nor anything below the
    // linked directory may appear.
    QCOMPARE(fileSizeMap(paths.oldDataFolder()).keys(), QList<QString>{QStringLiteral("real.txt")});
    runDataHomeMove(paths);
    QVERIFY(QFileInfo::exists(paths.dataFolder() + QStringLiteral("/real.txt")));
    // exists() follows links and both targets are still present, so false means that no link was
    // created, not that one is dangling.
    QVERIFY(!QFileInfo(paths.dataFolder() + QStringLiteral("/link.bin")).exists());
    QVERIFY(!QFileInfo(paths.dataFolder() + QStringLiteral("/linkdir")).exists());
    // Clearing the old folder must remove the link itself and not follow linkdir into its target.
    QVERIFY(QFileInfo::exists(g_env->path(QStringLiteral("elsewhere/big.bin"))));
}

// Finding no container data is logged and leaves no marker, so the step is not recorded as done.
void DataFolderMovesTest::sandboxStepFindsNothingOnLinux()
{
    const auto paths = tempPaths();
    runSandboxMigration(paths);
    QVERIFY(!QFileInfo::exists(paths.sandboxMarker()));
    QVERIFY(ringHas(QStringLiteral("未发现沙盒容器数据，跳过迁移")));
}

void DataFolderMovesTest::testModeSkipsBothMoves()
{
    // Undoes what init() cleared. Both steps must then return without touching the source or
    // creating the target folder.
    qputenv("CORVANA_TEST_MODE", "true");
    const auto paths = tempPaths();
    writeFile(paths.oldDataFolder() + QStringLiteral("/a.txt"), "old");
    runSandboxMigration(paths);
    runDataHomeMove(paths);
    QVERIFY(QFileInfo::exists(paths.oldDataFolder() + QStringLiteral("/a.txt")));
    QVERIFY(!QFileInfo::exists(paths.dataFolder()));
}
