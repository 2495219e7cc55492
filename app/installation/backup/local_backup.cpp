/*
 * Exports the local data folder into one password-protected backup file and restores such a file.
 * An export zips each subfolder, databases as snapshots, on a worker thread and hands the zip to
 * writeBackupFile. A restore unpacks into a staging folder beside the data folder, and only then
 * closes the local database and swaps the two by renaming. runRestore drives that through the
 * steps held in a BackupRestorer, reopening the database if a step fails and relaunching the
 * application if all succeed. Renaming, launching and ending the application go through
 * replaceable functions kept in static slots.
 */
#include "app/installation/backup/local_backup.h"

#include "app/core/api_errors.h"
#include "app/core/data_folder_moves.h"
#include "app/core/date_time.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/sync/sync_runner.h"
#include "app/agent/llm/shared_vector_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <sqlite3.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace corvana {

namespace {

const QString kBackupTag = QStringLiteral("LocalBackup");
// 1 MiB, the size of the one buffer writeStagedEntry reuses, so memory use doesn't grow with the
// size of an entry.
constexpr qint64 kRestoreChunk = 1 << 20;
// Shared by stageRestore, which creates the folders, and removeBackupLeftovers, which finds them
// by this prefix. Folders made under an earlier prefix would no longer be found after a change.
const QString kRestoreStagingPrefix = QStringLiteral("corvana_local.restoring-");

// An empty function, the initial state, means the real rename. The slots have no lock.
RestoreRenamer &restoreRenamerSlot()
{
    static RestoreRenamer renamer;
    return renamer;
}

AppLauncher &appLauncherSlot()
{
    static AppLauncher launcher;
    return launcher;
}

AppEnder &appEnderSlot()
{
    static AppEnder ender;
    return ender;
}

// Both renames of the swap and the one in rollbackRestore pass through here, so a replacement can
// make any of them fail.
bool renameForRestore(const QString &from, const QString &to)
{
    if (const RestoreRenamer &renamer = restoreRenamerSlot())
        return renamer(from, to);
    return QDir().rename(from, to);
}

template<typename T>
struct BackupWorkerOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

// Results and exceptions come back whole; QFuture alone keeps only QExceptions.
template<typename F>
QCoro::Task<std::invoke_result_t<F>> onBackupWorker(F work)
{
    using T = std::invoke_result_t<F>;
    // The lambda isn't mutable, so the work must be callable as const.
    QFuture<BackupWorkerOutcome<T>> future = QtConcurrent::run([work = std::move(work)]() {
        BackupWorkerOutcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            // Caught here because an exception leaving the worker function would lose its type on
            // the way through QFuture, and callers tell BackupError and others apart.
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    BackupWorkerOutcome<T> outcome = co_await future;
    // Rethrown after the await, so the failure surfaces in the awaiting coroutine and not on the
    // worker.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    T value = std::move(*outcome.value);
    co_return value;
}

// For zip_open, which on failure yields only a code and no archive that zip_strerror could be
// asked about.
QString zipErrorText(int code)
{
    zip_error_t why;
    zip_error_init_with_code(&why, code);
    QString text = QString::fromUtf8(zip_error_strerror(&why));
    zip_error_fini(&why);
    return text;
}

QString millisecondsNow()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Every regular file below `folder`, links neither followed nor kept.
QList<QFileInfo> regularFilesBelow(const QString &folder)
{
    QList<QFileInfo> files;
    // Hidden brings in names that begin with a dot. Subdirectories without FollowSymlinks keeps
    // the walk out of linked folders.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // QDir::Files also lists links that point to files, so each entry is tested again.
        if (!info.isSymLink() && info.isFile())
            files.append(info);
    }
    return files;
}

// PNG and JPEG data is already compressed; deflating it again would cost time and save next to
// nothing.
bool isStoredUncompressed(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpg"))
        || lower.endsWith(QLatin1String(".jpeg"));
}

// One export: the archive being written and what the manifest reports.
class BackupExportRun
{
public:
    // Owns neither the work folder nor the archive. Both must outlive the run, and the work folder
    // must last until zip_close, which reads the snapshots in it.
    BackupExportRun(bool includeScreenshots, BackupWorkFolder &work, zip_t *archive)
        : m_includeScreenshots(includeScreenshots), m_work(work), m_archive(archive)
    {
    }

    void addFolderTree(const QString &folder, const QString &prefix, const QStringList &topSegments);
    void addBytes(const QString &name, const QByteArray &bytes);

    // Counts entries added by addFile; the manifest itself is not among them.
    qint64 fileCount = 0;
    // Uncompressed bytes. For a snapshotted database this is the size of the snapshot, not of the
    // live file.
    qint64 totalBytes = 0;
    // Archive name of each database to how it was copied: "vacuum_into" for a snapshot, "raw_copy"
    // for the file as it lay on disk.
    std::map<QString, QString> dbModes;

private:
    void addFile(const QString &path, const QString &name);

    bool m_includeScreenshots;
    BackupWorkFolder &m_work;
    zip_t *m_archive;
    // Cleaned source paths of the databases that were snapshotted; their companion files are left
    // out of the archive.
    QSet<QString> m_snapshotted;
    // Names the snapshots 0.db, 1.db and so on. It also advances when a snapshot fails, so no name
    // is used twice in a run.
    int m_snapshots = 0;
};

// Adds one subfolder of the data folder. With prefix "data/a", the file b/c.db below it becomes
// the entry "data/a/b/c.db". topSegments holds the part of the path between the data folder and
// this folder, here "a".
void BackupExportRun::addFolderTree(const QString &folder, const QString &prefix, const QStringList &topSegments)
{
    static const QRegularExpression sidecar(QStringLiteral("^(.*\\.db)-(wal|shm|journal)$"));
    QStringList files;
    for (const QFileInfo &info : regularFilesBelow(folder))
        files.append(info.filePath());
    // The companion test below depends on this order: "x.db" sorts before "x.db-shm" and
    // "x.db-wal", so the database has been handled by the time they come up.
    std::sort(files.begin(), files.end());
    const QDir base(folder);
    for (const QString &path : std::as_const(files)) {
        const QString rel = base.relativeFilePath(path);
        // The screenshot test takes the path from the data folder down, hence the leading
        // segments. screenshotOriginalsSize applies the same test, so the announced size covers
        // the files this choice concerns.
        if (!m_includeScreenshots && isScreenshotOriginalPath(topSegments + rel.split(QLatin1Char('/'))))
            continue;
        const auto match = sidecar.match(rel);
        // A snapshot already holds what was committed to the write-ahead log, and an old log must
        // not be paired with the rewritten file. After a raw copy the companions are kept, since
        // the database may need them.
        if (match.hasMatch() && m_snapshotted.contains(QDir::cleanPath(folder + QLatin1Char('/') + match.captured(1))))
            continue;
        const QString name = prefix + QLatin1Char('/') + rel;
        QString source = path;
        if (rel.endsWith(QLatin1String(".db"))) {
            const QString target = m_work.filePath(QString::number(m_snapshots++) + QStringLiteral(".db"));
            if (LocalBackup::snapshotDatabase(path, target)) {
                m_snapshotted.insert(QDir::cleanPath(path));
                source = target;
                dbModes[name] = QStringLiteral("vacuum_into");
            } else {
                // A failed VACUUM INTO can leave a partial file. The source stays the live file,
                // so one unreadable or locked database doesn't end the export.
                QFile::remove(target);
                dbModes[name] = QStringLiteral("raw_copy");
            }
        }
        addFile(source, name);
    }
}

void BackupExportRun::addFile(const QString &path, const QString &name)
{
    struct stat status;
    const QByteArray local = QFile::encodeName(path);
    // Mode, time and size describe the file that is really read, which for a database is usually
    // the snapshot.
    if (::lstat(local.constData(), &status) != 0)
        throw std::runtime_error((QStringLiteral("cannot read ") + path).toStdString());
    // Only describes the file, from offset 0 to its end. The content is read in zip_close, so the
    // file has to stay in place until then.
    zip_source_t *source = zip_source_file_create(local.constData(), 0, -1, nullptr);
    if (!source)
        throw std::runtime_error((QStringLiteral("cannot read ") + path).toStdString());
    const QByteArray entryName = name.toUtf8();
    const zip_int64_t index = zip_file_add(m_archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it is still
        // ours to free.
        zip_source_free(source);
        throw std::runtime_error(zip_strerror(m_archive));
    }
    const auto at = zip_uint64_t(index);
    const zip_int32_t method = isStoredUncompressed(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    // Unix modes sit in the upper 16 bits of the external attributes: a regular file with mode
    // 0644 is 0x81A4, stored as 0x81A40000. Level 0 picks the method's default compression.
    if (zip_set_file_compression(m_archive, at, method, 0) != 0
        || zip_file_set_external_attributes(m_archive, at, 0, ZIP_OPSYS_UNIX, zip_uint32_t(status.st_mode) << 16) != 0
        || zip_file_set_mtime(m_archive, at, status.st_mtime, 0) != 0)
        throw std::runtime_error(zip_strerror(m_archive));
    ++fileCount;
    totalBytes += qint64(status.st_size);
}

void BackupExportRun::addBytes(const QString &name, const QByteArray &bytes)
{
    // The buffer lives until zip_close: libzip reads its sources there.
    void *copy = std::malloc(size_t(bytes.size()));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    // The final 1 gives the buffer to libzip, which releases it with free(); that is why it comes
    // from malloc. Until this call succeeds the buffer has to be freed here.
    zip_source_t *source = zip_source_buffer(m_archive, copy, zip_uint64_t(bytes.size()), 1);
    if (!source) {
        std::free(copy);
        throw std::runtime_error(zip_strerror(m_archive));
    }
    const QByteArray entryName = name.toUtf8();
    const zip_int64_t index = zip_file_add(m_archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Frees the copied buffer too, as the source owns it by now.
        zip_source_free(source);
        throw std::runtime_error(zip_strerror(m_archive));
    }
    if (zip_file_set_external_attributes(m_archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(S_IFREG | 0644) << 16)
        != 0)
        throw std::runtime_error(zip_strerror(m_archive));
}

// Streams one entry to its place below the staging folder, creating the folders on the way. The
// archived mode isn't applied: each file is readable and writable by its owner only.
void writeStagedEntry(zip_t *archive, const BackupEntry &entry, const QString &target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    zip_file_t *in = zip_fopen_index(archive, zip_uint64_t(entry.archiveIndex), 0);
    if (!in)
        throw std::runtime_error((QStringLiteral("cannot read the backup's ") + entry.segments.join(QLatin1Char('/')) + QStringLiteral(": ")
                                  + QString::fromUtf8(zip_strerror(archive)))
                                     .toStdString());
    const auto closeIn = qScopeGuard([in] { zip_fclose(in); });
    QFile out(target);
    // NewOnly refuses an existing target, so two entries with the same path end the restore
    // instead of one silently replacing the other.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error((QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString()).toStdString());
    QByteArray buffer(kRestoreChunk, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t read = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()));
        if (read < 0)
            throw std::runtime_error((QStringLiteral("cannot read the backup's ") + entry.segments.join(QLatin1Char('/'))).toStdString());
        // Zero marks the end of the entry; an empty entry gets here at once and leaves an empty
        // file.
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read)
            throw std::runtime_error((QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString()).toStdString());
    }
    // On disk only with the whole staging folder, once, before the swap (syncStaging).
    if (!out.flush())
        throw std::runtime_error((QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString()).toStdString());
}

// Everything written into the staging folder, its folders' entries included,
// reaches the disk before the swap may make it the data folder. One sync of
// the file system: a flush per file waited on the disk thousands of times.
void syncStaging(const QString &staging)
{
    // syncfs accepts any descriptor on the file system, so the staging folder itself serves.
    const int folder = ::open(QFile::encodeName(staging).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::syncfs(folder) != 0) {
        // Taken before close, which may overwrite errno.
        const QString cause = QString::fromLocal8Bit(std::strerror(errno));
        if (folder >= 0)
            ::close(folder);
        throw std::runtime_error((QStringLiteral("cannot write ") + staging + QStringLiteral(": ") + cause).toStdString());
    }
    ::close(folder);
}

// quick_check answers with the single row "ok" for a sound database and with descriptions of the
// damage otherwise. A file that can't be opened or queried counts as failed.
bool passesQuickCheck(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    bool ok = false;
    // Writable, so that SQLite can recover from a journal or log staged beside the database.
    // Without the create flag a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            ok = text && std::strcmp(text, "ok") == 0;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ok;
}

} // namespace

// A type of its own because runRestore must not reopen the local database after it: the data
// folder may be missing or half removed.
BackupRollbackError::BackupRollbackError(const QString &message) : std::runtime_error(message.toStdString()) {}

// Wires up the real steps. runRestore calls them only through this object, so a caller can swap
// single ones.
BackupRestorer BackupRestorer::forDataFolder(const QString &dataFolder)
{
    BackupRestorer restorer;
    restorer.dataFolder = dataFolder;
    restorer.suspend = [] { return suspendLocalDatabase(); };
    restorer.resume = [] { return resumeLocalDatabase(); };
    restorer.relaunch = [] { return relaunchApp(); };
    restorer.prepare = [dataFolder](QString file, QString password) {
        return prepareRestoreOnWorker(std::move(file), std::move(password), dataFolder);
    };
    restorer.apply = [](PreparedRestore prepared, QString folder, BackupRestorer::Step suspend) {
        return applyRestore(std::move(prepared), std::move(folder), std::move(suspend));
    };
    return restorer;
}

QString LocalBackup::dataFolder()
{
    return DataFolderPaths::forCurrentUser().dataFolder();
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments while
// the worker runs. The result is the number writeBackupFile returns.
QCoro::Task<qint64> LocalBackup::exportBackup(QString password, bool includeScreenshots, QString dataFolder,
                                              QString outputFile)
{
    // Named: GCC 12 destroys the captures of a lambda in a co_await statement twice.
    auto build = [password, includeScreenshots, dataFolder, outputFile] {
        return buildPayload(password, includeScreenshots, dataFolder, outputFile);
    };
    const qint64 written = co_await onBackupWorker(std::move(build));
    co_return written;
}

// Runs on the worker thread. The order matters: files first, the manifest once their totals are
// known, then zip_close, and only then writeBackupFile on the finished zip.
qint64 LocalBackup::buildPayload(const QString &password, bool includeScreenshots, const QString &dataFolder,
                                 const QString &outputFile, quint32 iterations)
{
    BackupWorkFolder work(dataFolder);
    const QString payload = work.filePath(QStringLiteral("payload.zip"));
    {
        int error = 0;
        // ZIP_EXCL makes an existing payload an error, so entries are never added to an older
        // archive.
        zip_t *archive = zip_open(QFile::encodeName(payload).constData(), ZIP_CREATE | ZIP_EXCL, &error);
        if (!archive)
            throw std::runtime_error((QStringLiteral("cannot create the archive: ") + zipErrorText(error)).toStdString());
        // Any exception before zip_close drops the archive without writing it.
        auto discard = qScopeGuard([archive] { zip_discard(archive); });
        BackupExportRun run(includeScreenshots, work, archive);
        const QDir data(dataFolder);
        if (data.exists()) {
            // Only real subfolders are archived; files lying directly in the data folder and
            // linked folders are not. The order of the folders is left open, as addFolderTree
            // sorts within each one.
            const QFileInfoList children =
                data.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
            for (const QFileInfo &child : children)
                run.addFolderTree(child.absoluteFilePath(), QStringLiteral("data/") + child.fileName(),
                                  {child.fileName()});
        }
        // A missing data folder ends here as well, as does one whose only files were screenshots
        // left out by choice.
        if (run.fileCount == 0)
            throw BackupError(QStringLiteral("没有可备份的本地数据"));
        nlohmann::ordered_json manifest;
        manifest["formatVersion"] = 1;
        manifest["createdAt"] = DateTime::now().toIso8601String().toStdString();
        manifest["includeScreenshots"] = includeScreenshots;
        manifest["fileCount"] = run.fileCount;
        manifest["totalBytes"] = run.totalBytes;
        if (!run.dbModes.empty()) {
            nlohmann::ordered_json modes = nlohmann::ordered_json::object();
            for (const auto &[name, mode] : run.dbModes)
                modes[name.toStdString()] = mode.toStdString();
            manifest["dbModes"] = modes;
        }
        run.addBytes(QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump()));
        // From here zip_close decides: it frees the archive when it succeeds, while a failure
        // leaves it allocated and the branch below discards it.
        discard.dismiss();
        // libzip reads every source here, the snapshots included.
        if (zip_close(archive) != 0) {
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            throw std::runtime_error((QStringLiteral("cannot write the archive: ") + why).toStdString());
        }
    }
    return writeBackupFile(payload, outputFile, password, iterations);
}

// VACUUM INTO writes one consistent copy, committed log content included, even while other
// connections use the database. False is no error for the caller, which then copies the file raw.
bool LocalBackup::snapshotDatabase(const QString &source, const QString &target)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(source);
    // Waits up to 5 seconds for a lock held by another connection before giving up.
    bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA busy_timeout = 5000", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray into = QFile::encodeName(target);
        ok = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_text(statement, 1, into.constData(), int(into.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_DONE;
        // Finalized before the close, since sqlite3_close refuses while a statement is open.
        // Finalizing null does nothing.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ok;
}

// Sizes as they are on disk, before any compression. A missing data folder counts as 0.
qint64 LocalBackup::screenshotOriginalsSize(const QString &dataFolder)
{
    qint64 total = 0;
    const QDir data(dataFolder);
    if (!data.exists())
        return 0;
    for (const QFileInfo &info : regularFilesBelow(dataFolder)) {
        if (isScreenshotOriginalPath(data.relativeFilePath(info.filePath()).split(QLatin1Char('/'))))
            total += info.size();
    }
    return total;
}

// Returns whether the application relaunched. False still means the data was restored, but the
// local database stays suspended and the caller has to end the application.
QCoro::Task<bool> LocalBackup::runRestore(BackupRestorer restorer, PreparedRestore prepared)
{
    // Shared, because apply gets its own copy of the step and this coroutine must still see the
    // flag. It is set only after the step has finished.
    auto suspended = std::make_shared<bool>(false);
    BackupRestorer::Step suspend = [step = restorer.suspend, suspended]() -> QCoro::Task<> {
        co_await step();
        *suspended = true;
    };
    std::exception_ptr failure;
    try {
        co_await restorer.apply(prepared, restorer.dataFolder, suspend);
    } catch (const BackupRollbackError &) {
        // Passed on without resuming: the original data isn't back in place, so reopening the
        // database could start a new one there.
        throw;
    } catch (...) {
        // Kept for later because co_await isn't allowed inside a catch block.
        failure = std::current_exception();
    }
    if (failure) {
        // A failure during staging comes before the suspension; the database is still open then
        // and needs no resuming.
        if (*suspended) {
            std::exception_ptr resumeFailure;
            try {
                co_await restorer.resume();
            } catch (...) {
                resumeFailure = std::current_exception();
            }
            // Only logged, so the caller receives the failure that stopped the restore and not
            // this later one.
            if (resumeFailure)
                Logger::error(QStringLiteral("恢复失败后重新放开本地库失败"), kBackupTag, describeException(resumeFailure));
        }
        Logger::warning(QStringLiteral("备份恢复未完成，现场已放回: ") + describeException(failure), kBackupTag);
        std::rethrow_exception(failure);
    }
    const bool relaunched = co_await restorer.relaunch();
    co_return relaunched;
}

// The order counts: new work is held off first, a running sync is waited out, the holders of the
// databases are dropped, and the databases close last.
QCoro::Task<> suspendLocalDatabase()
{
    setSyncRestoreInProgress(true);
    // Sync, index and import jobs find their scope stale before the next write.
    TenantScope::noteTenantSwitch();
    // Checked again after every signal, as another run may be under way by then.
    while (isSyncRunning())
        co_await qCoro(&SyncRunNotifier::instance(), &SyncRunNotifier::runEnded);
    dropSharedVectorStore();
    RepositoryRegistry::resetAll();
    co_await LocalDatabase::closeAll();
}

// Undoes suspendLocalDatabase after a failed restore. Nothing is awaited, but co_return makes it a
// coroutine, which the type of the restorer's steps requires.
QCoro::Task<> resumeLocalDatabase()
{
    setSyncRestoreInProgress(false);
    // The slots still hold the closed databases; the trigger watched one of them.
    RepositoryRegistry::resetAll();
    SyncAutoTrigger::instance().reset(nullptr);
    SyncAutoTrigger::instance().start();
    co_return;
}

QCoro::Task<PreparedRestore> prepareRestoreOnWorker(QString backupFile, QString password, QString dataFolder)
{
    auto check = [backupFile, password, dataFolder] { return prepareRestore(backupFile, password, dataFolder); };
    PreparedRestore prepared = co_await onBackupWorker(std::move(check));
    co_return prepared;
}

// Unpacks the archive into a new folder and returns its path, with the databases checked and
// everything on disk. On failure the folder is removed, and the deciphered archive is removed
// either way. The guards run in reverse order: wait for the check, drop the archive, then remove
// the folder.
QString stageRestore(const PreparedRestore &prepared, const QString &dataFolder)
{
    // Beside the data folder, hence normally on the same file system, where the later swap is a
    // mere rename. For /d/corvana_local at millisecond 1700000000000 the folder is
    // /d/corvana_local.restoring-1700000000000.
    const QString parent = QFileInfo(dataFolder).absolutePath();
    QDir().mkpath(parent);
    const QString staging = parent + QLatin1Char('/') + kRestoreStagingPrefix + millisecondsNow();
    // Open to the owner only, from the moment it exists. An existing folder of that name is an
    // error.
    if (!QDir().mkdir(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw std::runtime_error((QStringLiteral("cannot create ") + staging).toStdString());
    auto removeStaging = qScopeGuard([staging] { QDir(staging).removeRecursively(); });
    // The deciphered archive is spent once staging ends either way. Removed
    // before the sync, its dirty pages are dropped instead of written to the
    // disk, and the clear copy of every record lives no longer than needed.
    zip_t *archive = nullptr;
    const auto dropArchive = [&archive, &prepared] {
        if (archive)
            zip_discard(archive);
        archive = nullptr;
        QFile::remove(prepared.archivePath);
    };
    auto dropArchiveOnFailure = qScopeGuard(dropArchive);
    int error = 0;
    archive = zip_open(QFile::encodeName(prepared.archivePath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error((QStringLiteral("the backup's archive does not open: ") + zipErrorText(error)).toStdString());
    // A database and its companions (-wal, -journal) are written first: their
    // integrity check then runs beside the rest of the extraction, which
    // mostly waits on the disk, instead of after it.
    const auto databasePart = [](const BackupEntry &entry) {
        const QString &name = entry.segments.constLast();
        return name.endsWith(QLatin1String(".db")) || name.contains(QLatin1String(".db-"));
    };
    QList<const BackupEntry *> ordered;
    for (const BackupEntry &entry : prepared.entries)
        if (databasePart(entry))
            ordered.append(&entry);
    // How many entries at the front of the list belong to databases: with 3 of them the check
    // starts once index 2 is written.
    const qsizetype databaseParts = ordered.size();
    for (const BackupEntry &entry : prepared.entries)
        if (!databasePart(entry))
            ordered.append(&entry);
    QStringList databases;
    QFuture<bool> checked;
    // The check reads from the staging folder: it ends before that is removed.
    const auto awaitCheck = qScopeGuard([&checked] { checked.waitForFinished(); });
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const BackupEntry &entry = *ordered[i];
        const QString target = staging + QLatin1Char('/') + entry.segments.join(QLatin1Char('/'));
        writeStagedEntry(archive, entry, target);
        if (target.endsWith(QLatin1String(".db")))
            databases.append(target);
        // By now each database has its companions beside it, which the check needs for recovery.
        // Without database entries the count is 0 and never matches; with companions alone the
        // list is empty and no check starts.
        if (i + 1 == databaseParts && !databases.isEmpty()) {
            checked = QtConcurrent::run([databases] {
                return std::all_of(databases.cbegin(), databases.cend(),
                                   [](const QString &db) { return passesQuickCheck(db); });
            });
        }
    }
    dropArchiveOnFailure.dismiss();
    dropArchive();
    // The future is valid only if a check was started. result() waits for it, and a single failed
    // database rejects the whole backup.
    if (checked.isValid() && !checked.result())
        throw BackupError(QStringLiteral("备份中的数据库已损坏，当前数据未受影响"));
    // After the check: opening the staged database may have written to it.
    syncStaging(staging);
    removeStaging.dismiss();
    return staging;
}

// Staging, the slow part that can fail on a bad backup, runs while the database is still open. It
// is suspended just for the renames.
QCoro::Task<> applyRestore(PreparedRestore prepared, QString dataFolder, BackupRestorer::Step suspend)
{
    auto stage = [prepared, dataFolder] { return stageRestore(prepared, dataFolder); };
    const QString staging = co_await onBackupWorker(std::move(stage));
    // stageRestore has released its own guard by returning, so the folder is this function's to
    // remove if the suspension or a rename fails.
    auto removeStaging = qScopeGuard([staging] { QDir(staging).removeRecursively(); });
    co_await suspend();
    std::optional<QString> setAside;
    if (QFileInfo::exists(dataFolder)) {
        // The previous data is moved, not deleted, and nothing here removes it after a successful
        // restore.
        const QString aside = QFileInfo(dataFolder).absolutePath() + QStringLiteral("/corvana_local.pre-restore-")
            + millisecondsNow();
        // If this fails nothing has moved yet, so an ordinary error is enough and runRestore can
        // reopen the database.
        if (!renameForRestore(dataFolder, aside))
            throw std::runtime_error((QStringLiteral("cannot rename ") + dataFolder + QStringLiteral(" to ") + aside).toStdString());
        setAside = aside;
    }
    if (!renameForRestore(staging, dataFolder)) {
        const QString cause = QStringLiteral("cannot rename ") + staging + QStringLiteral(" to ") + dataFolder;
        // Throws BackupRollbackError itself if the old data can't be put back. When it returns,
        // the old state stands and the rename's own cause is reported. An empty path means there
        // was no data folder before.
        rollbackRestore(cause, dataFolder, setAside.value_or(QString()));
        throw std::runtime_error(cause.toStdString());
    }
    removeStaging.dismiss();
    Logger::info(QStringLiteral("备份已恢复，原数据保留在 ") + setAside.value_or(QStringLiteral("（无）")), kBackupTag);
}

// Deletes work and staging folders of interrupted runs. It must not run during a restore, whose
// live staging folder matches the prefix too.
QCoro::Task<> removeBackupLeftovers(QString dataFolder)
{
    const QDir parent = QFileInfo(dataFolder).absoluteDir();
    QStringList leftovers;
    const QStringList prefixes{BackupWorkFolder::namePrefix, kRestoreStagingPrefix};
    for (const QString &prefix : prefixes) {
        const QStringList names = parent.entryList({prefix + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            leftovers.append(parent.filePath(name));
    }
    if (leftovers.isEmpty())
        co_return;
    auto removing = QtConcurrent::run([leftovers] {
        QStringList failed;
        for (const QString &folder : leftovers)
            if (!QDir(folder).removeRecursively())
                failed.append(folder);
        return failed;
    });
    const QStringList failed = co_await removing;
    // A folder that couldn't be removed is only logged; the next call lists the folders afresh and
    // tries it again.
    for (const QString &folder : std::as_const(leftovers)) {
        if (failed.contains(folder))
            Logger::warning(QStringLiteral("上次中断的备份或恢复留下的临时目录未能删除: ") + folder, kBackupTag);
        else
            Logger::info(QStringLiteral("已删除上次中断的备份或恢复留下的临时目录: ") + folder, kBackupTag);
    }
}

// Returns normally once the old state is back, else throws with instructions for the user. Each
// step runs only if the one before it succeeded, so the first failure is the one reported.
void rollbackRestore(const QString &cause, const QString &dataFolder, const QString &setAside)
{
    QString failure;
    // The path has to be free before the old folder can be renamed back to it.
    if (QFileInfo::exists(dataFolder) && !QDir(dataFolder).removeRecursively())
        failure = QStringLiteral("cannot remove ") + dataFolder;
    if (failure.isEmpty() && !setAside.isEmpty() && QFileInfo::exists(setAside)
        && !renameForRestore(setAside, dataFolder))
        failure = QStringLiteral("cannot rename ") + setAside + QStringLiteral(" to ") + dataFolder;
    if (failure.isEmpty())
        return;
    // With nothing set aside only the removal can have failed, so the user is told to delete the
    // folder. Otherwise the message says where the original data lies and how to put it back.
    if (setAside.isEmpty())
        throw BackupRollbackError(QStringLiteral("恢复失败，且数据目录 ") + dataFolder
                                  + QStringLiteral(" 未能清理，请手动删除它后重启应用。（原因：") + cause
                                  + QStringLiteral("；清理失败：") + failure + QStringLiteral("）"));
    throw BackupRollbackError(QStringLiteral("恢复失败，且原数据未能自动放回。原数据完整保留在 ") + setAside
                              + QStringLiteral("，请手动把它改名为 corvana_local 后重启应用。（原因：") + cause
                              + QStringLiteral("；放回失败：") + failure + QStringLiteral("）"));
}

// Starts a second instance, then ends this one. If the start fails or throws, the result is false
// and this process goes on running.
QCoro::Task<bool> relaunchApp()
{
    try {
        co_await Logger::flush();
        const QString program = QCoreApplication::applicationFilePath();
        // Hands the new instance this process's id: for 4321 the argument is
        // "--after-exit-of=4321".
        const QStringList arguments{QStringLiteral("--after-exit-of=")
                                    + QString::number(QCoreApplication::applicationPid())};
        const AppLauncher &launcher = appLauncherSlot();
        const bool started = launcher ? launcher(program, arguments) : QProcess::startDetached(program, arguments);
        if (!started) {
            Logger::error(QStringLiteral("恢复后自动重启失败: ") + program, kBackupTag);
            co_return false;
        }
    } catch (...) {
        Logger::error(QStringLiteral("恢复后自动重启异常"), kBackupTag, describeException(std::current_exception()));
        co_return false;
    }
    // Reached only after a successful start, so the user isn't left without a running application.
    endApplication(0);
    co_return true;
}

// QCoreApplication::exit only tells the event loop to stop and then returns, so callers still run
// on, as relaunchApp does to report true. The log is flushed first; a replacement ender skips
// both.
void endApplication(int code)
{
    if (const AppEnder &ender = appEnderSlot()) {
        ender(code);
        return;
    }
    Logger::flushNow();
    QCoreApplication::exit(code);
}

// Passing an empty function brings back the real rename; the two setters below work the same way
// for their defaults.
void setRestoreRenamer(RestoreRenamer renamer)
{
    restoreRenamerSlot() = std::move(renamer);
}

void setAppLauncher(AppLauncher launcher)
{
    appLauncherSlot() = std::move(launcher);
}

void setAppEnder(AppEnder ender)
{
    appEnderSlot() = std::move(ender);
}

} // namespace corvana
