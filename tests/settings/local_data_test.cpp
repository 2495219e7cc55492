/*
 * Tests the local data card and the helpers behind it: size texts, folder sizes, log clean-up,
 * disk encryption and showing a file in the file manager. Files of known length are written to
 * disk, so expected totals can be added up by hand. Outside programs are replaced through
 * process-wide hooks such as setCommandRunner and setShowItemsSender, which must be cleared again
 * after use. Card cases go through CardHost, which sets its hooks before the card exists and waits
 * until the first measurement is done.
 */
#include "local_data_test.h"

#include "tests/account/account_fixture.h"

#include "app/account/device_flow.h"
#include "app/core/byte_size_text.h"
#include "app/core/logger.h"
#include "app/ui_kit/file_reveal.h"
#include "app/settings/local_data_card.h"
#include "app/settings/settings_widgets.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

// Creates the parent folders as well, so a test can name a nested path directly. Without a valid
// date the file keeps the time of writing.
void writeFile(const QString &path, qint64 bytes, const QDateTime &modified = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    file.flush(); // a later flush would move the time again
    if (modified.isValid())
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
}

// Gives one "label=value" string per row that is not hidden, in the order the rows are found, so a
// single comparison covers text, order and missing rows.
QStringList rowLabels(QWidget *card)
{
    // Rows added to a shown card are shown by a queued call: run it, and the
    // deferred deletes of the rows they replace, before reading.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList labels;
    for (auto *row : card->findChildren<InfoRow *>())
        if (!row->isHidden())
            labels << row->findChildren<QLabel *>().value(0)->text() + QLatin1Char('=') + row->valueText();
    return labels;
}

// A local data card in a themed window measuring `dataFolder`, with lsblk answering.
struct CardHost
{
    // The folder and the command stub must be in place before the card is created, so that it
    // measures the test's folder and never runs the real lsblk. Showing the window matters too: a
    // child of an unshown window never counts as visible.
    CardHost(const QString &dataFolder, AppThemeMode mode)
        : controller(mode)
        , theme(&controller, &window)
    {
        LocalDataCard::setDataFolderForTests(dataFolder);
        setCommandRunner([](const QString &, const QStringList &) { return std::optional<QString>(QStringLiteral("part\n")); });
        card = new LocalDataCard(&window);
        window.resize(600, 400);
        window.show();
    }
    // Both hooks outlive this object, so they are cleared here; otherwise the next test would
    // inherit this folder and this lsblk answer.
    ~CardHost()
    {
        setCommandRunner({});
        LocalDataCard::setDataFolderForTests({});
    }
    // Runs the event loop until the card reports its figures. Reading the rows before that could
    // catch a card still measuring.
    [[nodiscard]] bool ready() const
    {
        return waitUntil([this] { return card->status() == LocalDataCard::Status::ready; });
    }

    // Declaration order matters: theme receives pointers to the controller and the window, so it
    // is built after both and destroyed before them.
    ThemeController controller;
    QWidget window;
    ThemeProvider theme;
    // Owned by the window as its Qt parent, so it is not deleted here.
    LocalDataCard *card = nullptr;
};

} // namespace

void LocalDataTest::storageSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The rows sit on the unit borders: 1023 is the last value shown in bytes, and 1024 the first
    // in KB. GB has two decimals, the smaller units one.
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.0 KB");
    QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1.0 MB");
    QTest::newRow("1 GiB") << qint64(1073741824) << QStringLiteral("1.00 GB");
}

void LocalDataTest::storageSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(byteSizeText(bytes), text);
}

void LocalDataTest::walksWithoutFollowingLinks()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a/one.bin")), 100);
    writeFile(dir.filePath(QStringLiteral("a/b/two.bin")), 50);
    // A loop back to the top and a link to a file: neither followed nor counted.
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("a/b/loop"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a/one.bin")), dir.filePath(QStringLiteral("a/alias.bin"))));
    // 100 + 50. Counting the alias would give 250, and following the loop would count the tree
    // again.
    QCOMPARE(directorySize(dir.path()), qint64(150));
    QCOMPARE(directorySize(dir.filePath(QStringLiteral("missing"))), qint64(0));
}

void LocalDataTest::cleansOnlyOldTopLevelLogs()
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime().addSecs(-10);
    // With a limit of seven days, a file exactly this old is kept and one a single second older is
    // removed.
    const QDateTime cutOff = now.addDays(-7);
    // The modification time decides, not the date in the name: this name is far older than a week,
    // yet the file stays.
    writeFile(dir.filePath(QStringLiteral("corvana-2024-05-08.log")), 10, cutOff);
    writeFile(dir.filePath(QStringLiteral("corvana-2024-05-07.log")), 20, cutOff.addSecs(-1));
    writeFile(dir.filePath(QStringLiteral("corvana-2024-05-07.log.1")), 5, cutOff.addSecs(-1));
    writeFile(dir.filePath(QStringLiteral("old/corvana-2024-04-01.log")), 40, cutOff.addDays(-30));
    // The state folder is not the Logger's alone: what it did not write stays.
    writeFile(dir.filePath(QStringLiteral("window.state")), 7, cutOff.addDays(-30));
    // The result is the number of bytes freed: 20 for the old log and 5 for its rotated ".log.1"
    // companion.
    QCOMPARE(cleanOldLogs(dir.path(), 7, now), qint64(25));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("corvana-2024-05-08.log"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("corvana-2024-05-07.log"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("corvana-2024-05-07.log.1"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("window.state"))));
    // Subfolders are kept, and still counted.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("old/corvana-2024-04-01.log"))));
    // 10 for the log on the border, 40 in the subfolder and 7 for window.state.
    QCOMPARE(directorySize(dir.path()), qint64(57));
    QCOMPARE(cleanOldLogs(dir.filePath(QStringLiteral("none")), 7, now), qint64(0));
}

void LocalDataTest::diskEncryption_data()
{
    QTest::addColumn<std::optional<QString>>("output");
    QTest::addColumn<int>("state");
    // One "crypt" line anywhere in the device chain is enough, even when it is not the first.
    QTest::newRow("crypt below") << std::optional<QString>(QStringLiteral("lvm\ncrypt\npart\ndisk\n"))
                                 << int(DiskEncryption::on);
    QTest::newRow("plain partition") << std::optional<QString>(QStringLiteral("part\ndisk\n")) << int(DiskEncryption::off);
    // An empty answer proves nothing, so it must read as unknown and not as unencrypted.
    QTest::newRow("empty answer") << std::optional<QString>(QString()) << int(DiskEncryption::unknown);
    QTest::newRow("no answer") << std::optional<QString>() << int(DiskEncryption::unknown);
}

void LocalDataTest::diskEncryption()
{
    QFETCH(std::optional<QString>, output);
    QFETCH(int, state);
    QTemporaryDir dir;
    QStringList seen;
    // Records the command line and answers with the row's output, so no real disk influences the
    // state.
    setCommandRunner([&](const QString &program, const QStringList &arguments) {
        seen = QStringList{program} + arguments;
        return output;
    });
    // A folder not made yet is looked up on its parent's device.
    QCOMPARE(int(readDiskEncryption(dir.filePath(QStringLiteral("not/yet")))), state);
    setCommandRunner({});
    // The command is compared only when the system names a device for the temporary folder.
    if (!QStorageInfo(dir.path()).device().isEmpty()) {
        // With -s, lsblk walks from the device down to the disks it rests on, which is how an
        // encrypted layer underneath shows up; -n leaves out the heading line.
        QCOMPARE(seen.mid(0, 5), (QStringList{QStringLiteral("lsblk"), QStringLiteral("-s"), QStringLiteral("-n"),
                                              QStringLiteral("-o"), QStringLiteral("TYPE")}));
        // The sixth entry depends on the machine, so it is counted but not compared.
        QCOMPARE(seen.size(), 6);
    }
}

void LocalDataTest::cardRowsAndReveal()
{
    AccountFixture fx;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeFile(data + QStringLiteral("/t-1/corvana.db"), 2048);
    writeFile(data + QStringLiteral("/screenshots/a.png"), 1024);
    QStringList revealed;
    // Collects the paths instead of opening a window, so the test can tell exactly what was to be
    // shown.
    setFileRevealer([&revealed](const QString &path) { revealed << path; });
    CardHost host(data, AppThemeMode::dark);
    LocalDataCard *card = host.card;
    QVERIFY(host.ready());
    // No attachments folder: no row; an empty log folder reads 0 B and offers no clean-up.
    QCOMPARE(rowLabels(card), (QStringList{QStringLiteral("数据库（客户 · 跟进 · 待确认）=2.0 KB"),
                                           QStringLiteral("截图原件=1.0 KB"), QStringLiteral("运行日志=0 B")}));
    QVERIFY(!card->findChild<QWidget *>(QStringLiteral("localDataClean")));

    // The folder vanished meanwhile: made again before it is shown.
    QVERIFY(QDir(data).removeRecursively());
    QVERIFY(runTask(card->reveal()));
    QCOMPARE(revealed, QStringList{data});
    QVERIFY(QFileInfo(data).isDir());

    writeFile(data + QStringLiteral("/followup_attachments/f.pdf"), 512);
    writeFile(data + QStringLiteral("/t-1/followup_attachments/g.pdf"), 512); // a space's own store
    // The card does not watch the folder: files written after the first measurement appear only
    // after this reload. The attachments at the top level and those of t-1 add up to 512 + 512
    // bytes, shown as 1.0 KB.
    QVERIFY(runTask(card->loadLocalDataStats()));
    QVERIFY2(rowLabels(card).contains(QStringLiteral("跟进附件=1.0 KB")), qPrintable(rowLabels(card).join(u'|')));
    setFileRevealer({});
}

// Fault pinned: "截图原件" read 0 B while every space kept its originals beside its database.
void LocalDataTest::screenshotsOfEverySpace()
{
    AccountFixture fx;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeFile(data + QStringLiteral("/t-1/corvana.db"), 2048);
    writeFile(data + QStringLiteral("/t-1/screenshots/a.png"), 1000);
    writeFile(data + QStringLiteral("/t-1/screenshots/thumbs/a_thumb.jpg"), 24);
    writeFile(data + QStringLiteral("/t-2/screenshots/b.png"), 1024);
    writeFile(data + QStringLiteral("/t-2/followup_attachments/f.pdf"), 1024);
    CardHost host(data, AppThemeMode::light);
    QVERIFY(host.ready());
    const LocalDataStats stats = measureLocalData(data, dir.filePath(QStringLiteral("logs")));
    QVERIFY(!stats.error);
    // 1000 + 24 from t-1 and 1024 from t-2. Thumbnails lie below the screenshots folder and count
    // with the originals.
    QCOMPARE(stats.screenshotBytes, qint64(2048));
    QCOMPARE(stats.attachmentBytes, qint64(1024));
    QCOMPARE(stats.databaseBytes, qint64(2048));
    QVERIFY2(rowLabels(host.card).contains(QStringLiteral("截图原件=2.0 KB")), qPrintable(rowLabels(host.card).join(u'|')));
}

// The card once counted and cleaned a "logs" folder nobody writes: 0 B, nothing cleaned.
void LocalDataTest::cardCountsAndCleansTheLoggersFolder()
{
    AccountFixture fx;
    QTemporaryDir dir;
    const QString logs = Logger::defaultLogDirectory();
    // The card and the Logger must name the same folder, or the sizes and the clean-up below would
    // concern files nobody writes.
    QCOMPARE(localLogsFolder(), logs);
    const QDate today = QDate::currentDate();
    const auto logName = [](const QDate &day) {
        return QStringLiteral("/corvana-") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    };
    // Name and modification time are both set nine days back, so the file is old by either
    // measure. Today's file keeps its fresh time and must survive.
    writeFile(logs + logName(today.addDays(-9)), 300, QDateTime::currentDateTime().addDays(-9));
    writeFile(logs + logName(today), 100);
    CardHost host(dir.filePath(QStringLiteral("corvana_local")), AppThemeMode::light);
    LocalDataCard *card = host.card;
    QVERIFY(host.ready());
    // 300 + 100 bytes, before anything is cleaned.
    QVERIFY2(rowLabels(card).contains(QStringLiteral("运行日志=400 B")), qPrintable(rowLabels(card).join(u'|')));
    auto *clean = card->findChild<QWidget *>(QStringLiteral("localDataClean"));
    QVERIFY(clean && clean->isVisible());
    QVERIFY(runTask(card->cleanLogs()));
    QVERIFY(!QFile::exists(logs + logName(today.addDays(-9))));
    QVERIFY(QFile::exists(logs + logName(today)));
    // No reload is requested here: cleanLogs itself has to bring the row up to date.
    QVERIFY2(rowLabels(card).contains(QStringLiteral("运行日志=100 B")), qPrintable(rowLabels(card).join(u'|')));
}

void LocalDataTest::revealAsksTheFileManagerFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opensFolder");
    QTest::addColumn<bool>("browserFails");
    QTest::addColumn<bool>("failed");
    QTest::newRow("shown by the file manager") << int(QDBusError::NoError) << false << false << false;
    // Here and in the next row the call reached no file manager, so opening the folder instead
    // cannot produce a second window.
    QTest::newRow("no file manager on the bus") << int(QDBusError::ServiceUnknown) << true << false << false;
    QTest::newRow("no session bus") << int(QDBusError::Disconnected) << true << false << false;
    // The file manager got the call and opens its window late: no second one.
    QTest::newRow("answer too late") << int(QDBusError::NoReply) << false << false << false;
    // The file manager is missing and the URL opener fails as well; only this combination reports
    // an error.
    QTest::newRow("nothing opens at all") << int(QDBusError::ServiceUnknown) << true << true << true;
}

// The call once blocked the UI thread up to 3 s and, timed out, also opened the folder: two windows.
void LocalDataTest::revealAsksTheFileManagerFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, opensFolder);
    QFETCH(bool, browserFails);
    QFETCH(bool, failed);
    AccountFixture fx;
    fx.failBrowser(browserFails);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.db"));
    writeFile(file, 1);
    QList<QDBusMessage> sent;
    // The folder opens through the account's URL opener, which the fixture records.
    setFolderOpener([](const QUrl &url) { return openExternalUrl(url); });
    // Returns a call that is already finished, with either a reply or the chosen error, so no
    // session bus is needed and even the late answer costs no waiting.
    setShowItemsSender([&sent, answer](const QDBusMessage &call) {
        sent.append(call);
        if (answer == int(QDBusError::NoError))
            return QDBusPendingCall::fromCompletedCall(call.createReply());
        return QDBusPendingCall::fromError(QDBusError(QDBusError::ErrorType(answer), QStringLiteral("test")));
    });
    // The outer optional tells that the coroutine has ended; the inner one holds text only when
    // showing the file failed.
    std::optional<std::optional<QString>> result;
    auto reveal = [&]() -> QCoro::Task<> {
        auto revealing = revealInFileManager(file);
        result = co_await revealing;
    };
    auto running = reveal();
    // The answer is awaited, not waited for: nothing decided yet.
    QCOMPARE(sent.size(), 1);
    // Although the stubbed call is already complete, its result reaches the coroutine through the
    // event loop, which first runs in waitUntil below.
    QVERIFY(!result);
    QVERIFY(fx.openedUrls().isEmpty());
    QCOMPARE(sent.first().service(), QStringLiteral("org.freedesktop.FileManager1"));
    QCOMPARE(sent.first().member(), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, so the path must be sent as a file URL and not as plain
    // text.
    QCOMPARE(sent.first().arguments().value(0).toStringList(), QStringList{QUrl::fromLocalFile(file).toString()});
    QVERIFY(waitUntil([&] { return result.has_value(); }));
    QCOMPARE(result->has_value(), failed);
    // The fallback opens the containing folder, not the file itself. When the opener is made to
    // fail, no URL is expected in the record.
    QCOMPARE(fx.openedUrls(), opensFolder && !browserFails ? QList<QUrl>{QUrl::fromLocalFile(dir.path())} : QList<QUrl>{});
    // Both hooks are process-wide, so the defaults are put back for the tests that follow.
    setShowItemsSender({});
    setFolderOpener({});
}

} // namespace corvana::test

#include "moc_local_data_test.cpp"
