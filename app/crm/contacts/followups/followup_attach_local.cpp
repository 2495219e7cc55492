/*
 * Keeps the attachments of local follow-ups as files in one folder per follow-up, with a single
 * index.json that maps each follow-up id to an array of entries. Index changes are closures run
 * one after another on a single-thread pool, working on a cached copy that is written back whole.
 * Reads are served on the caller's thread when the index is cached and nothing is queued, and
 * otherwise join the queue. Errors and warnings travel back as text and surface in the awaiting
 * coroutine. A saved file is copied before its entry is added, and a removed one is deleted after
 * its entry is gone.
 */
#include "app/crm/contacts/followups/followup_attach_local.h"

#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace corvana {

namespace {

const QString logTag = QStringLiteral("FollowupAttachLocal");

// Raised on the queue's thread, carried back as text and raised again on the caller's.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a task brings back from the queue's thread: `value` when the work returned, `error` when it
// threw a standard exception. Warnings gathered before a throw are kept as well.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::optional<QString> error;
    QStringList warnings;
};

// One thread is the serial queue: each task starts when the one before it has
// finished, successfully or not. The decoded indexes are touched only there.
QThreadPool &queue()
{
    // The pool is never deleted, so no destructor runs for it at program exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // One thread gives the order of changes. With more, cacheLock would still keep tasks apart
        // but no longer in the order they were asked for.
        p->setMaxThreadCount(1);
        // A negative timeout keeps the idle thread alive instead of ending it between tasks.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

using Attachments = std::vector<FollowupAttachment>;

// An index as read, and the arrays reads have decoded from it: a change of a
// key drops its decoded copy.
struct CachedIndex
{
    Json index = Json::object();
    // Keyed by follow-up id and filled by readMany alone, with lists in which every entry had a
    // readable date.
    QHash<QString, Attachments> decoded;
};

// Keyed by the path of the index file, so the indexes of several tenants can be cached side by
// side. Hold cacheLock for any access.
QHash<QString, CachedIndex> &indexCache()
{
    static QHash<QString, CachedIndex> cache;
    return cache;
}

// Held by the queue's work, and by a read that the caller's thread serves
// itself while nothing is queued.
std::mutex &cacheLock()
{
    static std::mutex lock;
    return lock;
}

// Work handed to the queue and not finished yet.
std::atomic<int> &queuedWork()
{
    // Atomic because readManyNow looks at it before it holds the lock.
    static std::atomic<int> count{0};
    return count;
}

// The work returns its result or throws; what deserves a log without failing the task goes into
// `warnings`.
template<typename T>
using SerialWork = std::function<T(QStringList &warnings)>;

// Plain functions build the lambdas: GCC miscompiles captures of coroutine
// parameters made inside a coroutine body.
template<typename T>
QFuture<Outcome<T>> startSerial(SerialWork<T> work)
{
    // Counted before the task is handed over, so a read asked for right after a change already
    // sees the queue as busy and cannot answer from the state before that change.
    ++queuedWork();
    return QtConcurrent::run(&queue(), [work = std::move(work)] {
        Outcome<T> out;
        std::lock_guard lock(cacheLock());
        try {
            out.value = work(out.warnings);
        } catch (const std::exception &e) {
            out.error = QString::fromUtf8(e.what());
        }
        // Still under the lock: whoever takes the lock next and reads zero also sees the finished
        // change.
        --queuedWork();
        return out;
    });
}

// QCoro tasks start at once, so the work is queued when this is called, not when the result is
// awaited. Warnings are logged before an error is raised again, and without an error the value is
// known to be set.
template<typename T>
QCoro::Task<T> runSerial(SerialWork<T> work)
{
    QFuture<Outcome<T>> future = startSerial(std::move(work));
    Outcome<T> out = co_await future;
    for (const auto &warning : std::as_const(out.warnings))
        Logger::warning(warning, logTag);
    if (out.error)
        throw StoreError(out.error->toStdString());
    co_return std::move(*out.value);
}

// Runs on the queue: the cached index, read once. An I/O failure throws and
// caches nothing; a file that does not decode is set aside.
CachedIndex &loadIndex(const QString &path, QStringList &warnings)
{
    // Both throws below happen before the cache gains an entry, so after an I/O failure the next
    // task tries the file again. A file that does not exist counts as an empty index and is cached
    // as such.
    auto &cache = indexCache();
    auto found = cache.find(path);
    if (found != cache.end())
        return *found;
    Json index = Json::object();
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw StoreError((QStringLiteral("本地附件清单读取失败: ") + file.errorString()).toStdString());
        const QByteArray bytes = file.readAll();
        // readAll does not report failure by itself. Without this check, a read cut short would
        // look like a damaged file and be renamed away.
        if (file.error() != QFileDevice::NoError)
            throw StoreError((QStringLiteral("本地附件清单读取失败: ") + file.errorString()).toStdString());
        file.close();
        auto parsed = json::parse(bytes);
        if (!parsed) {
            warnings.append(QStringLiteral("本地附件清单损坏（已留档，按空处理）: JSON decode failed"));
            // The time in milliseconds keeps earlier damaged copies apart, and the next write
            // creates a new index.json.
            QFile::rename(path, path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        } else if (parsed->is_object()) {
            // Taken as it is, members that are no array dropped: key by key
            // inserts into the ordered map would cost a search each.
            index = std::move(*parsed);
            for (auto it = index.begin(); it != index.end();)
                it = it->is_array() ? std::next(it) : index.erase(it);
        }
    }
    // Moved in: QHash::insert would copy the whole index.
    CachedIndex &cached = cache[path];
    // The returned reference lasts only until the cache gains another path or is cleared, so use
    // it within the same hold of the lock.
    cached.index = std::move(index);
    return cached;
}

// QSaveFile writes to a temporary file and replaces the index on commit, so a failed write leaves
// the previous index in place. A folder that could not be created shows up as a failure to open.
void writeIndex(const QString &path, const Json &index)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json::dumpBytes(index)) < 0 || !file.commit())
        throw StoreError((QStringLiteral("本地附件清单写入失败: ") + file.errorString()).toStdString());
}

// The entries, newest first. `dated` ends false when one had no readable
// date and took the current time: that list is not kept.
Attachments readIndexEntries(const Json &entries, bool &dated)
{
    Attachments out;
    out.reserve(entries.size());
    dated = true;
    for (const auto &e : entries) {
        // Only "id" and "download_url" are indispensable; an entry without either as text is
        // skipped and the rest of the list is still read.
        if (!e.is_object() || !e.contains("id") || !e["id"].is_string() || !e.contains("download_url")
            || !e["download_url"].is_string())
            continue;
        FollowupAttachment a;
        a.id = json::toQString(e["id"].get<std::string>());
        a.downloadUrl = json::toQString(e["download_url"].get<std::string>());
        const auto created = e.contains("created_at") && e["created_at"].is_string()
                                 ? tryParseDateTime(json::toQString(e["created_at"].get<std::string>()))
                                 : std::nullopt;
        if (!created)
            dated = false;
        a.createdAt = created.value_or(DateTime::now());
        // The names fall back in a chain. An entry with only an id and the path "/d/a.png" gets
        // that path as both filename and original name, and the type "document".
        a.filename = json::stringAt(e, "filename").value_or(a.downloadUrl);
        a.originalFilename = json::stringAt(e, "original_filename").value_or(a.filename);
        a.fileType = json::stringAt(e, "file_type").value_or(QStringLiteral("document"));
        if (e.contains("file_size") && !e["file_size"].is_null()) {
            // A size of the wrong type fails the whole read, unlike a missing or null one, which
            // stays 0. A fraction is cut off, so 12.7 becomes 12.
            if (!e["file_size"].is_number())
                throw StoreError("本地附件清单条目 file_size 不是数字");
            a.fileSize = qint64(e["file_size"].get<double>());
        }
        a.thumbnailUrl = json::stringAt(e, "thumbnail_url");
        out.push_back(std::move(a));
    }
    // Entries with equal dates keep their order in the index: entries A, B, C dated 1, 3, 3 come
    // out as B, C, A.
    std::stable_sort(out.begin(), out.end(),
                     [](const FollowupAttachment &l, const FollowupAttachment &r) { return r.createdAt < l.createdAt; });
    return out;
}

// Refuses ids that would not name a folder directly below the root. An empty id would mean the
// root itself and ".." its parent, and dropWork deletes folders recursively.
bool isRefusedFolderName(const QString &id)
{
    return id.isEmpty() || id == u"." || id == u".." || id.contains(u'/') || id.contains(u'\\');
}

// Extension from the last "." of the base name, none when that dot starts it.
QString lowerExtension(const QString &baseName)
{
    // "Photo.JPG" gives ".jpg" and "a.tar.gz" gives ".gz"; ".env" has its dot at 0 and "readme"
    // has none (-1), so both give an empty text.
    const qsizetype dot = baseName.lastIndexOf(u'.');
    return dot > 0 ? baseName.mid(dot).toLower() : QString();
}

// Runs on Qt's global pool, not on the serial queue, so a large file does not hold up index work.
// QFile::copy does not overwrite and answers false when the target exists.
QFuture<bool> startCopy(const QString &from, const QString &to)
{
    return QtConcurrent::run([from, to] { return QFile::copy(from, to); });
}

using AttachmentMap = std::map<QString, std::vector<FollowupAttachment>>;

// The decoded arrays of the ids the index has, decoding those not kept yet.
AttachmentMap readMany(CachedIndex &cached, const QStringList &ids)
{
    // An id without an array in the index is missing from the result instead of mapped to an empty
    // list, so callers must handle its absence.
    AttachmentMap out;
    for (const auto &id : ids) {
        const auto known = cached.decoded.constFind(id);
        if (known != cached.decoded.constEnd()) {
            out.emplace(id, *known);
            continue;
        }
        const auto found = cached.index.find(json::toStd(id));
        if (found == cached.index.end() || !found->is_array())
            continue;
        bool dated = true;
        Attachments entries = readIndexEntries(*found, dated);
        if (dated)
            cached.decoded.insert(id, entries);
        out.emplace(id, std::move(entries));
    }
    return out;
}

SerialWork<AttachmentMap> manyWork(QString path, QStringList ids)
{
    return [path = std::move(path), ids = std::move(ids)](QStringList &warnings) {
        return readMany(loadIndex(path, warnings), ids);
    };
}

// A read of an index already decoded, on the caller's thread: only while
// nothing waits on the queue, so it sees every change asked for before it.
std::optional<AttachmentMap> readManyNow(const QString &path, const QStringList &ids)
{
    // Never waits for the queue: busy, the read goes there.
    if (queuedWork() > 0)
        return std::nullopt;
    // Only tries the lock, so the caller's thread does not block behind running work.
    std::unique_lock lock(cacheLock(), std::try_to_lock);
    // The second look at the counter catches work queued between the first look and taking the
    // lock.
    if (!lock.owns_lock() || queuedWork() > 0)
        return std::nullopt;
    auto found = indexCache().find(path);
    // An index not loaded yet is left to the queue, which keeps file access off the caller's
    // thread.
    if (found == indexCache().end())
        return std::nullopt;
    return readMany(*found, ids);
}

SerialWork<bool> appendWork(QString path, std::string key, Json entry)
{
    return [path = std::move(path), key = std::move(key), entry = std::move(entry)](QStringList &warnings) {
        CachedIndex &cached = loadIndex(path, warnings);
        Json &index = cached.index;
        // Dropped along with the change, or readMany would go on serving the list without the new
        // entry.
        cached.decoded.remove(json::toQString(key));
        // The first attachment of a follow-up creates its array.
        if (!index.contains(key) || !index[key].is_array())
            index[key] = Json::array();
        index[key].push_back(entry);
        writeIndex(path, index);
        return true;
    };
}

// Answers false, without writing, when the follow-up or the attachment is not in the index.
SerialWork<bool> removeWork(QString path, std::string key, std::string wanted)
{
    return [path = std::move(path), key = std::move(key), wanted = std::move(wanted)](QStringList &warnings) {
        CachedIndex &cached = loadIndex(path, warnings);
        Json &index = cached.index;
        if (!index.contains(key) || !index[key].is_array())
            return false;
        cached.decoded.remove(json::toQString(key));
        Json &entries = index[key];
        for (size_t i = 0; i < entries.size(); ++i) {
            const Json &entry = entries[i];
            if (!entry.is_object() || !entry.contains("id") || entry["id"] != wanted)
                continue;
            const QString file = json::stringAt(entry, "download_url").value_or(QString());
            // Copied because `entry` refers into the array and dangles after the erase; the file
            // path was read out beforehand for the same reason. The copy is what the handler below
            // puts back at its old position.
            Json removed = entry;
            entries.erase(entries.begin() + std::ptrdiff_t(i));
            try {
                writeIndex(path, index);
            } catch (...) {
                // The file on disk still lists it; so must the cache.
                entries.insert(entries.begin() + std::ptrdiff_t(i), std::move(removed));
                throw;
            }
            // Reached only after the index was written, so a failed write leaves both the entry
            // and its file. A file that cannot be deleted is just a warning, because the entry is
            // already gone.
            if (!file.isEmpty() && QFile::exists(file) && !QFile::remove(file))
                warnings.append(QStringLiteral("本地附件文件删除失败（清单已清理）: ") + file);
            return true;
        }
        return false;
    };
}

// Follow-ups whose last attachment was removed still have a key with an empty array, so they are
// listed too and their folder can be cleaned up.
SerialWork<QStringList> snapshotWork(QString path)
{
    return [path = std::move(path)](QStringList &warnings) {
        QStringList keys;
        const Json &index = loadIndex(path, warnings).index;
        for (auto it = index.begin(); it != index.end(); ++it)
            keys.append(json::toQString(it.key()));
        return keys;
    };
}

SerialWork<int> dropWork(QString path, QString root, QStringList orphans)
{
    return [path = std::move(path), root = std::move(root), orphans = std::move(orphans)](QStringList &warnings) {
        CachedIndex &cached = loadIndex(path, warnings);
        Json &index = cached.index;
        int count = 0;
        for (const auto &key : orphans) {
            // Zero means the key vanished after the snapshot was taken; it is neither counted nor
            // is its folder touched.
            if (index.erase(json::toStd(key)) == 0)
                continue;
            cached.decoded.remove(key);
            ++count;
            // Such a key loses its index entry and is counted, but no folder is deleted for it.
            if (isRefusedFolderName(key))
                continue;
            QDir folder(root + QLatin1Char('/') + key);
            if (folder.exists() && !folder.removeRecursively())
                warnings.append(QStringLiteral("本地附件目录删除失败（清单已清理）: ") + folder.path());
        }
        // One write covers all dropped keys, and none happens when nothing was dropped.
        if (count > 0)
            writeIndex(path, index);
        return count;
    };
}

// Runs inside a database session and returns those of the given ids that still have a follow-up
// row.
std::function<QStringList(LocalDbSession &)> existingJob(QStringList ids)
{
    return [ids = std::move(ids)](LocalDbSession &s) {
        QStringList found;
        LocalQuery q = LocalQuery::of<LocalFollowupsTable>();
        q.setFilter(byIds(LocalFollowupsTable::id.index, ids));
        for (const auto &row : s.selectRows<LocalFollowupsTable>(q))
            found.append(row.get(LocalFollowupsTable::id));
        return found;
    };
}

} // namespace

// Derives from a standard exception, so saveFile catches it with the others and answers none.
InvalidFolderNameError::InvalidFolderNameError(const QString &value)
    : std::invalid_argument((QStringLiteral("Invalid argument (followupId): 不能作为目录名: ") + value).toStdString())
{
}

// The root is computed from m_db, since `db` has been moved from by then; m_db must therefore stay
// declared before m_root. A null database is not allowed here.
FollowupAttachLocal::FollowupAttachLocal(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
    , m_root(followupAttachmentsDir(m_db->tenantKey()))
{
}

QString FollowupAttachLocal::followupAttachmentsDir(const QString &tenantKey)
{
    return QFileInfo(LocalDatabase::filePathFor(tenantKey)).absolutePath() + QStringLiteral("/followup_attachments");
}

// With root "/d" and id "42" this gives "/d/42"; an id that isRefusedFolderName rejects throws.
QString FollowupAttachLocal::followupAttachmentFolder(const QString &root, const QString &followupId)
{
    if (isRefusedFolderName(followupId))
        throw InvalidFolderNameError(followupId);
    return root + QLatin1Char('/') + followupId;
}

QString FollowupAttachLocal::indexPath() const
{
    return m_root + QStringLiteral("/index.json");
}

// Blocks until the cache has been cleared under the lock, so no task loses an index it is working
// on; the next read loads the file again. Do not call it from queue work, which already holds that
// lock.
void FollowupAttachLocal::dropCache()
{
    QFuture<void> done = QtConcurrent::run(&queue(), [] {
        std::lock_guard lock(cacheLock());
        indexCache().clear();
    });
    done.waitForFinished();
}

// Goes through attachmentsOfMany with one id and turns an absent id into an empty vector.
QCoro::Task<std::vector<FollowupAttachment>> FollowupAttachLocal::attachmentsOf(QString followupId)
{
    auto many = attachmentsOfMany({followupId});
    auto found = co_await many;
    auto it = found.find(followupId);
    co_return it == found.end() ? std::vector<FollowupAttachment>{} : std::move(it->second);
}

QCoro::Task<std::map<QString, std::vector<FollowupAttachment>>> FollowupAttachLocal::attachmentsOfMany(QStringList ids)
{
    if (ids.isEmpty())
        co_return AttachmentMap{};
    // When the index is cached and the queue idle, the answer is ready without waiting for another
    // thread.
    std::optional<AttachmentMap> now = readManyNow(indexPath(), ids);
    if (now)
        co_return std::move(*now);
    auto task = runSerial(manyWork(indexPath(), ids));
    co_return co_await task;
}

// A standard exception from any step is logged and becomes none, so the caller needs no handler of
// its own.
QCoro::Task<std::optional<FollowupAttachment>> FollowupAttachLocal::saveFile(QString followupId, QString filePath)
{
    std::optional<FollowupAttachment> saved;
    try {
        const QFileInfo source(filePath);
        const QString baseName = source.fileName();
        const QString extension = lowerExtension(baseName);
        // Milliseconds, an underscore, eight characters of a new id and the extension, such as
        // "1000_ab12cd34.png". Two sources of the same name thus get different files, and the
        // original name survives only in the entry.
        const QString stored = QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_')
                               + newId().left(8) + extension;
        const QString folder = followupAttachmentFolder(m_root, followupId);
        if (!QDir().mkpath(folder))
            throw StoreError((QStringLiteral("无法创建附件目录: ") + folder).toStdString());
        const QString target = folder + QLatin1Char('/') + stored;
        QFuture<bool> copy = startCopy(filePath, target);
        if (!co_await copy)
            throw StoreError((QStringLiteral("附件复制失败: ") + filePath).toStdString());
        FollowupAttachment a;
        a.id = newId();
        a.filename = stored;
        a.originalFilename = baseName;
        a.fileType = attachmentKindOfExtension(extension);
        a.fileSize = source.size();
        // An image serves as its own thumbnail: both addresses are the same stored file.
        if (a.fileType == u"image")
            a.thumbnailUrl = target;
        a.downloadUrl = target;
        a.createdAt = DateTime::nowUtc();
        Json entry = followupAttachmentToJson(a);
        // followupAttachmentToJson leaves the date out. Without it, readIndexEntries would use the
        // current time on each read and the list would not be kept decoded.
        entry["created_at"] = json::toStd(a.createdAt.toUtc().toIso8601String());
        // Queued only once the copy has succeeded, so a file that failed to copy is not listed.
        auto task = runSerial(appendWork(indexPath(), json::toStd(followupId), std::move(entry)));
        co_await task;
        saved = std::move(a);
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("本地附件保存失败"), logTag, QString::fromUtf8(e.what()));
    }
    co_return saved;
}

// Catches nothing, so an index that cannot be read or written raises StoreError at the caller. The
// id needs no folder check, as it is only a key here and the file's path comes from the entry.
QCoro::Task<bool> FollowupAttachLocal::removeAttachment(QString followupId, QString attachmentId)
{
    auto task = runSerial(removeWork(indexPath(), json::toStd(followupId), json::toStd(attachmentId)));
    co_return co_await task;
}

// Takes the keys of the index, asks the database which still exist and drops the rest: keys a, b,
// c with rows for a and c leave b, and the answer is 1. The count is of follow-ups, not files.
// Only keys from the snapshot can be dropped, so a follow-up first indexed later is left alone.
QCoro::Task<int> FollowupAttachLocal::cleanupOrphans()
{
    int removed = 0;
    try {
        auto keysTask = runSerial(snapshotWork(indexPath()));
        const QStringList keys = co_await keysTask;
        if (keys.isEmpty())
            co_return 0;
        auto existingTask = m_db->readValue<QStringList>(existingJob(keys));
        const QStringList existing = co_await existingTask;
        QStringList orphans;
        for (const auto &key : keys)
            if (!existing.contains(key))
                orphans.append(key);
        if (orphans.isEmpty())
            co_return 0;
        auto dropTask = runSerial(dropWork(indexPath(), m_root, orphans));
        removed = co_await dropTask;
    } catch (const std::exception &e) {
        Logger::debug(QStringLiteral("本地附件孤儿清理未执行（不影响删除结果）: ") + QString::fromUtf8(e.what()), logTag);
        // A failure is reported as nothing removed, so cleaning up does not make the caller's own
        // work fail.
        removed = 0;
    }
    co_return removed;
}

} // namespace corvana
