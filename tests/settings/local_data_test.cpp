#include "local_data_test.h"

#include "tests/account/account_fixture.h"

#include "app/settings/file_reveal.h"
#include "app/settings/local_data_card.h"
#include "app/settings/settings_widgets.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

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

} // namespace

void LocalDataTest::storageSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.0 KB");
    QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1.0 MB");
    QTest::newRow("1 GiB") << qint64(1073741824) << QStringLiteral("1.00 GB");
}

void LocalDataTest::storageSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatStorageSize(bytes), text);
}

void LocalDataTest::walksWithoutFollowingLinks()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a/one.bin")), 100);
    writeFile(dir.filePath(QStringLiteral("a/b/two.bin")), 50);
    // A loop back to the top and a link to a file: neither followed nor counted.
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("a/b/loop"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a/one.bin")), dir.filePath(QStringLiteral("a/alias.bin"))));
    QCOMPARE(directorySize(dir.path()), qint64(150));
    QCOMPARE(directorySize(dir.filePath(QStringLiteral("missing"))), qint64(0));
}

void LocalDataTest::cleansOnlyOldTopLevelLogs()
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime().addSecs(-10);
    const QDateTime cutOff = now.addDays(-7);
    writeFile(dir.filePath(QStringLiteral("exact.log")), 10, cutOff);
    writeFile(dir.filePath(QStringLiteral("older.log")), 20, cutOff.addSecs(-1));
    writeFile(dir.filePath(QStringLiteral("old/inner.log")), 40, cutOff.addDays(-30));
    QCOMPARE(cleanOldLogs(dir.path(), 7, now), qint64(20));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("exact.log"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("older.log"))));
    // Subfolders are kept, and still counted.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("old/inner.log"))));
    QCOMPARE(directorySize(dir.path()), qint64(50));
    QCOMPARE(cleanOldLogs(dir.filePath(QStringLiteral("none")), 7, now), qint64(0));
}

void LocalDataTest::diskEncryption_data()
{
    QTest::addColumn<std::optional<QString>>("output");
    QTest::addColumn<int>("state");
    QTest::newRow("crypt below") << std::optional<QString>(QStringLiteral("lvm\ncrypt\npart\ndisk\n"))
                                 << int(DiskEncryption::on);
    QTest::newRow("plain partition") << std::optional<QString>(QStringLiteral("part\ndisk\n")) << int(DiskEncryption::off);
    QTest::newRow("empty answer") << std::optional<QString>(QString()) << int(DiskEncryption::unknown);
    QTest::newRow("no answer") << std::optional<QString>() << int(DiskEncryption::unknown);
}

void LocalDataTest::diskEncryption()
{
    QFETCH(std::optional<QString>, output);
    QFETCH(int, state);
    QTemporaryDir dir;
    QStringList seen;
    setCommandRunner([&](const QString &program, const QStringList &arguments) {
        seen = QStringList{program} + arguments;
        return output;
    });
    // A folder not made yet is looked up on its parent's device.
    QCOMPARE(int(readDiskEncryption(dir.filePath(QStringLiteral("not/yet")))), state);
    setCommandRunner({});
    if (!QStorageInfo(dir.path()).device().isEmpty()) {
        QCOMPARE(seen.mid(0, 5), (QStringList{QStringLiteral("lsblk"), QStringLiteral("-s"), QStringLiteral("-n"),
                                              QStringLiteral("-o"), QStringLiteral("TYPE")}));
        QCOMPARE(seen.size(), 6);
    }
}

void LocalDataTest::cardRowsAndReveal()
{
    AccountFixture fx;
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    writeFile(data + QStringLiteral("/t-1/corvana.db"), 2048);
    writeFile(data + QStringLiteral("/screenshots/a.png"), 1024);
    LocalDataCard::setFoldersForTests(data, logs);
    setCommandRunner([](const QString &, const QStringList &) { return std::optional<QString>(QStringLiteral("part\n")); });
    QStringList revealed;
    setFileRevealer([&revealed](const QString &path) { revealed << path; });

    ThemeController controller(AppThemeMode::dark);
    QWidget window;
    ThemeProvider theme(&controller, &window);
    auto *card = new LocalDataCard(&window);
    window.resize(600, 400);
    window.show();
    QVERIFY(waitUntil([card] { return card->status() == LocalDataCard::Status::ready; }));
    // No attachments folder: no row; an empty log folder reads 0 B and offers no clean-up.
    QCOMPARE(rowLabels(card), (QStringList{QStringLiteral("数据库（客户 · 跟进 · 待确认）=2.0 KB"),
                                           QStringLiteral("截图原件=1.0 KB"), QStringLiteral("运行日志=0 B")}));
    QVERIFY(!card->findChild<QWidget *>(QStringLiteral("localDataClean")));

    // The folder vanished meanwhile: made again before it is shown.
    QVERIFY(QDir(data).removeRecursively());
    card->reveal();
    QCOMPARE(revealed, QStringList{data});
    QVERIFY(QFileInfo(data).isDir());

    writeFile(data + QStringLiteral("/followup_attachments/f.pdf"), 512);
    writeFile(data + QStringLiteral("/t-1/followup_attachments/g.pdf"), 512); // a space's own store
    writeFile(logs + QStringLiteral("/old.log"), 300, QDateTime::currentDateTime().addDays(-9));
    QVERIFY(runTask(card->loadLocalDataStats()));
    QVERIFY2(rowLabels(card).contains(QStringLiteral("跟进附件=1.0 KB")), qPrintable(rowLabels(card).join(u'|')));
    QVERIFY(runTask(card->cleanLogs()));
    QVERIFY(!QFile::exists(logs + QStringLiteral("/old.log")));
    QVERIFY(rowLabels(card).contains(QStringLiteral("运行日志=0 B")));

    setFileRevealer({});
    setCommandRunner({});
    LocalDataCard::setFoldersForTests({}, {});
}

} // namespace corvana::test
