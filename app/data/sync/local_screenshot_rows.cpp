/*
 * Gives the folders of a tenant's screenshot store and tells, for a batch of records, which stored
 * thumbnail or original belongs to each. Both batch lookups run through one template that loads
 * the rows by a single id query and calls a visitor for each matched item, so they differ only in
 * the column they read. The lookups by one id go straight to the session and do not ask the
 * feature flag, whereas the batch ones answer an empty map while it is off.
 */
#include "app/data/sync/local_screenshot_rows.h"

#include "app/core/feature_flags.h"
#include "app/core/private_files.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QDir>
#include <QFileInfo>

namespace corvana {

namespace {

using S = LocalScreenshotsTable;

// Originals and thumbnails are the user's conversations: the folders are
// owner-only, as the database beside them.
QString ensured(const QString &path)
{
    ensurePrivateFolder(path);
    return path;
}

// Screenshot id → row, one IN query over the distinct ids.
std::map<QString, LocalScreenshot> rowsOf(LocalDbSession &s, const std::vector<ScreenshotRef> &items)
{
    std::map<QString, LocalScreenshot> rows;
    QStringList ids;
    for (const auto &item : items)
        if (item.screenshotId && !item.screenshotId->isEmpty() && !ids.contains(*item.screenshotId))
            ids.append(*item.screenshotId);
    // With no ids to look for, the database is not asked at all.
    if (ids.isEmpty())
        return rows;
    LocalQuery q = LocalQuery::of<S>();
    q.setFilter(byIds(S::id.index, ids));
    // std::move only casts here: the row itself moves inside emplace, after its id has been read
    // for the key.
    for (auto &row : s.selectRows<S>(q))
        rows.emplace(row.get(S::id), std::move(row));
    return rows;
}

// Each item's stored screenshot, when local storage is on and the row exists.
template<typename Visit>
void forEachItemShot(LocalDbSession &s, const std::vector<ScreenshotRef> &items, Visit visit)
{
    if (!FeatureFlags::isLocalScreenshotStorage())
        return;
    const auto rows = rowsOf(s, items);
    for (const auto &item : items) {
        // An id that is set but empty gets past this check and finds nothing, since rowsOf leaves
        // empty ids out.
        if (!item.screenshotId)
            continue;
        if (const auto found = rows.find(*item.screenshotId); found != rows.end())
            visit(item.itemId, found->second);
    }
}

} // namespace

QString screenshotsDirFor(const QString &tenantKey)
{
    return ensured(QFileInfo(LocalDatabase::filePathFor(tenantKey)).absolutePath() + QStringLiteral("/screenshots"));
}

QString thumbsDirFor(const QString &tenantKey)
{
    return ensured(screenshotsDirFor(tenantKey) + QStringLiteral("/thumbs"));
}

std::optional<LocalScreenshot> findScreenshotById(LocalDbSession &s, const QString &id)
{
    return s.rowById<S>(id);
}

std::optional<QString> thumbnailPathFor(LocalDbSession &s, const QString &screenshotId)
{
    const auto row = findScreenshotById(s, screenshotId);
    // nullopt stands for a missing row as well as for a row without a thumbnail.
    return row ? row->get(S::thumbnailPath) : std::nullopt;
}

std::map<QString, QStringList> thumbnailsForItems(LocalDbSession &s, const std::vector<ScreenshotRef> &items)
{
    std::map<QString, QStringList> out;
    forEachItemShot(s, items, [&out](const QString &itemId, const LocalScreenshot &shot) {
        // The assignment replaces and does not append: of two refs with the same item id, the
        // later one's thumbnail stays.
        if (const auto path = shot.get(S::thumbnailPath); path && !path->isEmpty())
            out[itemId] = QStringList{*path};
    });
    return out;
}

std::map<QString, QString> originalPathsForItems(LocalDbSession &s, const std::vector<ScreenshotRef> &items)
{
    std::map<QString, QString> out;
    forEachItemShot(s, items, [&out](const QString &itemId, const LocalScreenshot &shot) {
        if (const QString path = shot.get(S::localPath); !path.isEmpty())
            out[itemId] = path;
    });
    return out;
}

} // namespace corvana
