#pragma once

#include "app/installation/backup/backup_file.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace corvana {

// A restore failed and the old data could not be put back either.
class BackupRollbackError : public std::runtime_error
{
public:
    explicit BackupRollbackError(const QString &message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The restore's steps; the defaults are the functions below.
struct BackupRestorer
{
    using Step = std::function<QCoro::Task<>()>;
    QString dataFolder;
    Step suspend;
    Step resume;
    std::function<QCoro::Task<bool>()> relaunch;
    std::function<QCoro::Task<PreparedRestore>(QString backupFile, QString password)> prepare;
    // Stages and checks on a worker, then runs `suspend` and swaps the folders.
    std::function<QCoro::Task<>(PreparedRestore prepared, QString dataFolder, Step suspend)> apply;

    [[nodiscard]] static BackupRestorer forDataFolder(const QString &dataFolder);
};

class LocalBackup
{
public:
    [[nodiscard]] static QString dataFolder();
    // buildPayload on a worker; the bytes written. Failures reach the caller.
    static QCoro::Task<qint64> exportBackup(QString password, bool includeScreenshots, QString dataFolder,
                                            QString outputFile);
    // Worker: archive (database snapshots), encipher into `outputFile`.
    static qint64 buildPayload(const QString &password, bool includeScreenshots, const QString &dataFolder,
                               const QString &outputFile,
                               quint32 iterations = YieldingPbkdf2::defaultIterations);
    // A consistent copy through its own read-only connection; false when it failed.
    static bool snapshotDatabase(const QString &source, const QString &target);
    // Bytes of the screenshot originals of every space (0 without any).
    [[nodiscard]] static qint64 screenshotOriginalsSize(const QString &dataFolder);
    [[nodiscard]] static qint64 screenshotOriginalsSize() { return screenshotOriginalsSize(dataFolder()); }
    // Suspend, apply, relaunch: true when the relaunch went out (the process
    // is ending), false when the data was restored but the relaunch failed.
    static QCoro::Task<bool> runRestore(BackupRestorer restorer, PreparedRestore prepared);
};

// Stops sync, index and import jobs and closes every database.
QCoro::Task<> suspendLocalDatabase();
// After a rolled-back restore: sync and repositories on the reopened database.
QCoro::Task<> resumeLocalDatabase();
QCoro::Task<PreparedRestore> prepareRestoreOnWorker(QString backupFile, QString password, QString dataFolder);
QCoro::Task<> applyRestore(PreparedRestore prepared, QString dataFolder, BackupRestorer::Step suspend);
// Worker: the backup's files in a new 0700 "corvana_local.restoring-…" folder
// beside the data folder, each database checked; its path. Uses up the
// deciphered archive: it is removed whether staging succeeds or fails.
[[nodiscard]] QString stageRestore(const PreparedRestore &prepared, const QString &dataFolder);
// At start: the work folders (a deciphered backup) and staging folders that a
// killed export or restore left beside the data folder. They are listed now and
// removed on a worker, so a restore begun meanwhile keeps its own.
QCoro::Task<> removeBackupLeftovers(QString dataFolder);
// Puts the set-aside folder back (throws BackupRollbackError when that fails).
void rollbackRestore(const QString &cause, const QString &dataFolder, const QString &setAside);
// Starts a new instance that waits for this one to end, then ends this one.
QCoro::Task<bool> relaunchApp();
// Ends the application with `code` (the event loop's exit).
void endApplication(int code);

// Tests: how the folders are renamed, the new instance started and the
// application ended (empty restores each).
using RestoreRenamer = std::function<bool(const QString &from, const QString &to)>;
void setRestoreRenamer(RestoreRenamer renamer);
using AppLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;
void setAppLauncher(AppLauncher launcher);
using AppEnder = std::function<void(int code)>;
void setAppEnder(AppEnder ender);

} // namespace corvana
