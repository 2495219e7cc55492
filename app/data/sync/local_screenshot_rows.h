#pragma once

#include "app/data/local_db/local_tables.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace corvana {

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

} // namespace corvana
