#pragma once

#include "app/data/local_db/local_tables.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// Folders of the local screenshot store, one set per tenant beside its
// database: a shared root would let one space's cleanup remove another's files.
// Both are created when missing.
[[nodiscard]] QString screenshotsDirFor(const QString &tenantKey);
[[nodiscard]] QString thumbsDirFor(const QString &tenantKey);

// A record (follow-up, pending item) and the screenshot it was made from.
struct ScreenshotRef
{
    QString itemId;
    std::optional<QString> screenshotId;
};

[[nodiscard]] std::optional<LocalScreenshot> findScreenshotById(LocalDbSession &s, const QString &id);
[[nodiscard]] std::optional<QString> thumbnailPathFor(LocalDbSession &s, const QString &screenshotId);
// Item id → its thumbnail (a list of one); empty unless local screenshot
// storage is on. One query for all items.
[[nodiscard]] std::map<QString, QStringList> thumbnailsForItems(LocalDbSession &s,
                                                                const std::vector<ScreenshotRef> &items);
// Item id → the kept original; empty unless local screenshot storage is on.
[[nodiscard]] std::map<QString, QString> originalPathsForItems(LocalDbSession &s,
                                                               const std::vector<ScreenshotRef> &items);

// Rows whose full-size original still waits for the cloud-parsed item it
// belongs to, and the mark once it was handled.
QCoro::Task<std::vector<LocalScreenshot>> pendingOriginals(std::shared_ptr<LocalDatabase> db);
QCoro::Task<> markOriginalSynced(std::shared_ptr<LocalDatabase> db, QString id);

} // namespace corvana
