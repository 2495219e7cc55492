/*
 * Tests the client recycle bin on three levels: the JSON reader and date texts, the repository's
 * requests, and the page in a themed window. BinHost builds the page, waits for its first load and
 * records what the page answers when closed. Entries and failing statuses meant for that first
 * load must be set on the fake beforehand. A page that changed something answers true on closing
 * and an invalid QVariant otherwise, which the tests check along with banners, logs and requests.
 */
#include "maintenance_test.h"

#include "app/core/json_reader.h"
#include "app/crm/clients/maintenance/recycle_bin_page.h"
#include "app/crm/clients/record/client_api.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/shell_api/page_with_header.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/overlay_entry.h"
#include "app/ui_kit/styled_label.h"
#include "maintenance_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_maintenance_routes.h"
#include "tests/support/test_env.h"
#include "tests/support/zone_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// Made anew by init() for each test and data row. Fakes put their routes on its backend, and the
// recorded requests are read from there.
std::unique_ptr<SyncFixture> fixture;

// The page in a themed window, its first load settled; `answers` records each close.
struct BinHost
{
    explicit BinHost(bool dark = true)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 760))
    {
        // The callback captures this, so a BinHost must stay where it was built and not be copied
        // or moved.
        page = new RecycleBinPage(clientRepository(), [this](const QVariant &answer) { answers.append(answer); },
                                  &host.window);
        host.column->setContentsMargins(0, 0, 0, 0);
        host.column->addWidget(page);
        (void)host.show();
        (void)settle([this] {
            // The task object is dropped when the lambda ends while the load runs on. The load's
            // end is seen through loadFinished, not through the task.
            auto loading = page->load();
            Q_UNUSED(loading);
        });
    }
    // The spy is set up before the change, so a load that finishes at once still counts. It
    // returns at the first loadFinished, after a failed load as well; a test with overlapping
    // loads needs its own spy.
    bool settle(const std::function<void()> &change)
    {
        QSignalSpy settled(page, &RecycleBinPage::loadFinished);
        change();
        return waitUntil([&] { return !settled.isEmpty(); });
    }
    [[nodiscard]] QList<QWidget *> cards() const
    {
        // Looks the cards up on each call, as a reload may have replaced them.
        return page->findChildren<QWidget *>(QStringLiteral("binCard"));
    }
    // Gives the label of the load-more button while there is more to fetch, the total line once
    // everything is shown, and a null string when the page has neither.
    [[nodiscard]] QString footer() const
    {
        if (auto *more = page->findChild<CorvanaButton *>(QStringLiteral("binLoadMore")))
            return more->label();
        if (auto *all = page->findChild<StyledLabel *>(QStringLiteral("binTotal")))
            return all->plainText();
        return QString();
    }
    [[nodiscard]] QString banners() { return shownBanners(&host.window).join(QLatin1Char('\n')); }

    ThemedWindow host;
    RecycleBinPage *page = nullptr;
    // Gets one element for each close, so comparing the whole list also proves that the page
    // answered just once.
    QList<QVariant> answers;
};

void addEntries(FakeClientMaintenance &fake, int count)
{
    // Ids are padded and names are not: entry 1 has the id b001 and the name 回收1.
    for (int i = 0; i < count; ++i)
        fake.addBinEntry(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("回收%1").arg(i));
}

// Returns a default entry when the id is not on the page, so callers must ask for one that has
// been loaded.
RecycleBinEntry entryNamed(const RecycleBinPage &page, const QString &id)
{
    for (const RecycleBinEntry &e : page.entries())
        if (e.id == id)
            return e;
    return {};
}

} // namespace

void RecycleBinTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    // Set for each test, since localModeShowsTheEmptyBin() leaves local mode switched on.
    useLocalDataMode(false);
}

void RecycleBinTest::cleanup()
{
    // Dialogs go before the fixture, so that none is left open when the backend behind it is
    // destroyed.
    closeAllDialogs();
    fixture.reset();
}

void RecycleBinTest::readsEntriesStrictlyAndSkipsBadOnes()
{
    // The first entry has a null name, a fractional count, a null count and missing ones; the
    // second has no id; the third has no counts at all.
    const auto body = json::parse(QByteArrayLiteral(R"({"items": [
        {"id": "a", "name": null, "deleted_at": "2024-05-01T08:00:00Z", "counts": {"contacts": 2.7, "followups": null, "screenshots": 4}},
        {"name": "没有 id"},
        {"id": "c", "name": "丙"}
    ], "total": null})"));
    // The count is taken first and compared as a difference, so that lines logged earlier do not
    // matter.
    const int before = SyncFixture::logCount(QStringLiteral("跳过无法解析的回收站条目"));
    const RecycleBinListing listing = RecycleBinListing::fromReader(readObject(*body));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("跳过无法解析的回收站条目")), before + 1);
    // The entry without an id is skipped and logged once, and its neighbours are kept.
    QCOMPARE(listing.items.size(), std::size_t(2));
    // A null total is read as 0 and is not worked out from the two entries.
    QCOMPARE(listing.total, qint64(0));
    const RecycleBinEntry &a = listing.items[0];
    QCOMPARE(a.name, QString());
    QCOMPARE(a.deletedAt, std::optional<QString>(QStringLiteral("2024-05-01T08:00:00Z")));
    QVERIFY(!a.expiresAt);
    // 2.7 is cut to 2, and both the null count and the absent ones are read as 0.
    QCOMPARE((QList<qint64>{a.contactCount, a.followupCount, a.contractCount, a.projectCount, a.screenshotCount}),
             (QList<qint64>{2, 0, 0, 0, 4}));
    const RecycleBinEntry &c = listing.items[1];
    QCOMPARE((QList<qint64>{c.contactCount, c.followupCount, c.contractCount, c.projectCount, c.screenshotCount}),
             (QList<qint64>{0, 0, 0, 0, 0}));
    // A name of another type is no entry either.
    const auto wrong = json::parse(QByteArrayLiteral(R"({"items": [{"id": "x", "name": 3}], "total": 1})"));
    QVERIFY(RecycleBinListing::fromReader(readObject(*wrong)).items.empty());
    // A body without items or total is an empty listing, not an error.
    QVERIFY(RecycleBinListing::fromReader(readObject(*json::parse(QByteArrayLiteral("{}")))).items.empty());
}

void RecycleBinTest::emptyBinShowsTheThirtyDayText()
{
    FakeClientMaintenance fake(fixture->backend());
    BinHost h;
    QCOMPARE(h.page->shownState(), QStringLiteral("empty"));
    QWidget *empty = h.page->findChild<QWidget *>(QStringLiteral("binEmpty"));
    QVERIFY(empty->isVisible());
    QStringList texts;
    // A StyledLabel is asked for its plain text, other labels for the text as set.
    for (auto *label : empty->findChildren<QLabel *>()) {
        auto *styled = qobject_cast<StyledLabel *>(label);
        texts.append(styled ? styled->plainText() : label->text());
    }
    QVERIFY(texts.contains(QStringLiteral("回收站为空")));
    QVERIFY(texts.contains(QStringLiteral("删除的客户会在此保留 30 天，期间可随时恢复")));
    // With nothing to clear, the button is hidden.
    QVERIFY(!h.page->clearButton()->isVisible());
    // The first request asks for a page of 50 from the start.
    const RecordedRequest list = fixture->backend().requestsTo(FakeClientMaintenance::binPath).front();
    QCOMPARE(list.query(QStringLiteral("limit")), QStringLiteral("50"));
    QCOMPARE(list.query(QStringLiteral("offset")), QStringLiteral("0"));
    QVERIFY(!list.query(QStringLiteral("device_id")).isEmpty());
}

void RecycleBinTest::pagesThroughWithoutDuplicates()
{
    {
        FakeClientMaintenance fake(fixture->backend());
        // 120 entries make three pages of 50, 50 and 20, requested at offsets 0, 50 and 100. The
        // footer counts up from 50/120 through 100/120 to the total line.
        addEntries(fake, 120);
        BinHost h;
        QCOMPARE(h.cards().size(), 50);
        QCOMPARE(h.footer(), QStringLiteral("加载更多（50/120）"));
        QVERIFY(h.page->clearButton()->isVisible());
        QVERIFY(runTask(h.page->loadMore()));
        QCOMPARE(h.footer(), QStringLiteral("加载更多（100/120）"));
        QVERIFY(runTask(h.page->loadMore()));
        QCOMPARE(h.cards().size(), 120);
        QCOMPARE(h.footer(), QStringLiteral("共 120 条记录"));
        QCOMPARE(fixture->backend().requestsTo(FakeClientMaintenance::binPath).back().query(QStringLiteral("offset")),
                 QStringLiteral("100"));
    }
    // A further page that repeats a shown id adds only the new ones.
    auto page = [](const QStringList &ids, int total) {
        QJsonArray items;
        for (const QString &id : ids)
            items.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), id}});
        return FakeReply::json(QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), total}})
                                   .toJson(QJsonDocument::Compact));
    };
    // Replaces the listing with two fixed answers: the first serves BinHost's own load, the second
    // loadMore(). The entry b is in both, as happens when the list shifts between two requests.
    fixture->backend().routeSequence("GET", FakeClientMaintenance::binPath,
                                     {page({QStringLiteral("a"), QStringLiteral("b")}, 3),
                                      page({QStringLiteral("b"), QStringLiteral("c")}, 3)});
    BinHost h;
    QVERIFY(runTask(h.page->loadMore()));
    QStringList ids;
    for (const RecycleBinEntry &e : h.page->entries())
        ids.append(e.id);
    QCOMPARE(ids, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Three different ids match the total of 3, so the footer no longer offers more.
    QCOMPARE(h.footer(), QStringLiteral("共 3 条记录"));
    // An unreadable expiry leaves the date line ending with the separator.
    QCOMPARE(h.page->findChild<StyledLabel *>(QStringLiteral("binEntryDates"))->plainText(), QStringLiteral("删除于 — · "));
}

void RecycleBinTest::clearNamesTheServerTotal()
{
    FakeClientMaintenance fake(fixture->backend());
    addEntries(fake, 120);
    BinHost h;
    // Only the first page is loaded, which is what tells the server's total of 120 from the number
    // of entries shown.
    QCOMPARE(h.page->entries().size(), std::size_t(50));
    // The task waits on the confirmation dialog, so it is kept while the test presses the button.
    auto clearing = h.page->clearAll();
    QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
    QVERIFY2(dialogText().contains(QStringLiteral("确定要清空回收站中的 120 条记录吗？所有快照与截图文件将被清除，无法恢复。")),
             qPrintable(dialogText()));
    QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    // Both conditions are needed: clearing must be over and the page must already have turned to
    // its empty state.
    QVERIFY(waitUntil([&] { return !h.page->isClearing() && h.page->shownState() == u"empty"; }));
    QVERIFY(fake.binIds().isEmpty());
    QVERIFY(h.banners().contains(QStringLiteral("回收站已清空")));
    QVERIFY(h.page->changed());
    h.page->close();
    // Closing after a successful clear answers true, once.
    QCOMPARE(h.answers, QList<QVariant>{QVariant(true)});
}

// A moment that has passed is expired, even on the same day. Otherwise calendar days in the local
// zone count, not blocks of 24 hours: the same day gives 即将过期, later ones the difference in dates.
void RecycleBinTest::expiryLabels_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("label");
    const QByteArray sh = "Asia/Shanghai";
    const QString noon = QStringLiteral("2024-05-10T12:00:00");
    QTest::newRow("23 h past") << sh << noon << QStringLiteral("2024-05-09T13:00:00") << QStringLiteral("已过期");
    QTest::newRow("one minute past") << sh << noon << QStringLiteral("2024-05-10T11:59:00") << QStringLiteral("已过期");
    QTest::newRow("25 h past") << sh << noon << QStringLiteral("2024-05-09T11:00:00") << QStringLiteral("已过期");
    QTest::newRow("later today") << sh << noon << QStringLiteral("2024-05-10T23:30:00") << QStringLiteral("即将过期");
    // Only half an hour into the next day, yet a full day by the calendar.
    QTest::newRow("after midnight") << sh << noon << QStringLiteral("2024-05-11T00:30:00") << QStringLiteral("1 天后过期");
    // From 10 May 12:00 to 12 May 11:00 is less than two full days, but the dates are two apart.
    QTest::newRow("47 h ahead") << sh << noon << QStringLiteral("2024-05-12T11:00:00") << QStringLiteral("2 天后过期");
    // 17:00 UTC is 01:00 on 11 May in Shanghai, so the label says one day although the text still
    // names 10 May.
    QTest::newRow("UTC text, local day") << sh << noon << QStringLiteral("2024-05-10T17:00:00Z") << QStringLiteral("1 天后过期");
    QTest::newRow("unreadable") << sh << noon << QStringLiteral("bald") << QString();
    // The null QString stands for an absent value; expiryLabels() turns it into nullopt. Both this
    // row and the unreadable one give an empty label.
    QTest::newRow("absent") << sh << noon << QString() << QString();
    // 23 hours across the spring change are the next calendar day.
    QTest::newRow("across DST") << QByteArray("Europe/Berlin") << QStringLiteral("2024-03-30T12:00:00")
                                << QStringLiteral("2024-03-31T12:00:00") << QStringLiteral("1 天后过期");
}

void RecycleBinTest::expiryLabels()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, now);
    QFETCH(QString, expires);
    QFETCH(QString, label);
    // The zone has to be set before `now` is parsed, because a text without an offset is taken as
    // local time.
    ZoneScope scope(zone.constData());
    const DateTime at = *tryParseDateTime(now);
    QCOMPARE(expiryLabel(expires.isNull() ? std::nullopt : std::optional<QString>(expires), at), label);
}

void RecycleBinTest::deletedAtFormat()
{
    ZoneScope scope("Asia/Shanghai");
    // 08:05 UTC becomes 16:05 in Shanghai, eight hours ahead.
    QCOMPARE(formatDeletedAt(QStringLiteral("2024-05-01T08:05:00Z")), QStringLiteral("2024-05-01 16:05"));
    // Without an offset the time stays as written. The seconds are cut, not rounded, so the date
    // does not slip into the next year.
    QCOMPARE(formatDeletedAt(QStringLiteral("2024-12-31T23:59:59")), QStringLiteral("2024-12-31 23:59"));
    // Unreadable and absent dates both give a dash, so the page has something to show.
    QCOMPARE(formatDeletedAt(QStringLiteral("gestern")), QStringLiteral("—"));
    QCOMPARE(formatDeletedAt(std::nullopt), QStringLiteral("—"));
}

void RecycleBinTest::restoreLocksEveryEntryAndAnswersTrue()
{
    FakeClientMaintenance fake(fixture->backend());
    addEntries(fake, 3);
    BinHost h;
    auto hold = std::make_shared<ReplyHold>();
    // Holds the answer for this one entry, so that the page can be looked at while the restore is
    // under way.
    fixture->backend().route("POST", FakeClientMaintenance::binPath + QStringLiteral("/b001/restore"),
                             FakeReply::json("{}").heldBy(hold));
    auto restoring = h.page->restore(entryNamed(*h.page, QStringLiteral("b001")));
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QCOMPARE(h.page->busyEntryId(), std::optional<QString>(QStringLiteral("b001")));
    // One running restore locks the buttons on all cards, which keeps a second write from
    // starting. Only the card being restored shows the loading state.
    for (QWidget *card : h.cards()) {
        auto *restore = card->findChild<CorvanaButton *>(QStringLiteral("binRestoreButton"));
        QVERIFY(!restore->isActive());
        QVERIFY(!card->findChild<IconButton *>(QStringLiteral("binPurgeButton"))->isActive());
        QCOMPARE(restore->isLoading(), card->property("entryId").toString() == u"b001");
    }
    hold->release();
    // A success is followed by a reload, so waiting for the busy entry alone could end before the
    // new list is there.
    QVERIFY(waitUntil([&] { return !h.page->busyEntryId() && !h.page->isLoading(); }));
    QVERIFY(h.banners().contains(QStringLiteral("已恢复「回收1」")));
    // The full reload after a success: the list comes from the server again.
    QCOMPARE(fixture->backend().requestsTo(FakeClientMaintenance::binPath).size(), 2);
    for (QWidget *card : h.cards())
        QVERIFY(card->findChild<CorvanaButton *>(QStringLiteral("binRestoreButton"))->isActive());
    h.page->close();
    QCOMPARE(h.answers, QList<QVariant>{QVariant(true)});
}

// The operation picks the call to make, and the log text is the line which that call writes on
// failure.
void RecycleBinTest::failuresToastAndAnswerNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("log");
    QTest::newRow("restore") << QStringLiteral("restore") << QStringLiteral("恢复客户失败");
    QTest::newRow("purge") << QStringLiteral("purge") << QStringLiteral("彻底删除回收站条目失败");
    QTest::newRow("clear") << QStringLiteral("clear") << QStringLiteral("清空回收站失败");
}

void RecycleBinTest::failuresToastAndAnswerNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, log);
    FakeClientMaintenance fake(fixture->backend());
    addEntries(fake, 2);
    // Only writes fail; the list still loads, so the page has entries to work on.
    fake.setBinWriteStatus(500);
    BinHost h;
    QWidget *window = &h.host.window;
    // What the root view answers while the page is on top.
    setNoticeTopSource(window, [&h, window] { return headerBottomIn(h.page, window); });
    const int logsBefore = SyncFixture::logCount(log);
    const RecycleBinEntry entry = h.page->entries().front();
    // Optional because the call is chosen at run time. It also keeps the task while the
    // confirmation and the request are pending.
    std::optional<QCoro::Task<>> running;
    if (operation == u"restore") {
        // Restoring sends its request straight away. Purging and clearing ask first, so their
        // request goes out only after the confirm button.
        running.emplace(h.page->restore(entry));
    } else {
        running.emplace(operation == u"purge" ? h.page->purge(entry) : h.page->clearAll());
        QVERIFY(waitForDialogWith(QStringLiteral("confirmButton")));
        QVERIFY(pressInDialog(QStringLiteral("confirmButton")));
    }
    // The server's own explanation of a refusal is what the user reads.
    QVERIFY(waitUntil([&] { return h.banners().contains(QStringLiteral("服务端拒绝")); }));
    // Fault pinned: the page answered no header height, so the banner lay over
    // the back button, the title and 清空回收站.
    auto *banner = window->findChild<NoticeBanner *>();
    QVERIFY(banner);
    // The header is mapped into window coordinates, as the banner's geometry is compared with it
    // there.
    const QRect header(h.page->header()->mapTo(window, QPoint(0, 0)), h.page->header()->size());
    // Takes 10 pixels off each side of the banner's geometry, so its outer edge may reach over the
    // header while the area inside must start below it.
    const QRect card = banner->geometry().adjusted(10, 10, -10, -10);
    QVERIFY2(card.top() > header.bottom(), qPrintable(QStringLiteral("card %1, header %2").arg(card.top()).arg(header.bottom())));
    QVERIFY(waitUntil([&] { return !h.page->busyEntryId() && !h.page->isClearing(); }));
    QCOMPARE(SyncFixture::logCount(log), logsBefore + 1);
    // Nothing is removed ahead of the server's answer: both the page and the fake still hold two
    // entries.
    QCOMPARE(h.page->entries().size(), std::size_t(2));
    QCOMPARE(fake.binIds().size(), 2);
    QVERIFY(!h.page->changed());
    h.page->close();
    // With nothing changed the page answers an invalid QVariant, not false.
    QCOMPARE(h.answers, QList<QVariant>{QVariant()});
}

void RecycleBinTest::acceptsNoContent()
{
    FakeClientMaintenance fake(fixture->backend());
    addEntries(fake, 3);
    // Status 204 comes without a body, so the three calls must succeed without reading JSON.
    fake.setBinWriteStatus(204);
    ApiClientRepo repo;
    QVERIFY(runTaskValue(repo.restoreFromRecycleBin(QStringLiteral("b000"))));
    QVERIFY(runTaskValue(repo.purgeFromRecycleBin(QStringLiteral("b001"))));
    QVERIFY(runTaskValue(repo.clearRecycleBin()));
    // Each call took out one entry: b000 was restored, b001 purged, and b002 went with the
    // clearing.
    QVERIFY(fake.binIds().isEmpty());
}

void RecycleBinTest::idsStayOneSegmentAndClearIsNoEntry()
{
    FakeClientMaintenance fake(fixture->backend());
    fake.addBinEntry(QStringLiteral("a/b"), QStringLiteral("斜杠"));
    fake.addBinEntry(QStringLiteral("clear"), QStringLiteral("清"));
    ApiClientRepo repo;
    QVERIFY(runTaskValue(repo.restoreFromRecycleBin(QStringLiteral("a/b"))));
    const RecordedRequest restore = fixture->backend().requests().back();
    // The path is compared in encoded form, because a decoded one would show a plain slash whether
    // or not the id had been escaped.
    QCOMPARE(restore.url.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/clients/recycle-bin/a%2Fb/restore"));
    // Purging an entry named "clear" must not empty the bin.
    const int before = int(fixture->backend().requests().size());
    // The call fails before anything is sent, which the unchanged number of requests proves.
    QVERIFY(!runTaskValue(repo.purgeFromRecycleBin(QStringLiteral("clear"))));
    QCOMPARE(int(fixture->backend().requests().size()), before);
    // a/b has left the bin through the restore above, so "clear" is the only entry left.
    QCOMPARE(fake.binIds(), QStringList{QStringLiteral("clear")});
}

void RecycleBinTest::staleLoadIsDropped()
{
    FakeClientMaintenance fake(fixture->backend());
    addEntries(fake, 1);
    BinHost h;
    auto hold = std::make_shared<ReplyHold>();
    const QByteArray old = R"({"items": [{"id": "old", "name": "旧"}], "total": 1})";
    const QByteArray fresh = R"({"items": [{"id": "new", "name": "新"}], "total": 1})";
    // Set after BinHost, whose first load would otherwise use up the held answer.
    fixture->backend().routeSequence("GET", FakeClientMaintenance::binPath,
                                     {FakeReply::json(old).heldBy(hold), FakeReply::json(fresh)});
    QSignalSpy settled(h.page, &RecycleBinPage::loadFinished);
    auto first = h.page->load();
    // The first load must have taken the held answer before the second starts, or the two could
    // swap replies.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    auto second = h.page->load();
    QVERIFY(waitUntil([&] { return settled.size() == 1; }));
    QCOMPARE(h.page->entries().front().id, QStringLiteral("new"));
    hold->release();
    // The dropped load emits loadFinished too. That tells the test the old answer has been dealt
    // with, so no fixed pause is needed before checking that "new" is still shown.
    QVERIFY(waitUntil([&] { return settled.size() == 2; }));
    QCOMPARE(h.page->entries().size(), std::size_t(1));
    QCOMPARE(h.page->entries().front().id, QStringLiteral("new"));
    QVERIFY(!h.page->isLoading());
}

void RecycleBinTest::loadFailureShowsRetry()
{
    FakeClientMaintenance fake(fixture->backend());
    addEntries(fake, 2);
    // Set before BinHost, so that the very first load fails.
    fake.setBinListStatus(500);
    const int logsBefore = SyncFixture::logCount(QStringLiteral("加载客户回收站失败"));
    BinHost h;
    QCOMPARE(h.page->shownState(), QStringLiteral("error"));
    // The page shows its own fixed text for a failed load.
    QCOMPARE(h.page->errorText(), std::optional<QString>(QStringLiteral("加载失败，请稍后重试")));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("加载客户回收站失败")), logsBefore + 1);
    auto *retry = h.page->findChild<CorvanaButton *>(QStringLiteral("binRetryButton"));
    QVERIFY(retry->isVisible());
    QCOMPARE(retry->label(), QStringLiteral("重试"));
    // The server must answer again before the retry is pressed, since the button starts the load
    // at once.
    fake.setBinListStatus(200);
    QVERIFY(h.settle([&] { retry->activate(); }));
    QCOMPARE(h.page->shownState(), QStringLiteral("list"));
    QCOMPARE(h.cards().size(), 2);
}

void RecycleBinTest::localModeShowsTheEmptyBin()
{
    useLocalDataMode(true);
    BinHost h;
    QCOMPARE(h.page->shownState(), QStringLiteral("empty"));
    QVERIFY(!h.page->clearButton()->isVisible());
    // Local mode shows the empty page without asking the server for a listing.
    QCOMPARE(fixture->backend().requestsTo(FakeClientMaintenance::binPath).size(), 0);
}

void RecycleBinTest::pagesInBothPalettes()
{
    // Each palette goes through a filled, an empty and a failed bin. The inner blocks end the life
    // of one fake and page before the next pair is built.
    for (const bool dark : {true, false}) {
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        const QString suffix = paletteSuffix(dark);
        {
            FakeClientMaintenance fake(fixture->backend());
            // Added first so that it is the front card. Its five counts all differ, so a counter
            // under the wrong label would show.
            fake.addBinEntry(QStringLiteral("e1"), QStringLiteral("澜海科技有限公司"),
                             {{QStringLiteral("counts"), QJsonObject{{QStringLiteral("contacts"), 3},
                                                                     {QStringLiteral("followups"), 12},
                                                                     {QStringLiteral("contracts"), 1},
                                                                     {QStringLiteral("projects"), 2},
                                                                     {QStringLiteral("screenshots"), 5}}}});
            // With e1 this makes 61 entries, more than one page of 50.
            addEntries(fake, 60);
            BinHost h(dark);
            QCOMPARE(h.page->shownState(), QStringLiteral("list"));
            QVERIFY(h.page->clearButton()->isVisible() && h.page->clearButton()->isActive());
            // Compares the colour the button is heading for, which does not depend on a running
            // fade.
            QCOMPARE(h.page->clearButton()->targetFill(), withAlpha(palette.danger, 0.12));
            auto *restore = h.cards().front()->findChild<CorvanaButton *>(QStringLiteral("binRestoreButton"));
            QVERIFY(restore->isVisible() && restore->isActive());
            QCOMPARE(restore->targetFill(), palette.accent);
            QStringList counters;
            for (auto *label : h.cards().front()->findChildren<StyledLabel *>(QStringLiteral("binCounter")))
                counters.append(label->plainText());
            // Fixes the order of the counters as well as their values.
            QCOMPARE(counters, (QStringList{QStringLiteral("联系人 3"), QStringLiteral("跟进 12"), QStringLiteral("合同 1"),
                                            QStringLiteral("项目 2"), QStringLiteral("截图 5")}));
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_recycle_bin_%1.png").arg(suffix)));
        }
        {
            FakeClientMaintenance fake(fixture->backend());
            BinHost h(dark);
            QVERIFY(h.page->findChild<QWidget *>(QStringLiteral("binEmpty"))->isVisible());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_recycle_bin_empty_%1.png").arg(suffix)));
        }
        {
            FakeClientMaintenance fake(fixture->backend());
            fake.setBinListStatus(500);
            BinHost h(dark);
            QVERIFY(h.page->findChild<QWidget *>(QStringLiteral("binError"))->isVisible());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_recycle_bin_error_%1.png").arg(suffix)));
        }
    }
}

} // namespace corvana::test
