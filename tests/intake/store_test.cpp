/*
 * Tests the screenshot store against a real database fixture and real files in temporary folders.
 * Each case builds its own SyncFixture, hands a file to storeOriginal and then checks three things
 * that must agree: the returned row, the rows in the table and the files on disk. A row's id may
 * change once it is linked to a cloud id, while its hash and paths stay the same. The thumbnail
 * arithmetic is also tested on its own, without a database.
 */
#include "intake_test.h"

#include "intake_fixture.h"

#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_screenshot_rows.h"
#include "app/intake/local_screenshot_store.h"
#include "tests/data/sync/sync_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace corvana::test {

namespace {

using S = LocalScreenshotsTable;

// Rowid order makes the result indexable: linkKeepsTheFirstId relies on the earlier row being
// rows[0] and the linked copy rows[1].
std::vector<LocalScreenshot> allRows(SyncFixture &fx)
{
    return runTaskValue(fx.db()->selectRows<S>(LocalQuery::of<S>().orderByRowid()));
}

// Keeps just the nine permission bits, so the file type never disturbs a comparison. A path that
// cannot be read gives -1, which equals no real mode, so a missing file fails the check too.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// An explicit chmod is not subject to the umask, so the starting mode is the same on each machine.
void chmodTo(const QString &path, int mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

} // namespace

void ScreenshotStoreTest::sameBytesStoredOnce()
{
    SyncFixture fx;
    QTemporaryDir dir;
    // The upper-case extension matters: the stored copy is expected to end in ".png". The width is
    // above the thumbnail limit, so scaling is exercised as well.
    const QString a = writePng(dir.path(), QStringLiteral("a.PNG"), 1200, 300);
    QFile::copy(a, dir.filePath(QStringLiteral("b.png")));
    LocalScreenshotStore store(fx.db());
    const LocalScreenshot first = runTaskValue(store.storeOriginal(a));
    const LocalScreenshot second = runTaskValue(store.storeOriginal(dir.filePath(QStringLiteral("b.png"))));
    QCOMPARE(second.get(S::id), first.get(S::id));
    QCOMPARE(allRows(fx).size(), size_t(1));
    const QString hash = LocalScreenshotStore::hashFile(a);
    QCOMPARE(hash.size(), 32);
    // The id takes the first 16 of the 32 hash characters, while the file name uses all of them.
    QCOMPARE(first.get(S::id), QStringLiteral("local_") + hash.left(16));
    QCOMPARE(first.get(S::localPath), store.screenshotsDir() + QLatin1Char('/') + hash + QStringLiteral(".png"));
    QCOMPARE(first.get(S::sizeBytes), QFileInfo(a).size());
    QVERIFY(first.get(S::localPath).contains(QStringLiteral("/t1/screenshots/")));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("LocalScreenshotStore: 哈希去重命中，复用 ") + first.get(S::id)), 1);
    const QImage thumb(*first.get(S::thumbnailPath));
    // 1200 is halved to the 600 limit, and 300 follows to 150.
    QCOMPARE(thumb.size(), QSize(600, 150));
    QCOMPARE(QImageReader(*first.get(S::thumbnailPath)).format(), QByteArray("jpeg"));
}

void ScreenshotStoreTest::linkKeepsTheFirstId()
{
    SyncFixture fx;
    QTemporaryDir dir;
    const QString a = writePng(dir.path(), QStringLiteral("a.png"), 50, 50);
    LocalScreenshotStore store(fx.db());
    const LocalScreenshot stored = runTaskValue(store.storeOriginal(a));
    runTask(store.linkCloudScreenshot(stored.get(S::id), QStringLiteral("A")));
    const LocalScreenshot again = runTaskValue(store.storeOriginal(a));
    // Linking renamed the local row, so storing the same bytes again finds it by hash under its
    // cloud id.
    QCOMPARE(again.get(S::id), QStringLiteral("A"));
    // A row that already has a cloud id is not renamed: B gets a second row sharing A's files and
    // hash. Linking A to itself adds nothing, hence two rows below.
    runTask(store.linkCloudScreenshot(QStringLiteral("A"), QStringLiteral("B")));
    runTask(store.linkCloudScreenshot(QStringLiteral("A"), QStringLiteral("A")));
    const auto rows = allRows(fx);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].get(S::id), QStringLiteral("A"));
    QCOMPARE(rows[1].get(S::id), QStringLiteral("B"));
    QCOMPARE(rows[1].get(S::localPath), rows[0].get(S::localPath));
    QCOMPARE(rows[1].get(S::thumbnailPath), rows[0].get(S::thumbnailPath));
    QCOMPARE(rows[1].get(S::hash), rows[0].get(S::hash));
    QCOMPARE(runTaskValue(store.thumbnailPathFor(QStringLiteral("B"))), rows[0].get(S::thumbnailPath));
    QVERIFY(!runTaskValue(store.findById(QStringLiteral("C"))));
}

void ScreenshotStoreTest::thumbnailSizes_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("thumb");
    QTest::newRow("wide") << QSize(1200, 300) << QSize(600, 150);
    // The tighter side decides: 400/1000 is smaller than 600/500, so both sides shrink by 0.4.
    QTest::newRow("tall") << QSize(500, 1000) << QSize(200, 400);
    QTest::newRow("small") << QSize(300, 200) << QSize(300, 200);
    // 400/9001 gives a width of 44.4, which becomes 44. The "small" row above fits both limits and
    // is not enlarged.
    QTest::newRow("long capture") << QSize(1000, 9001) << QSize(44, 400);
}

void ScreenshotStoreTest::thumbnailSizes()
{
    QFETCH(QSize, source);
    QFETCH(QSize, thumb);
    const auto [w, h] = LocalScreenshotStore::thumbnailSize(source.width(), source.height());
    QCOMPARE(QSize(w, h), thumb);
}

void ScreenshotStoreTest::noImageNoThumbnail()
{
    SyncFixture fx;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("notes.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name promises an image but the bytes are text. The original must still be kept, and the
    // absent thumbnail is not logged as a failure.
    file.write("just text");
    file.close();
    LocalScreenshotStore store(fx.db());
    const LocalScreenshot row = runTaskValue(store.storeOriginal(file.fileName()));
    QVERIFY(!row.get(S::thumbnailPath).has_value());
    QVERIFY(QFileInfo::exists(row.get(S::localPath)));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("缩略图生成失败")), 0);
    // A space switch before the row is written stops the store.
    LocalScreenshotStore stale(fx.db(), [] { return false; });
    QFile::copy(writePng(dir.path(), QStringLiteral("c.png"), 10, 10, Qt::red), dir.filePath(QStringLiteral("d.png")));
    QVERIFY_THROWS_EXCEPTION(StaleTenantError, (void)runTaskValue(stale.storeOriginal(dir.filePath(QStringLiteral("d.png")))));
    // Still just the row of the text file: the refused store left none for d.png.
    QCOMPARE(allRows(fx).size(), size_t(1));
}

// Originals and thumbnails were written 0644 into 0755 folders, and an older
// version's files stayed readable by every user of the machine.
void ScreenshotStoreTest::storedFilesAreOwnerOnly()
{
    SyncFixture fx;
    QTemporaryDir dir;
    const QString shots = screenshotsDirFor(fx.db()->tenantKey());
    const QString thumbs = thumbsDirFor(fx.db()->tenantKey());
    const QString oldShot = writePng(shots, QStringLiteral("old.png"), 10, 10, Qt::blue);
    const QString oldThumb = writePng(thumbs, QStringLiteral("old_thumb.jpg"), 10, 10, Qt::blue);
    chmodTo(oldShot, 0644);
    chmodTo(oldThumb, 0644);
    chmodTo(thumbs, 0755);
    chmodTo(shots, 0755);

    // Constructing the store is what tightens the old folders and files; the four checks below run
    // before anything is stored.
    LocalScreenshotStore store(fx.db());
    QCOMPARE(modeOf(shots), 0700);
    QCOMPARE(modeOf(thumbs), 0700);
    QCOMPARE(modeOf(oldShot), 0600);
    QCOMPARE(modeOf(oldThumb), 0600);

    // The image is new to the store, so this covers files it writes itself, not those it found.
    const LocalScreenshot row = runTaskValue(store.storeOriginal(writePng(dir.path(), QStringLiteral("a.png"), 300, 200)));
    QVERIFY(row.get(S::thumbnailPath).has_value());
    QCOMPARE(modeOf(row.get(S::localPath)), 0600);
    QCOMPARE(modeOf(*row.get(S::thumbnailPath)), 0600);
}

} // namespace corvana::test
