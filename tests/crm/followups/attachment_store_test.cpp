/*
 * Exercises the on-disk store of follow-up attachments: saving, listing, removing, clearing
 * orphans, and coping with an index that is damaged or cannot be read. Each store is built over a
 * database whose tenant decides the root folder, which holds the JSON index and a folder per
 * follow-up. Source files come from a temporary folder. The index cache is shared by all stores,
 * so init() drops it before each test, and tests drop it themselves where the answer has to come
 * from disk.
 */
#include "followups_test.h"

#include "app/crm/contacts/followups/followup_attach_local.h"
#include "app/data/local_db/local_database.h"
#include "tests/crm/deals/deal_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

// The QFile closes when it goes out of scope, so the bytes are written out before a caller uses
// the path. The path is returned even if opening failed.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// A bare row with id and time is enough, since cleanupOrphans only needs the follow-up to exist.
void addFollowup(SyncFixture &fx, const QString &id)
{
    LocalFollowupsCompanion row;
    row.set(LocalFollowupsTable::id, id).set(LocalFollowupsTable::createdAt, DateTime::now());
    fx.insert(row);
}

// The part after "corrupt-" varies, so the copies are found by pattern.
QStringList corruptFiles(const FollowupAttachLocal &store)
{
    return QDir(store.rootDir()).entryList({QStringLiteral("index.json.corrupt-*")}, QDir::Files);
}

} // namespace

// The tests reuse tenant t1, so an index cached by one test could otherwise answer in the next.
void AttachmentStoreTest::init()
{
    FollowupAttachLocal::dropCache();
}

void AttachmentStoreTest::savesAndLists()
{
    SyncFixture fx;
    QTemporaryDir src;
    FollowupAttachLocal store(fx.db());
    QVERIFY(store.rootDir().endsWith(QStringLiteral("/t1/followup_attachments")));
    const auto doc = runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("Report.PDF"), "pdf")));
    QVERIFY(doc);
    // The stored name is generated and keeps only the extension, in lower case: Report.PDF ends in
    // .pdf. The user's name survives in originalFilename.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{13}_[0-9a-f]{8}\\.pdf$")).match(doc->filename).hasMatch());
    QCOMPARE(doc->fileType, QStringLiteral("document"));
    QCOMPARE(doc->originalFilename, QStringLiteral("Report.PDF"));
    QCOMPARE(doc->thumbnailUrl, std::nullopt);
    QCOMPARE(doc->fileSize, qint64(3));
    // Keeps the times of the two saves apart, as the newest-first order checked below depends on
    // them.
    QTest::qWait(2);
    const auto photo = runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("photo.JPG"), "jpg")));
    QCOMPARE(photo->fileType, QStringLiteral("image"));
    // An image serves as its own thumbnail; the document above has none.
    QCOMPARE(photo->thumbnailUrl, std::optional<QString>(photo->downloadUrl));
    const auto listed = runTaskValue(store.attachmentsOf(QStringLiteral("F")));
    QCOMPARE(listed.size(), size_t(2));
    QCOMPARE(listed.front().id, photo->id); // newest first
    QVERIFY(runTaskValue(store.attachmentsOfMany({})).empty());
    // The index on disk reads back the same after the cache is gone.
    FollowupAttachLocal::dropCache();
    // G has no attachments and gets no entry, so two ids asked for give one.
    QCOMPARE(runTaskValue(store.attachmentsOfMany({QStringLiteral("F"), QStringLiteral("G")})).size(), size_t(1));
    // The id was handed out before the cache was dropped and still matches the entry read from
    // disk. Removing it deletes the file as well.
    QVERIFY(runTaskValue(store.removeAttachment(QStringLiteral("F"), doc->id)));
    QVERIFY(!QFile::exists(doc->downloadUrl));
}

void AttachmentStoreTest::concurrentSavesKeepBoth()
{
    SyncFixture fx;
    QTemporaryDir src;
    FollowupAttachLocal store(fx.db());
    // The captures live in the lambda object and not in the coroutine, so the lambda has to be a
    // named local that outlasts the task.
    auto both = [&]() -> QCoro::Task<int> {
        auto a = store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("a.txt"), "a"));
        // The second save starts before the first is awaited. If both read the index and then
        // wrote it back independently, the later write would lose the other's entry.
        auto b = store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("b.txt"), "b"));
        const auto first = co_await a;
        const auto second = co_await b;
        co_return int(bool(first)) + int(bool(second));
    };
    auto task = both();
    QCOMPARE(runTaskValue(std::move(task)), 2);
    // Without this the count could come from the cache and hide an entry missing on disk.
    FollowupAttachLocal::dropCache();
    QCOMPARE(runTaskValue(store.attachmentsOf(QStringLiteral("F"))).size(), size_t(2));
}

void AttachmentStoreTest::readsFollowChanges()
{
    SyncFixture fx;
    QTemporaryDir src;
    FollowupAttachLocal store(fx.db());
    const auto a = runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("a.txt"), "a")));
    QTest::qWait(2);
    const auto b = runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("b.txt"), "b")));
    QVERIFY(a && b);
    auto idsOf = [](const std::vector<FollowupAttachment> &list) {
        QStringList out;
        for (const auto &x : list)
            out.append(x.id);
        return out;
    };
    QCOMPARE(idsOf(runTaskValue(store.attachmentsOf(QStringLiteral("F")))), (QStringList{b->id, a->id}));
    // A read asked for while a removal waits on the queue comes after it.
    auto removeThenRead = [&]() -> QCoro::Task<QStringList> {
        auto removing = store.removeAttachment(QStringLiteral("F"), a->id);
        auto reading = store.attachmentsOf(QStringLiteral("F"));
        const bool removed = co_await removing;
        const auto listed = co_await reading;
        // A failed removal gives an empty list, which cannot pass for the expected one.
        co_return removed ? idsOf(listed) : QStringList();
    };
    auto task = removeThenRead();
    QCOMPARE(runTaskValue(std::move(task)), QStringList{b->id});
    QTest::qWait(2);
    const auto c = runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("c.txt"), "c")));
    // The new file goes in front, and the removed one does not come back with the save that
    // rewrote the index.
    QCOMPARE(idsOf(runTaskValue(store.attachmentsOf(QStringLiteral("F")))), (QStringList{c->id, b->id}));
    QCOMPARE(runTaskValue(store.attachmentsOfMany({QStringLiteral("F"), QStringLiteral("G")})).size(), size_t(1));
}

void AttachmentStoreTest::brokenIndexIsSetAside()
{
    SyncFixture fx;
    FollowupAttachLocal store(fx.db());
    // Nothing has been saved yet, so the folder for the index has to be made by hand.
    QDir().mkpath(store.rootDir());
    QFile index(store.indexPath());
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("{broken");
    index.close();
    QVERIFY(runTaskValue(store.attachmentsOf(QStringLiteral("F"))).empty());
    // The damaged file is kept under a new name, so its content is not lost when a later save
    // writes a fresh index.
    QCOMPARE(corruptFiles(store).size(), 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("本地附件清单损坏（已留档，按空处理）")), 1);

    // An array is no index, but nothing broken either: read as empty, left in place.
    FollowupAttachLocal::dropCache();
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(R"([1,2])");
    index.close();
    QVERIFY(runTaskValue(store.attachmentsOf(QStringLiteral("F"))).empty());
    // Still the one copy from the first half: valid JSON of the wrong shape is not set aside.
    QCOMPARE(corruptFiles(store).size(), 1);
    QVERIFY(QFile::exists(store.indexPath()));
}

void AttachmentStoreTest::unreadableIndexFailsAndIsRetried()
{
    SyncFixture fx;
    QTemporaryDir src;
    FollowupAttachLocal store(fx.db());
    QVERIFY(QDir().mkpath(store.indexPath())); // a folder where the file should be
    // The read throws, while the save below reports the same trouble by returning nothing.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTaskValue(store.attachmentsOf(QStringLiteral("F"))));
    QVERIFY(!runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("a.txt"), "a"))));
    // An index that cannot be read is not treated as damaged. Taking it for empty would let the
    // next save replace a list that may be intact.
    QVERIFY(corruptFiles(store).isEmpty());
    QVERIFY(QFileInfo(store.indexPath()).isDir());
    // Nothing was cached: once the path reads, the store works again.
    QVERIFY(QDir(store.indexPath()).removeRecursively());
    QVERIFY(runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("b.txt"), "b"))));
    QCOMPARE(runTaskValue(store.attachmentsOf(QStringLiteral("F"))).size(), size_t(1));
}

void AttachmentStoreTest::removeUnknownKeepsTheFile()
{
    SyncFixture fx;
    QTemporaryDir src;
    FollowupAttachLocal store(fx.db());
    QVERIFY(runTaskValue(store.saveFile(QStringLiteral("F"), writeFile(src, QStringLiteral("a.txt"), "a"))));
    QFile index(store.indexPath());
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QByteArray before = index.readAll();
    index.close();
    // F has an attachment but not this id, while G is not in the index at all. Both removals
    // answer false.
    QVERIFY(!runTaskValue(store.removeAttachment(QStringLiteral("F"), QStringLiteral("unknown"))));
    QVERIFY(!runTaskValue(store.removeAttachment(QStringLiteral("G"), QStringLiteral("unknown"))));
    QVERIFY(index.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a rewrite that changed only the formatting would show too.
    QCOMPARE(index.readAll(), before);
}

void AttachmentStoreTest::cleanupStaysInItsTenant()
{
    SyncFixture fx;
    QTemporaryDir src;
    addFollowup(fx, QStringLiteral("kept"));
    FollowupAttachLocal mine(fx.db());
    QVERIFY(runTaskValue(mine.saveFile(QStringLiteral("kept"), writeFile(src, QStringLiteral("a.txt"), "a"))));
    // Files are saved for a follow-up that has no row, which makes them orphans.
    QVERIFY(runTaskValue(mine.saveFile(QStringLiteral("gone"), writeFile(src, QStringLiteral("b.txt"), "b"))));
    auto other = LocalDatabase::create(QStringLiteral("t2"));
    FollowupAttachLocal theirs(other);
    // This follow-up has no row either, so a cleanup reaching beyond its own tenant would remove
    // it.
    QVERIFY(runTaskValue(theirs.saveFile(QStringLiteral("theirs"), writeFile(src, QStringLiteral("c.txt"), "c"))));

    QCOMPARE(runTaskValue(mine.cleanupOrphans()), 1);
    QVERIFY(!QDir(mine.rootDir() + QStringLiteral("/gone")).exists());
    QCOMPARE(runTaskValue(mine.attachmentsOf(QStringLiteral("kept"))).size(), size_t(1));
    QCOMPARE(runTaskValue(theirs.attachmentsOf(QStringLiteral("theirs"))).size(), size_t(1));
    QVERIFY(QDir(theirs.rootDir() + QStringLiteral("/theirs")).exists());
    // Everything still there: nothing to remove, the index is not rewritten.
    const auto stamp = QFileInfo(mine.indexPath()).lastModified();
    QCOMPARE(runTaskValue(mine.cleanupOrphans()), 0);
    // An unchanged modification time shows that the index file was left alone.
    QCOMPARE(QFileInfo(mine.indexPath()).lastModified(), stamp);
}

// As path parts, an empty name and "." mean the root itself and ".." its parent, while a separator
// would split the id into nested folders.
void AttachmentStoreTest::refusedFolderNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
}

void AttachmentStoreTest::refusedFolderNames()
{
    QFETCH(QString, id);
    SyncFixture fx;
    QTemporaryDir src;
    // The path helper throws on such an id, while saveFile below turns it into an empty result and
    // one log line.
    QVERIFY_THROWS_EXCEPTION(InvalidFolderNameError, (void)FollowupAttachLocal::followupAttachmentFolder(QStringLiteral("/r"), id));
    FollowupAttachLocal store(fx.db());
    QVERIFY(!runTaskValue(store.saveFile(id, writeFile(src, QStringLiteral("a.txt"), "a"))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("本地附件保存失败")), 1);
}

} // namespace corvana::test
