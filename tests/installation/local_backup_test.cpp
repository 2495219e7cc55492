/*
 * Exports data folders to password-protected backup files, reads or restores them, and compares
 * archive names, manifest values and folder contents with what went in. A typical case writes a
 * small folder, calls LocalBackup::buildPayload, then inspects what prepareRestore gives, stops
 * after stageRestore, or goes through LocalBackup::runRestore. A CountingRestorer shows which
 * steps a restore reached, so a failure can be placed before or after the databases are suspended.
 * The hooks for renaming, launching and ending the application are process-wide, so cleanup()
 * takes them out between test functions.
 */
#include "installation_tests.h"

#include "backup_fixture.h"
#include "app/core/data_folder_moves.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_schema.h"
#include "app/data/sync/sync_runner.h"
#include "app/installation/backup/local_backup.h"
#include "app/installation/installation_module.h"
#include "app/shell_api/shell_registry.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

namespace corvana::test {

namespace {

// Exports and readings here share this one password, so no failure below comes from a wrong one.
const QString kRestorePassword = QStringLiteral("restore-pass-1");

// Keeps the PreparedRestore alive beside what was read from it: walDatabaseIsSnapshotted still
// counts the reading's work folder after the helper has returned.
struct ExportedBackup
{
    PreparedRestore prepared;
    nlohmann::json manifest;
    // Entry names of the archive with manifest.json among them, which is why the fileCount check
    // subtracts one.
    QStringList names;
};

// Exports `dataFolder` (1000 iterations) and reads it back.
ExportedBackup exportAndRead(const QString &dataFolder, bool includeScreenshots, const QString &file)
{
    LocalBackup::buildPayload(kRestorePassword, includeScreenshots, dataFolder, file, 1000);
    ExportedBackup result;
    result.prepared = prepareRestore(file, kRestorePassword, dataFolder);
    result.names = zipNames(result.prepared.archivePath);
    result.manifest = nlohmann::json::parse(zipEntry(result.prepared.archivePath, QStringLiteral("manifest.json")).toStdString());
    return result;
}

// Steps that count instead of closing the application's databases.
struct CountingRestorer
{
    // Starts from the restorer for the folder and replaces three steps; `prepare` stays as
    // forDataFolder set it. The lambdas capture `this`, so this object must stay at its address
    // and outlive the copies of `restorer` that are handed to runRestore.
    explicit CountingRestorer(const QString &dataFolder) : restorer(BackupRestorer::forDataFolder(dataFolder))
    {
        restorer.suspend = [this]() -> QCoro::Task<> {
            ++suspends;
            co_return;
        };
        restorer.resume = [this]() -> QCoro::Task<> {
            ++resumes;
            co_return;
        };
        // Answers false, so the successful restores below expect false from runRestore; success
        // shows in the counters and the folder contents.
        restorer.relaunch = [this]() -> QCoro::Task<bool> {
            ++relaunches;
            co_return false;
        };
    }
    BackupRestorer restorer;
    int suspends = 0;
    int resumes = 0;
    int relaunches = 0;
};

// A data folder with one space: a database of the local layer (WAL), a
// screenshot original and its thumbnail.
void writeSpace(const QString &dataFolder)
{
    // Plain text, not a SQLite file: an export of this folder alone has no `dbModes` in its
    // manifest.
    writeBytes(dataFolder + QStringLiteral("/t1/notes.txt"), "notes");
    // The sizes differ so that a wrong sum shows: with the 700-byte old.png the originals make
    // 3700 bytes, and counting the thumbnail too would make 4000.
    writeBytes(dataFolder + QStringLiteral("/t1/screenshots/s1.png"), QByteArray(3000, 'p'));
    writeBytes(dataFolder + QStringLiteral("/t1/screenshots/thumbs/s1.jpg"), QByteArray(300, 'j'));
}

// Runs the restore to its end and hands back its exception, or null when it succeeded, so a caller
// can check both type and message. The arguments are taken by value; a caller passing variables
// keeps its own.
std::exception_ptr restoreFailure(BackupRestorer restorer, PreparedRestore prepared)
{
    try {
        runTaskValue(LocalBackup::runRestore(std::move(restorer), std::move(prepared)));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Needs a non-null pointer, since rethrowing a null one is undefined behaviour; callers check with
// QVERIFY first. An exception not derived from std::exception passes through to the caller.
QString failureMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Qt Test calls this after a test function even if it failed halfway. Without it, the renamer of
// failedSwapPutsTheDataBack would go on refusing the renames of later restores.
void LocalBackupTest::cleanup()
{
    setRestoreRenamer({});
    setAppLauncher({});
    setAppEnder({});
    // Lowered by hand, because the resume step of a CountingRestorer does nothing but count.
    setSyncRestoreInProgress(false);
    runTask(LocalDatabase::closeAll());
}

// Exports while the database is open in WAL mode. The archive must hold one self-contained file
// made by VACUUM INTO, without the -wal and -shm files that belong to the live connection.
void LocalBackupTest::walDatabaseIsSnapshotted()
{
    TestEnv env;
    const QString data = LocalBackup::dataFolder();
    // Ties the two sides together: the layer's database must lie inside the very folder that is
    // exported, or the checks below would look at the wrong place.
    QCOMPARE(QFileInfo(LocalDatabase::filePathFor(QStringLiteral("default"))).absolutePath(), data + QStringLiteral("/default"));
    // The application's connection stays open: its WAL and shared-memory files lie beside.
    runTask(LocalDatabase::current()->open());
    // A precondition: with no WAL file on disk, its absence from the archive would prove nothing.
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/default/corvana.db-wal")));

    const ExportedBackup backup = exportAndRead(data, false, env.path(QStringLiteral("out.corvana_backup")));
    // The layer's clean-close marker ("-open") is no side file of the database and goes along.
    QCOMPARE(backup.names.filter(QStringLiteral("corvana.db")),
             (QStringList{QStringLiteral("data/default/corvana.db"), QStringLiteral("data/default/corvana.db-open")}));
    QCOMPARE(backup.manifest["dbModes"]["data/default/corvana.db"], "vacuum_into");
    QCOMPARE(backup.manifest["formatVersion"], 1);
    // The manifest does not count itself: an archive of two data files has three names and a
    // fileCount of 2.
    QCOMPARE(backup.manifest["fileCount"].get<int>(), backup.names.size() - 1);
    QVERIFY(backup.manifest["createdAt"].get<std::string>().size() >= 23);
    QVERIFY2(namesStartingWith(QFileInfo(data).absolutePath(), QStringLiteral("corvana_backup_work-")).size() == 1,
             "only the reading's work folder, none of the export's");
}

// A file named like a database that SQLite cannot read is still backed up. The export falls back
// to a raw copy, and then the side files go along, whereas the snapshot of a readable database
// leaves them out.
void LocalBackupTest::unreadableDatabaseIsCopiedWithItsSideFiles()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeBytes(data + QStringLiteral("/t1/x.db"), "no database at all, just text that is long enough");
    writeBytes(data + QStringLiteral("/t1/x.db-wal"), "wal");
    writeBytes(data + QStringLiteral("/t1/x.db-shm"), "shm");
    const ExportedBackup backup = exportAndRead(data, false, dir.filePath(QStringLiteral("out.corvana_backup")));
    QCOMPARE(backup.names, (QStringList{QStringLiteral("data/t1/x.db"), QStringLiteral("data/t1/x.db-shm"),
                                        QStringLiteral("data/t1/x.db-wal"), QStringLiteral("manifest.json")}));
    QCOMPARE(backup.manifest["dbModes"]["data/t1/x.db"], "raw_copy");
    // SQLite's read-only try grows the shared-memory file: count what was stored.
    qint64 stored = 0;
    // The manifest's total is compared with the entry sizes in the archive, not with the 49 + 3 +
    // 3 bytes written above.
    for (const BackupEntry &entry : backup.prepared.entries)
        stored += entry.size;
    QCOMPARE(backup.manifest["totalBytes"].get<qint64>(), stored);
}

// Originals are looked for in a space's screenshots folder and in one at the top of the data
// folder. Thumbnails go into the backup even when originals are not asked for.
void LocalBackupTest::screenshotOriginalsOnlyWhenAsked()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeSpace(data);
    writeBytes(data + QStringLiteral("/screenshots/old.png"), QByteArray(700, 'o'));
    // The 300 bytes of the thumbnail are not part of this size.
    QCOMPARE(LocalBackup::screenshotOriginalsSize(data), qint64(3000 + 700));

    const ExportedBackup without = exportAndRead(data, false, dir.filePath(QStringLiteral("a.corvana_backup")));
    QCOMPARE(without.names, (QStringList{QStringLiteral("data/t1/notes.txt"), QStringLiteral("data/t1/screenshots/thumbs/s1.jpg"),
                                         QStringLiteral("manifest.json")}));
    QCOMPARE(without.manifest["includeScreenshots"], false);
    // With no database in the folder the key is absent, not an empty object, so a reader has to
    // test for it.
    QVERIFY(!without.manifest.contains("dbModes"));
    QVERIFY(!without.prepared.hasScreenshots());

    const ExportedBackup with = exportAndRead(data, true, dir.filePath(QStringLiteral("b.corvana_backup")));
    QVERIFY(with.names.contains(QStringLiteral("data/screenshots/old.png")));
    QVERIFY(with.names.contains(QStringLiteral("data/t1/screenshots/s1.png")));
    QVERIFY(with.prepared.hasScreenshots());
}

// The manifest records what was asked for, not what was found: the empty folder yields no archive
// entry, yet includeScreenshots is true.
void LocalBackupTest::emptyScreenshotsFolderStillSaysIncluded()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeBytes(data + QStringLiteral("/t1/notes.txt"), "notes");
    QVERIFY(QDir().mkpath(data + QStringLiteral("/t1/screenshots")));
    const ExportedBackup backup = exportAndRead(data, true, dir.filePath(QStringLiteral("a.corvana_backup")));
    QCOMPARE(backup.names, (QStringList{QStringLiteral("data/t1/notes.txt"), QStringLiteral("manifest.json")}));
    QCOMPARE(backup.manifest["includeScreenshots"], true);
}

// A file lying directly in the data folder does not count as local data, so a folder with nothing
// else makes the export throw a BackupError.
void LocalBackupTest::nothingToBackUp()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeBytes(data + QStringLiteral("/top.txt"), "plain file at the top");
    const QString out = dir.filePath(QStringLiteral("a.corvana_backup"));
    try {
        LocalBackup::buildPayload(kRestorePassword, true, data, out, 1000);
        QFAIL("an export of nothing succeeded");
    } catch (const BackupError &e) {
        QCOMPARE(e.message(), QStringLiteral("没有可备份的本地数据"));
    }
    // The failed export may leave neither a partial backup file nor its work folder behind.
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(namesStartingWith(dir.path(), QStringLiteral("corvana_backup_work-")).isEmpty());
}

// Source and target are separate temporary folders, so the restore meets a parent folder with no
// data folder in it and has nothing to set aside.
void LocalBackupTest::restoreWithoutDataFolder()
{
    QTemporaryDir source;
    const QString sourceData = source.filePath(QStringLiteral("corvana_local"));
    writeSpace(sourceData);
    const QString file = source.filePath(QStringLiteral("a.corvana_backup"));
    LocalBackup::buildPayload(kRestorePassword, true, sourceData, file, 1000);

    QTemporaryDir target;
    const QString data = target.filePath(QStringLiteral("corvana_local"));
    CountingRestorer steps(data);
    {
        // The block ends the life of `prepared` before the target is listed below; its work folder
        // lies beside the data folder and would show up in that listing.
        PreparedRestore prepared = runTaskValue(steps.restorer.prepare(file, kRestorePassword));
        QCOMPARE(runTaskValue(LocalBackup::runRestore(steps.restorer, prepared)), false);
    }
    QCOMPARE(folderContents(data), folderContents(sourceData));
    // Comparing the masked bits with an empty set asserts that other users of the machine cannot
    // read the restored file.
    QCOMPARE(QFile(data + QStringLiteral("/t1/notes.txt")).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
    // After a successful swap the restore goes on to the relaunch. It does not resume, even though
    // the relaunch step here answers false.
    QCOMPARE(steps.suspends, 1);
    QCOMPARE(steps.relaunches, 1);
    QCOMPARE(steps.resumes, 0);
    // Nothing else beside the new folder: no set-aside, staging or work folder.
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("corvana_local")});
}

// The file after.txt tells the two states apart: it is missing from the backup, so it must be gone
// from the restored folder and present in the one set aside.
void LocalBackupTest::restoreSetsTheOldFolderAside()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeSpace(data);
    const QString file = dir.filePath(QStringLiteral("a.corvana_backup"));
    LocalBackup::buildPayload(kRestorePassword, true, data, file, 1000);
    const auto backedUp = folderContents(data);
    writeBytes(data + QStringLiteral("/t1/after.txt"), "written after the backup");
    const auto current = folderContents(data);

    CountingRestorer steps(data);
    QCOMPARE(runTaskValue(LocalBackup::runRestore(steps.restorer, runTaskValue(steps.restorer.prepare(file, kRestorePassword)))),
             false);
    QCOMPARE(folderContents(data), backedUp);
    // The name ends in a part the test cannot know beforehand, so the folder is found by its
    // prefix.
    const QStringList aside = namesStartingWith(dir.path(), QStringLiteral("corvana_local.pre-restore-"));
    QCOMPARE(aside.size(), 1);
    QCOMPARE(folderContents(dir.filePath(aside.first())), current);
    QVERIFY(namesStartingWith(dir.path(), QStringLiteral("corvana_local.restoring-")).isEmpty());
}

// Staging comes before suspending. When an entry cannot be read, the databases have not been
// touched yet, so neither suspend nor resume runs and the sync flag is down.
void LocalBackupTest::failureWhileExtractingChangesNothing()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeSpace(data);
    const QString file = dir.filePath(QStringLiteral("a.corvana_backup"));
    LocalBackup::buildPayload(kRestorePassword, true, data, file, 1000);
    writeBytes(data + QStringLiteral("/t1/after.txt"), "written after the backup");
    const auto before = folderContents(data);

    CountingRestorer steps(data);
    // Held in a variable so that its entry list can be changed before the restore. writeSpace and
    // the export with screenshots give three entries, which leaves real ones on both sides of
    // index 1.
    PreparedRestore prepared = runTaskValue(steps.restorer.prepare(file, kRestorePassword));
    // An entry the archive does not hold, between two that it does: the second write fails.
    prepared.entries.insert(1, BackupEntry{{QStringLiteral("t1"), QStringLiteral("ghost.txt")}, 9999, 1});
    QVERIFY(restoreFailure(steps.restorer, prepared));
    QCOMPARE(folderContents(data), before);
    QCOMPARE(steps.suspends, 0);
    QCOMPARE(steps.resumes, 0);
    QVERIFY(!isSyncRestoreInProgress());
    QVERIFY(namesStartingWith(dir.path(), QStringLiteral("corvana_local.restoring-")).isEmpty());
    QVERIFY(namesStartingWith(dir.path(), QStringLiteral("corvana_local.pre-restore-")).isEmpty());
}

void LocalBackupTest::stagingUsesUpTheArchive_data()
{
    QTest::addColumn<bool>("missingEntry");
    QTest::addColumn<bool>("damagedDatabase");
    // Matched as the beginning of the message; an empty text means that staging has to succeed.
    QTest::addColumn<QString>("failure");
    QTest::newRow("staged") << false << false << QString();
    QTest::newRow("an entry fails") << true << false << QStringLiteral("cannot read the backup's t1/ghost.txt");
    QTest::newRow("a database fails its check") << false << true << QStringLiteral("备份中的数据库已损坏，当前数据未受影响");
}

// The clear archive is gone when staging returns, whichever way it ends.
void LocalBackupTest::stagingUsesUpTheArchive()
{
    QFETCH(bool, missingEntry);
    QFETCH(bool, damagedDatabase);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    writeSpace(source);
    // The 16-byte SQLite header followed by filler: the file passes for a database at its start
    // but has no valid content behind it.
    if (damagedDatabase)
        writeBytes(source + QStringLiteral("/t1/corvana.db"), QByteArray("SQLite format 3").append('\0').append(QByteArray(4000, 'x')));
    const QString file = dir.filePath(QStringLiteral("a.corvana_backup"));
    // Screenshots are included so that the staged folder can be compared with the whole source.
    LocalBackup::buildPayload(kRestorePassword, true, source, file, 1000);

    // This folder does not exist yet; staging is given its path and puts the `.restoring-` folder
    // beside it.
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    PreparedRestore prepared = prepareRestore(file, kRestorePassword, data);
    if (missingEntry)
        prepared.entries.insert(1, BackupEntry{{QStringLiteral("t1"), QStringLiteral("ghost.txt")}, 9999, 1});
    // Makes sure the later check for a missing archive sees a removal and not a file that was
    // never there.
    QVERIFY(QFileInfo::exists(prepared.archivePath));
    QString staged;
    QString message;
    try {
        staged = stageRestore(prepared, data);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    // Every text starts with an empty one, so startsWith alone would let an error through in the
    // "staged" row. The second half demands that both texts are empty or neither is.
    QVERIFY2(message.startsWith(failure) && message.isEmpty() == failure.isEmpty(), qPrintable(message));
    QVERIFY(!QFileInfo::exists(prepared.archivePath));
    // A finished staging holds the source's files; a failed one has removed its folder.
    if (failure.isEmpty())
        QCOMPARE(folderContents(staged), folderContents(source));
    else
        QVERIFY(namesStartingWith(dir.path(), QStringLiteral("corvana_local.restoring-")).isEmpty());
}

// Takes a damaged database through the whole restore. The check belongs to staging, so the refusal
// comes before suspend and the current data keeps its contents.
void LocalBackupTest::damagedDatabaseIsRefused()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    writeBytes(source + QStringLiteral("/t1/corvana.db"), QByteArray("SQLite format 3").append('\0').append(QByteArray(4000, 'x')));
    const QString file = dir.filePath(QStringLiteral("a.corvana_backup"));
    LocalBackup::buildPayload(kRestorePassword, false, source, file, 1000);

    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    // Gives the target contents of its own, so that "unchanged" means more than "still empty".
    writeSpace(data);
    const auto before = folderContents(data);
    CountingRestorer steps(data);
    const std::exception_ptr failure =
        restoreFailure(steps.restorer, runTaskValue(steps.restorer.prepare(file, kRestorePassword)));
    QVERIFY(failure);
    QCOMPARE(failureMessage(failure), QStringLiteral("备份中的数据库已损坏，当前数据未受影响"));
    QCOMPARE(folderContents(data), before);
    QCOMPARE(steps.suspends, 0);
}

// Keeps the suspend and resume steps of forDataFolder and works on the layer's own database, to
// show that the application can carry on after a swap that failed and was undone.
void LocalBackupTest::failedSwapPutsTheDataBack()
{
    TestEnv env;
    const QString data = LocalBackup::dataFolder();
    runTask(LocalDatabase::current()->open());
    const QString file = env.path(QStringLiteral("a.corvana_backup"));
    LocalBackup::buildPayload(kRestorePassword, false, data, file, 1000);
    // Closed before the folder is read: the side files of an open connection would otherwise be
    // part of the contents compared later.
    runTask(LocalDatabase::closeAll());
    const auto before = folderContents(data);

    // Refuses the renames whose source is the staging folder. Setting the old data aside and
    // moving it back have other sources, so the undo can succeed.
    setRestoreRenamer([](const QString &from, const QString &to) {
        return from.contains(QStringLiteral("corvana_local.restoring-")) ? false : QDir().rename(from, to);
    });
    BackupRestorer restorer = BackupRestorer::forDataFolder(data);
    restorer.relaunch = []() -> QCoro::Task<bool> { co_return false; };
    const std::exception_ptr failure = restoreFailure(restorer, runTaskValue(restorer.prepare(file, kRestorePassword)));
    QVERIFY(failure);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(failure));
    QCOMPARE(folderContents(data), before);
    // With the dot, the prefix matches both the `.restoring-` and the `.pre-restore-` folders but
    // not the data folder itself.
    QVERIFY(namesStartingWith(QFileInfo(data).absolutePath(), QStringLiteral("corvana_local.")).isEmpty());
    // Resumed: the flag is down, a read reopens the database, the trigger watches it.
    QVERIFY(!isSyncRestoreInProgress());
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(localdb::schema::localClients)), qint64(0));
    QVERIFY(SyncAutoTrigger::instance().isWatching(LocalDatabase::current().get()));
}

void LocalBackupTest::failedPutBackNamesTheOldFolder()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("corvana_local"));
    writeSpace(data);
    const QString file = dir.filePath(QStringLiteral("a.corvana_backup"));
    LocalBackup::buildPayload(kRestorePassword, false, data, file, 1000);

    // Refuses each rename onto the data folder. Setting aside passes, since its target has another
    // name; then neither the staged nor the old folder can take the place. `data` is captured by
    // value because the hook stays installed until cleanup(), after this function's locals are
    // gone.
    setRestoreRenamer([data](const QString &from, const QString &to) {
        return to == data ? false : QDir().rename(from, to);
    });
    CountingRestorer steps(data);
    const std::exception_ptr failure =
        restoreFailure(steps.restorer, runTaskValue(steps.restorer.prepare(file, kRestorePassword)));
    QVERIFY(failure);
    // A type of its own marks the case where the data folder is missing at the end, unlike a
    // failed swap that was undone.
    QVERIFY_THROWS_EXCEPTION(BackupRollbackError, std::rethrow_exception(failure));
    const QStringList aside = namesStartingWith(dir.path(), QStringLiteral("corvana_local.pre-restore-"));
    QCOMPARE(aside.size(), 1);
    const QString message = failureMessage(failure);
    QVERIFY2(message.startsWith(QStringLiteral("恢复失败，且原数据未能自动放回。原数据完整保留在 ") + dir.filePath(aside.first())),
             qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("请手动把它改名为 corvana_local 后重启应用")));
    // There is no data folder to go back to, so the databases are not resumed.
    QCOMPARE(steps.resumes, 0);
}

// The new instance is launched first, and this one is told to end just when that worked. A failed
// launch answers false and leaves the exit code unset.
void LocalBackupTest::relaunchStartsANewInstance()
{
    QString program;
    QStringList arguments;
    std::optional<int> exitCode;
    setAppEnder([&exitCode](int code) { exitCode = code; });
    setAppLauncher([&](const QString &p, const QStringList &a) {
        program = p;
        arguments = a;
        return true;
    });
    QVERIFY(runTaskValue(relaunchApp()));
    QCOMPARE(program, QCoreApplication::applicationFilePath());
    // The new process is told whose exit to wait for: process id 4711 would give
    // `--after-exit-of=4711`.
    QCOMPARE(arguments, QStringList{QStringLiteral("--after-exit-of=") + QString::number(QCoreApplication::applicationPid())});
    QCOMPARE(exitCode, std::optional<int>(0));

    // Cleared because the first half left a 0 here, which would hide whether the failed launch
    // ends the application.
    exitCode.reset();
    setAppLauncher([](const QString &, const QStringList &) { return false; });
    QVERIFY(!runTaskValue(relaunchApp()));
    QVERIFY(!exitCode);
}

// Builds what a restore killed during staging leaves on disk, runs the storage steps of the next
// start, and checks that leftovers go while user data stays.
void LocalBackupTest::killedRestoreLeavesNothingAfterTheNextStart()
{
    TestEnv env;
    const QString data = LocalBackup::dataFolder();
    writeSpace(data);
    const QString file = env.path(QStringLiteral("a.corvana_backup"));
    LocalBackup::buildPayload(kRestorePassword, false, data, file, 1000);
    const QString parent = QFileInfo(data).absolutePath();
    const QString oldData = parent + QStringLiteral("/corvana_local.pre-restore-1767000000000");
    writeBytes(oldData + QStringLiteral("/t1/notes.txt"), "kept by the user");
    {
        // Killed while staging: the deciphered archive (staging removes it at
        // its end) and the staged files stay on disk.
        const PreparedRestore prepared = prepareRestore(file, kRestorePassword, data);
        // Uses the same name prefix as a real work folder, because the clean-up at the next start
        // has to recognise it.
        const QString killedWork = parent + QLatin1Char('/') + BackupWorkFolder::namePrefix + QStringLiteral("k1ll3d");
        QVERIFY(QDir().mkdir(killedWork));
        // Copied before staging, which deletes the archive it is given. The copy in a folder that
        // no object owns plays the leftover.
        QVERIFY(QFile::copy(prepared.archivePath, killedWork + QStringLiteral("/payload.zip")));
        const QString staged = stageRestore(prepared, data);
        QVERIFY(QFileInfo::exists(staged + QStringLiteral("/t1/notes.txt")));
    }
    // The work folder of `prepared` went with the block, so the one left is the folder made by
    // hand.
    QCOMPARE(namesStartingWith(parent, BackupWorkFolder::namePrefix).size(), 1);
    QCOMPARE(namesStartingWith(parent, QStringLiteral("corvana_local.restoring-")).size(), 1);
    const auto before = folderContents(data);

    // The next start.
    ShellRegistry &registry = ShellRegistry::instance();
    // Emptied first so that the start steps run below are those of the installation module.
    registry.reset();
    registerInstallationInto(registry);
    runTask(registry.runStartSteps(StepPhase::storage));
    // Waits because the folders need not be gone yet when the start steps return.
    QVERIFY(waitUntil([&] {
        return namesStartingWith(parent, BackupWorkFolder::namePrefix).isEmpty()
            && namesStartingWith(parent, QStringLiteral("corvana_local.restoring-")).isEmpty();
    }));
    // The data folder and the set-aside old data are the user's: both stay.
    QCOMPARE(folderContents(data), before);
    QCOMPARE(readBytes(oldData + QStringLiteral("/t1/notes.txt")), QByteArray("kept by the user"));
    registry.reset();
}

} // namespace corvana::test
