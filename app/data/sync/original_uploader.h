#pragma once

#include "app/data/local_db/local_tables.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace corvana {

class LocalDatabase;

// Rows of the local screenshot store whose full-size original still waits
// for the cloud-parsed item it belongs to.
QCoro::Task<std::vector<LocalScreenshot>> pendingOriginals(std::shared_ptr<LocalDatabase> db);
QCoro::Task<> markOriginalSynced(std::shared_ptr<LocalDatabase> db, QString id);

// Uploads kept originals one after another, oldest first. An error (time-out,
// transport, a status other than 200, 404 or 410) ends the pass at that row,
// which stays waiting with the rows after it.
class OriginalUploader
{
public:
    OriginalUploader(QString baseUrl, QString deviceId, QString token, std::shared_ptr<LocalDatabase> db);

    // Checked before each row is marked; throws to stop the pass.
    void setBeforeWrite(std::function<void()> check) { m_beforeWrite = std::move(check); }

    // Answers the number stored with 200.
    QCoro::Task<qint64> uploadPending();
    // True when stored, false when the backend no longer knows the id (404, 410).
    QCoro::Task<bool> upload(QString filePath, QString screenshotId);

private:
    QString m_baseUrl;
    QString m_deviceId;
    QString m_token;
    std::shared_ptr<LocalDatabase> m_db;
    std::function<void()> m_beforeWrite;
};

} // namespace corvana
