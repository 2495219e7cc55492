/*
 * Checks the logger's line layout, its ring of recent lines, batched writing to the day's file,
 * rotation, purging, masking and the crash hook. The logger's state is static and shared, so cases
 * that store lines start from a reset, and those that need files do it through FileLogging. A file
 * case usually logs, awaits a flush and reads the file back, as lines wait in a batch until it
 * fills, a timer fires or a flush is asked for. Lines logged before initFileLogging reach the file
 * through a replay of the ring.
 */
#include "logger_test.h"

#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvana;

namespace {

// The directory follows the current test environment, so the path must be asked for again once
// another FileLogging has been built.
QString todayLogPath()
{
    const QDate d = QDate::currentDate();
    return Logger::defaultLogDirectory() + QStringLiteral("/corvana-") + d.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".log");
}

// Returns an empty list for a missing file as well as for an empty one. The final newline is cut
// first, so that two written lines give two entries and not a third empty one.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// File logging on in a private home; test mode off only for these cases.
struct FileLogging
{
    // As a member it is built before the constructor body and destroyed after the destructor body,
    // so both resets run while the private home is in place.
    test::TestEnv env;
    FileLogging()
    {
        // TestEnv alone leaves file logging off, as testModeKeepsLinesInTheRing shows, so the
        // variable is cleared after env is built and before the logger is reset.
        qunsetenv("CORVANA_TEST_MODE");
        Logger::resetForTests();
    }
    ~FileLogging()
    {
        Logger::resetForTests();
        qputenv("CORVANA_TEST_MODE", "true");
    }
};

} // namespace

void LoggerTest::lineFormat_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<QString>("expectedTail");

    QTest::newRow("tagged info") << int(LogLevel::info) << QStringLiteral("ServiceLocator") << QString() << QString()
                                 << QStringLiteral(" [INFO] [ServiceLocator] msg");
    QTest::newRow("untagged warning") << int(LogLevel::warning) << QString() << QString() << QString()
                                      << QStringLiteral(" [WARNING] msg");
    QTest::newRow("error with error and stack")
        << int(LogLevel::error) << QStringLiteral("T") << QStringLiteral("boom") << QStringLiteral("#0 main")
        << QStringLiteral(" [ERROR] [T] msg\nError: boom\n#0 main");
    QTest::newRow("info never carries a stack") << int(LogLevel::info) << QString() << QStringLiteral("e")
                                                << QStringLiteral("#0 main") << QStringLiteral(" [INFO] msg\nError: e");
}

void LoggerTest::lineFormat()
{
    QFETCH(int, level);
    QFETCH(QString, tag);
    QFETCH(QString, error);
    QFETCH(QString, stack);
    QFETCH(QString, expectedTail);

    DateTime::setClockOverride([] { return DateTime::local(2025, 3, 5, 9, 7, 3, 12345).microsecondsSinceEpoch(); });
    const QString line = Logger::formatLine(LogLevel(level), QStringLiteral("msg"), tag, error, stack);
    // The override is global and a failing QCOMPARE returns at once, so the clock is restored
    // before comparing; otherwise later cases would run with a frozen time.
    DateTime::setClockOverride({});
    QCOMPARE(line, QStringLiteral("2025-03-05T09:07:03.012345") + expectedTail);
}

void LoggerTest::timestampWithoutMicroseconds()
{
    // 12000 microseconds are 12 whole milliseconds, so the fraction has three digits, .012, while
    // 12345 in lineFormat gives six, .012345.
    DateTime::setClockOverride([] { return DateTime::local(2025, 3, 5, 9, 7, 3, 12000).microsecondsSinceEpoch(); });
    const QString line = Logger::formatLine(LogLevel::info, QStringLiteral("m"), {}, {}, {});
    DateTime::setClockOverride({});
    QVERIFY(line.startsWith(QStringLiteral("2025-03-05T09:07:03.012 [INFO] m")));
}

void LoggerTest::ringKeepsNewest500AndReplays()
{
    FileLogging on;
    for (int i = 0; i < 600; ++i)
        Logger::info(QStringLiteral("line %1").arg(i));
    Logger::debug(QStringLiteral("detail note"));
    Logger::warning(QStringLiteral("with data"), QStringLiteral("Tag"), Json{{"secret", "x"}});
    const QStringList ring = Logger::ringLines();
    QCOMPARE(ring.size(), 500);
    QVERIFY(ring.first().endsWith(QStringLiteral(" line 101")));
    QVERIFY(ring.last().endsWith(QStringLiteral("[WARNING] [Tag] with data")));

    QVERIFY(test::runTask(Logger::initFileLogging()));
    QVERIFY(test::runTask(Logger::flushPending()));
    const QStringList lines = fileLines(todayLogPath());
    QCOMPARE(lines.size(), 501);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" line 101")));
    QVERIFY(lines.last().endsWith(QStringLiteral("[INFO] [Logger] 以上 500 行为日志落盘初始化前缓冲的启动日志回放")));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("detail note")));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
}

void LoggerTest::emptyRingWritesNoReplayLine()
{
    FileLogging on;
    QVERIFY(test::runTask(Logger::initFileLogging()));
    QVERIFY(Logger::isFileLoggingOn());
    Logger::info(QStringLiteral("first"));
    QVERIFY(test::runTask(Logger::flush()));
    const QStringList lines = fileLines(todayLogPath());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QStringLiteral("[INFO] first")));
}

void LoggerTest::batchOf64FlushesAtOnceAndKeepsLinesDuringWrite()
{
    FileLogging on;
    QVERIFY(test::runTask(Logger::initFileLogging()));
    for (int i = 0; i < 63; ++i)
        Logger::info(QStringLiteral("a%1").arg(i));
    QCOMPARE(Logger::pendingCount(), 63);
    Logger::info(QStringLiteral("a63"));
    // The 64th line hands the batch to the writer at once.
    QCOMPARE(Logger::pendingCount(), 0);
    // Lines arriving while that batch is being written must not be lost.
    for (int i = 0; i < 5; ++i)
        Logger::info(QStringLiteral("b%1").arg(i));
    QVERIFY(test::runTask(Logger::flushPending()));
    const QStringList lines = fileLines(todayLogPath());
    // 64 lines of the first batch and 5 that came after it was handed over; a63 at index 63 shows
    // that the batches keep their order.
    QCOMPARE(lines.size(), 69);
    QVERIFY(lines.at(63).endsWith(QStringLiteral("a63")));
    QVERIFY(lines.last().endsWith(QStringLiteral("b4")));
}

void LoggerTest::fewLinesWaitForTheTimer()
{
    FileLogging on;
    QVERIFY(test::runTask(Logger::initFileLogging()));
    Logger::info(QStringLiteral("lonely"));
    QCOMPARE(Logger::pendingCount(), 1);
    QVERIFY(fileLines(todayLogPath()).isEmpty());
    // No flush is asked for here, so the line depends on the batch timer; five seconds are the
    // upper bound for the wait, not its length.
    QVERIFY(test::waitUntil([] { return fileLines(todayLogPath()).size() == 1; }, std::chrono::seconds(5)));
}

void LoggerTest::rotatesAtExactlyTenMiB()
{
    FileLogging on;
    QDir().mkpath(Logger::defaultLogDirectory());
    const QString path = todayLogPath();
    {
        // Both files are closed at the end of this block, so their sizes are final before the
        // logger looks at them. resize sets the size without writing any content.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(Logger::rotationSize));
        QFile old(path + QStringLiteral(".1"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older rotation\n");
    }
    QVERIFY(test::runTask(Logger::initFileLogging()));
    Logger::info(QStringLiteral("after rotation"));
    QVERIFY(test::runTask(Logger::flush()));
    // The full file has taken the place of the older .1, which held only 15 bytes, and the new
    // line opened a fresh file.
    QCOMPARE(QFileInfo(path + QStringLiteral(".1")).size(), Logger::rotationSize);
    QCOMPARE(fileLines(path).size(), 1);

    // One byte under the limit: no rotation.
    FileLogging again;
    QDir().mkpath(Logger::defaultLogDirectory());
    {
        QFile f(todayLogPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The line logged next carries the file past the limit, yet no rotation is expected: the
        // size before the write decides.
        QVERIFY(f.resize(Logger::rotationSize - 1));
    }
    QVERIFY(test::runTask(Logger::initFileLogging()));
    Logger::info(QStringLiteral("no rotation"));
    QVERIFY(test::runTask(Logger::flush()));
    QVERIFY(!QFileInfo::exists(todayLogPath() + QStringLiteral(".1")));
}

void LoggerTest::purgesFilesOlderThanSevenDays()
{
    FileLogging on;
    const QString dir = Logger::defaultLogDirectory();
    QDir().mkpath(dir);
    const QDate old = QDate::currentDate().addDays(-8);
    auto touch = [&](const QString &name, std::optional<QDateTime> mtime = std::nullopt) {
        QFile f(dir + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        f.flush(); // a later flush on close would bump the time again
        if (mtime)
            QVERIFY(f.setFileTime(*mtime, QFileDevice::FileModificationTime));
    };
    // The file is written just now, so its modification time is new; it must go because of the
    // date in its name, the .log.1 ending included.
    const QString rotatedOld = QStringLiteral("corvana-") + old.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log.1");
    touch(rotatedOld);
    // Without a date in the name the modification time decides, so this one goes and the recent
    // one below stays.
    touch(QStringLiteral("corvana-garbage.log"), QDateTime::currentDateTime().addDays(-8));
    touch(QStringLiteral("corvana-recent-garbage.log"));
    // An old date does not matter here: a name without the logger's own prefix is left alone.
    touch(QStringLiteral("other-") + old.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    const QString today = QFileInfo(todayLogPath()).fileName();
    touch(today);

    QVERIFY(test::runTask(Logger::initFileLogging()));
    QVERIFY(!QFileInfo::exists(dir + QLatin1Char('/') + rotatedOld));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/corvana-garbage.log")));
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("/corvana-recent-garbage.log")));
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("/other-") + old.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log")));
    QVERIFY(QFileInfo::exists(dir + QLatin1Char('/') + today));
}

void LoggerTest::testModeKeepsLinesInTheRing()
{
    test::TestEnv env;
    Logger::resetForTests();
    QVERIFY(test::runTask(Logger::initFileLogging()));
    QVERIFY(!Logger::isFileLoggingOn());
    QVERIFY(!QFileInfo::exists(Logger::defaultLogDirectory()));
    Logger::info(QStringLiteral("still ringed"));
    QCOMPARE(Logger::ringLines().size(), 1);
    Logger::resetForTests();
}

// Regression: a pasted 40,000-character name went whole into the log line.
void LoggerTest::namesAreCutForTheLog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");
    const QString forty(40, QChar(0x540d));
    QTest::newRow("short") << QStringLiteral("远山贸易") << QStringLiteral("远山贸易");
    QTest::newRow("forty") << forty << forty;
    QTest::newRow("pasted") << QString(40000, QChar(0x540d)) << forty + QStringLiteral("…（共 40000 字）");
    // A character outside the BMP at the cut stays whole.
    QTest::newRow("pair at the cut") << QString(39, QChar(0x540d)) + QString::fromUcs4(U"\U00020000") + QStringLiteral("尾")
                                     << QString(39, QChar(0x540d)) + QStringLiteral("…（共 42 字）");
}

void LoggerTest::namesAreCutForTheLog()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    // In the row with the pair, 39 units, a surrogate pair and one more make 42 UTF-16 units. A
    // cut at 40 would split the pair, so only 39 are kept, and the count given is in units, not
    // the 41 characters.
    QCOMPARE(nameForLog(name), logged);
}

void LoggerTest::masksHomePath_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("masked");

    const QString demo = QStringLiteral("/Users/demo/");
    QTest::newRow("path below home") << demo << QStringLiteral("open /Users/demo/Documents") << QStringLiteral("open ~/Documents");
    QTest::newRow("home at the end") << demo << QStringLiteral("home is /Users/demo") << QStringLiteral("home is ~");
    // Home is masked only where the name ends; /Users/demox merely begins with it.
    QTest::newRow("longer name is left") << demo << QStringLiteral("/Users/demox/a") << QStringLiteral("/Users/demox/a");
    // No space or slash follows the home here, so the end of the name must be recognised before
    // other characters too.
    QTest::newRow("before full-width comma") << demo << QStringLiteral("在/Users/demo，失败") << QStringLiteral("在~，失败");
    QTest::newRow("quoted") << demo << QStringLiteral("\"/Users/demo\" x") << QStringLiteral("\"~\" x");
    QTest::newRow("root home masks nothing") << QStringLiteral("/") << QStringLiteral("/etc/hosts") << QStringLiteral("/etc/hosts");
}

void LoggerTest::masksHomePath()
{
    QFETCH(QString, home);
    QFETCH(QString, line);
    QFETCH(QString, masked);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    Logger::resetForTests();
    QCOMPARE(Logger::maskHomePath(line), masked);
    qputenv("HOME", oldHome);
    Logger::resetForTests();
}

void LoggerTest::errorReachesCrashHookAfterTheLine()
{
    Logger::resetForTests();
    QStringList seen;
    // The hook captures seen by reference, so it must not be called once this case has ended.
    Logger::setCrashReportHook([&](const QString &m, const QString &t, const QString &e, const QString &s) {
        seen << m << t << e << s;
        QCOMPARE(Logger::ringLines().size(), 1); // the line is stored first
    });
    Logger::error(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("e"), QStringLiteral("s"));
    Logger::warning(QStringLiteral("no hook for warnings"));
    QCOMPARE(seen, (QStringList{QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("e"), QStringLiteral("s")}));
    Logger::resetForTests();
}

// Lines of the last second before quitting waited for the batch timer and were lost.
void LoggerTest::flushNowWritesWhatWaitsAndKeepsFilesPrivate()
{
    FileLogging on;
    const QString dir = Logger::defaultLogDirectory();
    QDir().mkpath(dir);
    const QString older = todayLogPath() + QStringLiteral(".1");
    {
        QFile f(older);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x\n");
    }
    // Both start readable by others, and no line of this case goes to the older file, so its
    // narrowed permissions at the end must come from the logger tightening files it finds.
    QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QVERIFY(test::runTask(Logger::initFileLogging()));

    Logger::info(QStringLiteral("first"));
    auto writing = Logger::flush(); // a batch on the writer thread while the quit comes
    // This line comes after the flush was started, so flushNow has to see to both before it
    // returns: the batch in flight and then this line, in that order.
    Logger::info(QStringLiteral("last words"));
    Logger::flushNow();
    QCOMPARE(Logger::pendingCount(), 0);
    const QStringList lines = fileLines(todayLogPath());
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("first")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("last words")));
    QVERIFY(test::runTask(std::move(writing)));

    // permissions() also reports the current user's rights in the 0x0700 bits. The mask leaves
    // them out, since they would make a comparison with the owner flags alone fail.
    constexpr auto all = QFile::Permissions(0x7077); // owner, group, others
    QCOMPARE(QFileInfo(todayLogPath()).permissions() & all, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFileInfo(dir).permissions() & all, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QFileInfo(older).permissions() & all, QFile::ReadOwner | QFile::WriteOwner);
}

#include "moc_logger_test.cpp"
