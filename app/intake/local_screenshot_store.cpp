/*
 * Keeps screenshots as files plus database rows, with the MD5 of the content as their identity.
 * storeOriginal reads and hashes the source off the calling thread, answers with an existing row
 * of the same hash, and otherwise writes the copy and thumbnail before it inserts a row.
 * linkCloudScreenshot later gives that row the backend's id, or adds a second row over the same
 * files if it already has one. Failures in the background file work travel as text in result
 * structs, and the coroutine throws them again. ensureCurrent runs after the waits and before rows
 * are changed, because the space can change meanwhile.
 */
#include "app/intake/local_screenshot_store.h"

#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/local_screenshot_rows.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace corvana {

namespace {

using ScreenshotsCols = LocalScreenshotsTable;
const QString tag = QStringLiteral("LocalFirst");

// Throws if the file cannot be opened, naming the file without its folder. An empty file is no
// failure: it gives empty bytes, which hash like any others.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + QFileInfo(path).fileName().toStdString() + ": "
                                 + file.errorString().toStdString());
    return file.readAll();
}

// Gives 32 lowercase hex characters, used for file names, the hash column and the start of local
// ids.
QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Whole or nothing: a copy cut short by a full disk must never be found by
// the next store of the same content. Owner-only from its first byte.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!savePrivateFile(path, bytes, &error))
        throw std::runtime_error("cannot write " + QFileInfo(path).fileName().toStdString() + ": "
                                 + error.toStdString());
}

// Files an older version left readable by everyone: narrowed once per folder
// and process, not at every capture.
void narrowStoredFiles(const QString &folder)
{
    static QSet<QString> narrowed;
    if (narrowed.contains(folder))
        return;
    narrowed.insert(folder);
    // Hidden files are included. Links are left out, so that only files stored in the folder
    // itself are touched.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &file : files)
        restrictToOwner(file.filePath());
}

// Several rows can share a hash once linkCloudScreenshot has added one. The oldest wins and the
// row id breaks ties, so repeated lookups agree on the row.
LocalQuery byHashQuery(const QString &hash)
{
    LocalQuery q = LocalQuery::of<ScreenshotsCols>();
    q.where(ScreenshotsCols::hash, CompareOp::equal, hash);
    q.orderBy(ScreenshotsCols::createdAt).orderByRowid();
    q.limit(1, 0);
    return q;
}

// Result of the hashing step. When error is filled, the other two fields must not be used.
struct Hashed
{
    QString hash;
    // Read once: the copy and the thumbnail take these bytes too.
    QByteArray bytes;
    QString error;
};

// Result of the file step. A filled error means no row may be made from it, while a missing
// thumbnail alone is acceptable.
struct Copied
{
    QString localPath;
    std::optional<QString> thumbnail;
    qint64 size = 0;
    QString error;
};

// Turns the exception into text, empty on success, so copyAndThumb can finish the thumbnail and
// clean up before the failure is reported.
QString writeOrError(const QString &path, const QByteArray &bytes)
{
    try {
        writeWhole(path, bytes);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

Copied copyAndThumb(const QByteArray &bytes, const QString &source, const QString &hash, const QString &dir,
                    const QString &thumbs)
{
    Copied out;
    // The source name gives only the suffix, the hash gives the rest: "Shot.PNG" with hash ab12
    // becomes "ab12.png", and a source without a suffix becomes "ab12" with no trailing dot.
    const QString suffix = QFileInfo(source).suffix().toLower();
    out.localPath = dir + QLatin1Char('/') + hash + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // The copy mostly waits for the disk (its commit syncs), the thumbnail's
    // decode keeps a core busy: side by side, the store costs about the longer one.
    const QString path = out.localPath;
    auto writing = QtConcurrent::run([path, bytes] { return writeOrError(path, bytes); });
    // Runs on this thread while the copy is written on another. A thumbnail that fails comes back
    // as none and does not stop the store.
    out.thumbnail = LocalScreenshotStore::makeThumbnail(hash, bytes, thumbs);
    // Blocks until the copy is finished, so neither half is still writing when the cleanup below
    // starts.
    out.error = writing.result();
    if (!out.error.isEmpty()) {
        // No copy, no row: a thumbnail alone would belong to nothing.
        if (out.thumbnail)
            QFile::remove(*out.thumbnail);
        out.thumbnail.reset();
        return out;
    }
    out.size = bytes.size();
    return out;
}

} // namespace

LocalScreenshotStore::LocalScreenshotStore(std::shared_ptr<LocalDatabase> db, std::function<bool()> isCurrent)
    : m_db(std::move(db))
    , m_isCurrent(std::move(isCurrent))
{
    narrowStoredFiles(screenshotsDir());
    narrowStoredFiles(thumbsDir());
}

// Throws when the owner reports that the space is no longer current. Without a callback the check
// passes.
void LocalScreenshotStore::ensureCurrent() const
{
    if (m_isCurrent && !m_isCurrent())
        throw StaleTenantError("the space changed while the screenshot was stored");
}

QString LocalScreenshotStore::screenshotsDir() const
{
    return screenshotsDirFor(m_db->tenantKey());
}

QString LocalScreenshotStore::thumbsDir() const
{
    return thumbsDirFor(m_db->tenantKey());
}

// Hashes the same way as storeOriginal, so the result can be compared with the hash column.
QString LocalScreenshotStore::hashFile(const QString &path)
{
    return md5Hex(readAll(path));
}

// Shrinks to fit both limits, keeps the proportions up to rounding, and never enlarges. An image
// twice as wide as the width limit and 300 high becomes the width limit by 150, provided 150 is
// within the height limit.
std::pair<int, int> LocalScreenshotStore::thumbnailSize(int width, int height)
{
    double w = width;
    double h = height;
    if (w > thumbnailMaxWidth) {
        h = std::round(h * thumbnailMaxWidth / w);
        w = thumbnailMaxWidth;
    }
    // Works on the height already reduced above. This step only shrinks the width further, so the
    // width limit still holds.
    if (h > thumbnailMaxHeight) {
        w = std::round(w * thumbnailMaxHeight / h);
        h = thumbnailMaxHeight;
    }
    return {int(w), int(h)};
}

std::optional<QString> LocalScreenshotStore::makeThumbnail(const QString &hash, const QByteArray &bytes,
                                                           const QString &thumbsDir)
{
    try {
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        QImageReader reader(&source);
        // The bytes come from a buffer without a file name, so the content decides the format. A
        // wrong suffix on the source does no harm.
        reader.setDecideFormatFromContent(true);
        // Zero switches off Qt's limit on image memory. With the limit on, a very large screenshot
        // would be refused and get no thumbnail.
        reader.setAllocationLimit(0);
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        const auto [w, h] = thumbnailSize(image.width(), image.height());
        // An image within the limits is not resampled. The aspect ratio can be ignored because
        // thumbnailSize has already worked it out.
        const QImage scaled = (w == image.width() && h == image.height())
            ? image
            : image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        // JPEG has no transparency, so the image is brought to an opaque format first.
        if (!writer.write(scaled.convertToFormat(QImage::Format_RGB32)))
            throw std::runtime_error(writer.errorString().toStdString());
        const QString path = thumbsDir + QLatin1Char('/') + hash + QStringLiteral("_thumb.jpg");
        writeWhole(path, jpeg);
        return path;
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("LocalScreenshotStore: 缩略图生成失败: ") + QString::fromUtf8(e.what()), tag);
        return std::nullopt;
    }
}

QCoro::Task<LocalScreenshot> LocalScreenshotStore::storeOriginal(QString sourcePath)
{
    // The path is captured by value because the work runs on a pool thread. Exceptions are caught
    // inside and handed back as text.
    auto hashing = QtConcurrent::run([sourcePath] {
        Hashed out;
        try {
            out.bytes = readAll(sourcePath);
            out.hash = md5Hex(out.bytes);
        } catch (const std::exception &e) {
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    });
    const Hashed hashed = co_await hashing;
    if (!hashed.error.isEmpty())
        throw std::runtime_error(hashed.error.toStdString());
    const QString hash = hashed.hash;

    // Only the content counts: the same image under another name or suffix finds the old row, and
    // no file is written.
    auto existing = co_await m_db->selectRows<ScreenshotsCols>(byHashQuery(hash));
    if (!existing.empty()) {
        Logger::info(QStringLiteral("LocalScreenshotStore: 哈希去重命中，复用 ") + existing.front().get(ScreenshotsCols::id)
                         + QStringLiteral(" (") + hash + QStringLiteral(")"),
                     tag);
        co_return existing.front();
    }

    const QString dir = screenshotsDir();
    const QString thumbs = thumbsDir();
    const QByteArray bytes = hashed.bytes;
    auto copying = QtConcurrent::run(
        [bytes, sourcePath, hash, dir, thumbs] { return copyAndThumb(bytes, sourcePath, hash, dir, thumbs); });
    const Copied copied = co_await copying;
    if (!copied.error.isEmpty())
        throw std::runtime_error(copied.error.toStdString());

    // Comes after the last file wait and right before the row. If it throws, no row is inserted.
    ensureCurrent();
    const DateTime now = DateTime::now();
    LocalScreenshotsCompanion row;
    // The prefix marks a row without a cloud id, and linkCloudScreenshot tests for it. The rest is
    // the first 16 of the hash's 32 characters, so the same content always gets the same local id.
    row.set(ScreenshotsCols::id, QStringLiteral("local_") + hash.left(16))
        .set(ScreenshotsCols::localPath, copied.localPath)
        .set(ScreenshotsCols::thumbnailPath, copied.thumbnail)
        .set(ScreenshotsCols::hash, hash)
        .set(ScreenshotsCols::sizeBytes, copied.size)
        .set(ScreenshotsCols::followupId, std::optional<QString>())
        .set(ScreenshotsCols::createdAt, now)
        .set(ScreenshotsCols::updatedAt, std::optional<DateTime>(now));
    // Two stores of the same content can both miss the lookup above. They build the same id, and
    // the later insert is ignored instead of failing.
    co_await m_db->insert(std::move(row), InsertMode::insertOrIgnore);
    Logger::info(QStringLiteral("LocalScreenshotStore: 原图已存本地 ") + copied.localPath + QStringLiteral(" (hash=") + hash
                     + QStringLiteral(")"),
                 tag);
    // Read back by hash, not built from the values above, so a store whose insert was ignored
    // still answers with the row that is really there.
    auto stored = co_await m_db->selectRows<ScreenshotsCols>(byHashQuery(hash));
    if (stored.empty())
        throw std::runtime_error("stored screenshot row not found");
    co_return stored.front();
}

QCoro::Task<> LocalScreenshotStore::linkCloudScreenshot(QString storedId, QString backendId)
{
    const auto row = co_await findById(storedId);
    // A missing row or one that already carries this id leaves nothing to do, so a repeated call
    // is harmless.
    if (!row || row->get(ScreenshotsCols::id) == backendId)
        co_return;
    ensureCurrent();
    const DateTime now = DateTime::now();
    // A row still under its local id is renamed in place and keeps its paths, hash and creation
    // time.
    if (storedId.startsWith(QStringLiteral("local_"))) {
        LocalScreenshotsCompanion update;
        update.set(ScreenshotsCols::id, backendId).set(ScreenshotsCols::updatedAt, std::optional<DateTime>(now));
        co_await m_db->update(std::move(update), byId(ScreenshotsCols::id.index, storedId));
        co_return;
    }
    // The stored row already belongs to another cloud screenshot, so it stays as it is. The new
    // row shares its files and hash but starts without a follow-up. Deleting the files for one row
    // would take them from the other too.
    LocalScreenshotsCompanion copy;
    copy.set(ScreenshotsCols::id, backendId)
        .set(ScreenshotsCols::localPath, row->get(ScreenshotsCols::localPath))
        .set(ScreenshotsCols::thumbnailPath, row->get(ScreenshotsCols::thumbnailPath))
        .set(ScreenshotsCols::hash, row->get(ScreenshotsCols::hash))
        .set(ScreenshotsCols::sizeBytes, row->get(ScreenshotsCols::sizeBytes))
        .set(ScreenshotsCols::followupId, std::optional<QString>())
        .set(ScreenshotsCols::createdAt, now)
        .set(ScreenshotsCols::updatedAt, std::optional<DateTime>(now));
    // Linking the same backend id a second time adds no second row.
    co_await m_db->insert(std::move(copy), InsertMode::insertOrIgnore);
    Logger::info(QStringLiteral("LocalScreenshotStore: 同内容截图对应新的云端 screenshot，已另立一行 ") + backendId
                     + QStringLiteral("（复用本地文件，旧记录 ") + storedId + QStringLiteral(" 保持不变）"),
                 tag);
}

QCoro::Task<std::optional<LocalScreenshot>> LocalScreenshotStore::findById(QString id)
{
    std::function<std::optional<LocalScreenshot>(LocalDbSession &)> read = [id](LocalDbSession &s) {
        return findScreenshotById(s, id);
    };
    auto row = co_await m_db->readValue<std::optional<LocalScreenshot>>(std::move(read));
    co_return row;
}

QCoro::Task<std::optional<QString>> LocalScreenshotStore::thumbnailPathFor(QString screenshotId)
{
    std::function<std::optional<QString>(LocalDbSession &)> read = [screenshotId](LocalDbSession &s) {
        // The namespace is needed: inside this method the bare name would find the member of the
        // same name, not the free function that takes a session.
        return corvana::thumbnailPathFor(s, screenshotId);
    };
    auto path = co_await m_db->readValue<std::optional<QString>>(std::move(read));
    co_return path;
}

} // namespace corvana
