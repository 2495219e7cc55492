#pragma once

#include "app/data/local_db/local_tables.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace corvana {

class LocalDatabase;

// A write refused because the space changed since the operation began.
class StaleTenantError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Full-size screenshots kept on the device, one file per content (MD5) in the
// tenant's "screenshots" folder, with a JPEG thumbnail in "thumbs" and one
// row per backend screenshot id. Hashing, copying and scaling run on a worker
// thread; files are written whole or not at all, owner-only in owner-only
// folders (an older version's open files are narrowed when the store opens).
// Never deletes anything.
class LocalScreenshotStore
{
public:
    static constexpr int thumbnailMaxWidth = 600;
    static constexpr int thumbnailMaxHeight = 400;

    // `isCurrent` (optional) is asked before each write; false stops the
    // operation with StaleTenantError.
    explicit LocalScreenshotStore(std::shared_ptr<LocalDatabase> db, std::function<bool()> isCurrent = {});

    // The row of the image, an existing one when the same content was stored
    // before. Hashing, copying and database errors reach the caller.
    QCoro::Task<LocalScreenshot> storeOriginal(QString sourcePath);
    // Records the backend's id for a stored image: the "local_" row takes it,
    // an already linked one gets a second row over the same files.
    QCoro::Task<> linkCloudScreenshot(QString storedId, QString backendId);

    QCoro::Task<std::optional<LocalScreenshot>> findById(QString id);
    QCoro::Task<std::optional<QString>> thumbnailPathFor(QString screenshotId);

    [[nodiscard]] QString screenshotsDir() const;
    [[nodiscard]] QString thumbsDir() const;

    // 32 lower-case hex digits; throws when the file cannot be read.
    [[nodiscard]] static QString hashFile(const QString &path);
    // Scaled to fit 600×400 (never enlarged), JPEG quality 85; none for bytes
    // that are no image or a failed write (logged).
    [[nodiscard]] static std::optional<QString> makeThumbnail(const QString &hash, const QByteArray &bytes,
                                                              const QString &thumbsDir);
    // The thumbnail size of an image of w×h.
    [[nodiscard]] static std::pair<int, int> thumbnailSize(int width, int height);

private:
    void ensureCurrent() const;

    std::shared_ptr<LocalDatabase> m_db;
    std::function<bool()> m_isCurrent;
};

} // namespace corvana
