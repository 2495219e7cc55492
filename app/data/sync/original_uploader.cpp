/*
 * Sends the originals that still wait in the local store to the backend, one multipart request at
 * a time, and marks each row once its attempt is settled. A file that is gone and an id the
 * backend no longer knows count as settled too, so those rows are marked like uploaded ones. Other
 * failures leave upload as an exception and end the loop before the row is marked.
 */
#include "app/data/sync/original_uploader.h"

#include "app/core/http/multipart_form.h"
#include "app/core/rest.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/sync_http.h"
#include "app/data/sync/sync_types.h"

#include <QFile>
#include <QFileInfo>

namespace corvana {

QCoro::Task<std::vector<LocalScreenshot>> pendingOriginals(std::shared_ptr<LocalDatabase> db)
{
    auto rows = co_await db->selectRows<LocalScreenshotsTable>(pendingOriginalsQuery());
    co_return rows;
}

QCoro::Task<> markOriginalSynced(std::shared_ptr<LocalDatabase> db, QString id)
{
    // One instant for both columns, so updatedAt and syncedAt come out equal.
    const DateTime now = DateTime::now();
    LocalScreenshotsCompanion update;
    update.set(LocalScreenshotsTable::syncStatus, QStringLiteral("synced"))
        .set(LocalScreenshotsTable::updatedAt, std::optional<DateTime>(now))
        .set(LocalScreenshotsTable::syncedAt, std::optional<DateTime>(now));
    LocalFilter filter;
    filter.where(LocalScreenshotsTable::id, CompareOp::equal, id);
    co_await db->update(std::move(update), std::move(filter));
}

OriginalUploader::OriginalUploader(QString baseUrl, QString deviceId, QString token, std::shared_ptr<LocalDatabase> db)
    : m_baseUrl(std::move(baseUrl))
    , m_deviceId(std::move(deviceId))
    , m_token(std::move(token))
    , m_db(std::move(db))
{
}

QCoro::Task<qint64> OriginalUploader::uploadPending()
{
    const auto rows = co_await pendingOriginals(m_db);
    qint64 uploaded = 0;
    for (const auto &row : rows) {
        const QString id = row.get(LocalScreenshotsTable::id);
        const QString path = row.get(LocalScreenshotsTable::localPath);
        // Of three rows, one stored, one answered with 404 and one whose file is gone, the count
        // is 1 and all three are marked.
        if (QFileInfo::exists(path) && co_await upload(path, id))
            ++uploaded;
        // Runs after the upload and before the write, so a throw here leaves the row as it was.
        if (m_beforeWrite)
            m_beforeWrite();
        co_await markOriginalSynced(m_db, id);
    }
    co_return uploaded;
}

QCoro::Task<bool> OriginalUploader::upload(QString filePath, QString screenshotId)
{
    QFile file(filePath);
    // A file that exists but cannot be opened ends the pass, unlike a missing one, which
    // uploadPending steps over.
    if (!file.open(QIODevice::ReadOnly))
        throw SyncException(QStringLiteral("Original upload failed: cannot read ") + QFileInfo(filePath).fileName());
    MultipartForm form;
    form.addField(QStringLiteral("device_id"), m_deviceId);
    form.addFile(QStringLiteral("file"), QFileInfo(filePath).fileName(), file.readAll());

    HttpRequest request;
    request.method = "POST";
    request.path = m_baseUrl + QStringLiteral("/api/v1/parse/") + rest::pathSegment(screenshotId) + QStringLiteral("/original");
    form.applyTo(request);
    setSyncBearer(request, m_token);
    const HttpResponse response = co_await sendSyncRequest(std::move(request));
    if (rest::isSuccess(response))
        co_return true;
    // These two are an answer and not an error: the pass goes on to the next row.
    if (response.status == 404 || response.status == 410)
        co_return false;
    throw SyncException(QStringLiteral("Original upload failed: ") + QString::number(response.status)
                        + QStringLiteral(" (") + QString::fromUtf8(response.body) + QStringLiteral(")"));
}

} // namespace corvana
