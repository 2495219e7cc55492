/*
 * Drives the follow-up timeline widgets from plain input structs and checks what they show. Small
 * builders make notes, attachments and rows. Some tests turn one input into a card and query it
 * directly, while others place cards or a timeline list in a themed window, because geometry,
 * visibility and pixels need a real layout. The list receives its rows through setRows and asks a
 * factory for cards, so list tests count and compare cards to see which were built, kept or
 * dropped. Data-driven cases cover the time column and the file helpers.
 */
#include "followup_ui_test.h"

#include "app/crm/clients/detail/client_deal_parts.h"
#include "app/crm/contacts/followups/ui/attachment_tile.h"
#include "app/crm/contacts/followups/ui/followup_timeline_card.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/test_env.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// Passing std::nullopt as the summary gives a note with no text at all, which is how the empty
// state is reached. Stage, attachments and updatedAt stay at their defaults for the caller to fill
// in.
Followup note(const QString &id, const DateTime &created, const std::optional<QString> &summary = QStringLiteral("聊了报价"))
{
    Followup f;
    f.id = id;
    f.companyId = QStringLiteral("k1");
    f.projectId = QStringLiteral("p1");
    f.createdAt = created;
    f.summary = summary;
    f.source = QStringLiteral("manual");
    return f;
}

FollowupAttachment attachment(const QString &id, const QString &name, qint64 size, const QString &type = QStringLiteral("document"))
{
    FollowupAttachment a;
    a.id = id;
    a.filename = name;
    a.originalFilename = name;
    a.fileType = type;
    a.fileSize = size;
    // A path under /uploads/ starts with a slash like a local file, yet isLocalFilePath must
    // reject it, as attachmentFileHelpers checks.
    a.downloadUrl = QStringLiteral("/uploads/") + name;
    return a;
}

// With no parent the caller owns the card and has to hold it in a smart pointer; with a parent, Qt
// deletes it along with that widget.
FollowupTimelineCard *cardOf(const FollowupCardInputs &in, QWidget *parent = nullptr)
{
    return new FollowupTimelineCard(in, clientDealPanelParts({}).card, {}, parent);
}

// A timeline list over plain cards, filling the rest of the host.
FollowupTimelineList *addList(ThemedWindow &host)
{
    auto *list = new FollowupTimelineList([](const FollowupCardInputs &row, QWidget *parent) {
        return cardOf(row, parent);
    }, &host.window);
    host.column->addWidget(list, 1);
    return list;
}

std::vector<FollowupCardInputs> manyRows(int count, const QString &summary = QStringLiteral("聊了报价"))
{
    std::vector<FollowupCardInputs> rows;
    for (int i = 0; i < count; ++i) {
        FollowupCardInputs row;
        // Rows run newest first, one hour apart: f0 is at 12:00 on June 1, f12 at 00:00 and f13 at
        // 23:00 on May 31. The day flags are not derived from these times; each row keeps the
        // struct defaults unless a test sets them.
        row.followup = note(QStringLiteral("f%1").arg(i), DateTime::local(2024, 6, 1, 12).addSeconds(-3600LL * i), summary);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Qt Test calls this before every test function and every data row. With animations off, the tests
// can read a widget's state right after changing it.
void FollowupTimelineTest::init()
{
    motion::setAnimationsEnabled(false);
}

void FollowupTimelineTest::timeColumn_data()
{
    QTest::addColumn<int>("editedAfter");
    QTest::addColumn<QString>("screenshot");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("badge");
    // The edit mark needs a gap of more than 60 seconds, so 60 and 61 pin both sides of the limit.
    // The last two rows show that either a screenshot or the ai_archive source is enough for the
    // AI badge, even when the source says manual.
    QTest::newRow("edited at 60 s") << 60 << QString() << "manual" << false << "手";
    QTest::newRow("edited at 61 s") << 61 << QString() << "manual" << true << "手";
    QTest::newRow("screenshot, manual source") << 0 << "s1" << "manual" << false << "AI";
    QTest::newRow("ai source") << 0 << QString() << "ai_archive" << false << "AI";
}

void FollowupTimelineTest::timeColumn()
{
    QFETCH(int, editedAfter);
    QFETCH(QString, screenshot);
    QFETCH(QString, source);
    QFETCH(bool, edited);
    QFETCH(QString, badge);
    FollowupCardInputs in;
    in.followup = note(QStringLiteral("f1"), DateTime::local(2024, 3, 5, 9, 7));
    in.followup.updatedAt = in.followup.createdAt.addSeconds(editedAfter);
    // The id is set only for a non-empty value, so the other rows leave the field untouched
    // instead of holding an empty string.
    if (!screenshot.isEmpty())
        in.followup.screenshotId = screenshot;
    in.followup.source = source;
    std::unique_ptr<FollowupTimelineCard> card(cardOf(in));
    QStringList expected{QStringLiteral("3月5日"), QStringLiteral("09:07")};
    if (edited)
        expected.append(QStringLiteral("已编辑"));
    QCOMPARE(card->timeTexts(), expected);
    QCOMPARE(card->sourceText(), badge);
    // The tooltip gives the edit time, not the creation time: 09:07 plus 61 seconds reads 09:08.
    // At 60 seconds the minute has also moved on, but the card does not count as edited and the
    // tooltip must be empty.
    QCOMPARE(card->editedTooltip(),
             edited ? QStringLiteral("编辑于 3月5日 09:") + twoDigits(7 + (editedAfter >= 60 ? 1 : 0)) : QString());
    // Only the day's first card carries the date.
    in.firstOfDay = false;
    std::unique_ptr<FollowupTimelineCard> later(cardOf(in));
    QCOMPARE(later->timeTexts().first(), QStringLiteral("09:07"));
}

void FollowupTimelineTest::emptyAndAttachments()
{
    FollowupCardInputs in;
    in.followup = note(QStringLiteral("f1"), DateTime::local(2024, 3, 5, 9), std::nullopt);
    std::unique_ptr<FollowupTimelineCard> empty(cardOf(in));
    QVERIFY(empty->showsEmpty());
    // A follow-up without content still gets a body widget, named after the follow-up's id.
    QVERIFY(empty->findChild<QWidget *>(QStringLiteral("timeline_card_body_f1")));

    // The summary is still missing here, so the attachment alone must end the empty state. 1536
    // bytes is 1.5 times 1024, hence 1.5 KB below.
    in.followup.attachments.push_back(attachment(QStringLiteral("a1"), QStringLiteral("方案.pdf"), 1536));
    std::unique_ptr<FollowupTimelineCard> withFile(cardOf(in));
    QVERIFY(!withFile->showsEmpty());
    const auto *count = withFile->findChild<StyledLabel *>(QStringLiteral("timelineAttachmentCount"));
    QVERIFY(count);
    QCOMPARE(count->text(), QStringLiteral("附件 (1)"));
    const auto tiles = withFile->findChildren<AttachmentTile *>();
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles.first()->sizeText(), QStringLiteral("1.5 KB"));
    QVERIFY(!tiles.first()->wantsCover());

    // Tapping a tile opens that attachment.
    QString opened;
    FollowupCardActions actions;
    actions.openAttachment = [&opened](const FollowupAttachment &a) { opened = a.id; };
    FollowupTimelineCard tapped(in, clientDealPanelParts({}).card, actions);
    tapped.findChild<AttachmentTile *>()->activate();
    QCOMPARE(opened, QStringLiteral("a1"));
}

void FollowupTimelineTest::stageChangeRingAndDayLine()
{
    ThemedWindow host(AppThemeMode::light, QSize(600, 400));
    QVERIFY(host.show());
    FollowupCardInputs newer;
    newer.followup = note(QStringLiteral("n"), DateTime::local(2024, 3, 5, 15));
    newer.followup.salesStage = QStringLiteral("negotiating");
    newer.lastOfDay = false;
    newer.stageChanged = true;
    newer.olderStage = QStringLiteral("proposing");
    newer.changeKind = QStringLiteral("advance");
    // No olderStage is set here, and that is the difference that matters: stageChanged alone must
    // give neither the stage widget nor the warning colour on the node.
    FollowupCardInputs older;
    older.followup = note(QStringLiteral("o"), DateTime::local(2024, 3, 5, 10));
    older.followup.salesStage = QStringLiteral("proposing");
    older.firstOfDay = false;
    older.stageChanged = true; // the oldest one is marked but has nothing to compare with
    auto *a = cardOf(newer, &host.window);
    auto *b = cardOf(older, &host.window);
    host.column->addWidget(a);
    host.column->addWidget(b);
    QVERIFY(a->showsStageChange());
    QVERIFY(a->findChild<QWidget *>(QStringLiteral("timelineStageChange")));
    QCOMPARE(a->nodeColor(), AppPalette::of(a).warning);
    QVERIFY(!b->showsStageChange());
    QVERIFY(!b->findChild<QWidget *>(QStringLiteral("timelineStageChange")));
    QCOMPARE(b->nodeColor(), AppPalette::of(b).border);
    // The newer card's line runs to its bottom and joins the older one.
    QVERIFY(a->nodeLine());
    // The line has no height until the layout has run, so the position check has to wait for it.
    QVERIFY(waitUntil([&] { return a->nodeLine()->height() > 0; }));
    // Maps the line's lower end into the card's coordinates; equality with the card height means
    // no gap before the next card. The older card keeps the default lastOfDay, so it has no line.
    QCOMPARE(a->nodeLine()->mapTo(a, QPoint(0, a->nodeLine()->height())).y(), a->height());
    QVERIFY(!b->nodeLine());
}

void FollowupTimelineTest::listBuildsOnlyVisibleCards()
{
    ThemedWindow host(AppThemeMode::light, QSize(600, 700));
    auto *list = addList(host);
    // The window is shown before the rows arrive, so that the list has a real viewport to decide
    // which cards to build.
    QVERIFY(host.show());
    list->setRows(manyRows(1000));
    const int built = int(list->builtCards().size());
    // The limit is deliberately loose: card heights vary with fonts, but a 700 pixel window needs
    // far fewer than 40 of the 1000 rows.
    QVERIFY2(built > 0 && built < 40, qPrintable(QString::number(built)));
    QVERIFY(list->cardFor(QStringLiteral("f0")));
    QVERIFY(!list->cardFor(QStringLiteral("f500")));
    // Jumping far away must both build the cards at the target and release those left behind. The
    // checks follow without a wait, so scrollToRow has to finish this before it returns.
    list->scrollToRow(500);
    QVERIFY(list->cardFor(QStringLiteral("f500")));
    QVERIFY(!list->cardFor(QStringLiteral("f0")));
    QVERIFY(list->builtCards().size() < 40);
    const QRect shown = list->cardFor(QStringLiteral("f500"))->geometry();
    QVERIFY2(shown.intersects(list->viewport()->rect()), qPrintable(QString::number(shown.y())));
    // The scroll range must account for rows that have no card yet. Fifty estimated row heights is
    // a low bar for 1000 rows, but a range based on the built cards alone could miss it.
    QVERIFY(list->verticalScrollBar()->maximum() > 100 * FollowupTimelineList::estimatedRowHeight / 2);
}

void FollowupTimelineTest::reloadKeepsUnchangedCards()
{
    ThemedWindow host(AppThemeMode::light, QSize(600, 700));
    auto *list = addList(host);
    QVERIFY(host.show());
    auto rows = manyRows(200);
    list->setRows(rows);
    // QPointer turns null when its card is deleted, so the later comparison cannot be fooled by a
    // new card allocated at the old address.
    QPointer<FollowupTimelineCard> first = list->cardFor(QStringLiteral("f0"));
    QPointer<FollowupTimelineCard> second = list->cardFor(QStringLiteral("f1"));
    const int made = list->cardsMade();
    rows[1].followup.summary = QStringLiteral("改过的内容");
    list->setRows(rows);
    QCOMPARE(list->cardFor(QStringLiteral("f0")), first.data());
    QVERIFY(list->cardFor(QStringLiteral("f1")) != second.data());
    // Exactly one more card was made: the edited row was rebuilt and the other rows kept theirs.
    QCOMPARE(list->cardsMade(), made + 1);
    // A row that went away takes its card with it.
    rows.erase(rows.begin());
    list->setRows(rows);
    QVERIFY(!list->cardFor(QStringLiteral("f0")));
    QCOMPARE(list->rowCount(), 199);
}

void FollowupTimelineTest::attachmentFileHelpers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<int>("kind");
    // Covers an upper-case extension as well as the last size still shown in bytes; 1024 in the
    // next row is the first shown as KB.
    QTest::newRow("bytes") << "a.PDF" << qint64(1023) << "1023 B" << int(AttachmentFileKind::pdf);
    QTest::newRow("kilobytes") << "b.docx" << qint64(1024) << "1.0 KB" << int(AttachmentFileKind::word);
    // 5 MB plus 512 KB, which is half a megabyte, gives 5.5 MB.
    QTest::newRow("megabytes") << "c.mp3" << qint64(5 * 1024 * 1024 + 512 * 1024) << "5.5 MB" << int(AttachmentFileKind::audio);
    QTest::newRow("other") << "d.zip" << qint64(0) << "0 B" << int(AttachmentFileKind::other);
}

void FollowupTimelineTest::attachmentFileHelpers()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, sizeText);
    QFETCH(int, kind);
    const FollowupAttachment a = attachment(QStringLiteral("a"), name, size);
    QCOMPARE(formatFileSize(a), sizeText);
    QCOMPARE(int(fileKindFromName(a)), kind);
    QVERIFY(isLocalFilePath(QStringLiteral("/home/u/a.png")));
    QVERIFY(!isLocalFilePath(QStringLiteral("/uploads/a.png")));
    // The scheme has to be recognised whatever its letter case.
    QVERIFY(!isLocalFilePath(QStringLiteral("HTTPS://x/a.png")));
    QVERIFY(!isLocalFilePath(QString()));
}

void FollowupTimelineTest::timelinePictures()
{
    for (const bool dark : {false, true}) {
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(640, 760));
        auto *banner = new FollowupRefreshFailedBanner([] {}, &host.window);
        host.column->addWidget(banner);
        auto *list = addList(host);
        QVERIFY(host.show());
        std::vector<FollowupCardInputs> rows = manyRows(5);
        rows[0].followup.salesStage = QStringLiteral("negotiating");
        rows[0].stageChanged = true;
        rows[0].olderStage = QStringLiteral("proposing");
        // Together with firstOfDay being false on the next row, this joins the first two rows into
        // one day.
        rows[0].lastOfDay = false;
        rows[0].followup.needs = {QStringLiteral("报价单"), QStringLiteral("演示")};
        rows[0].followup.amount = QStringLiteral("5万");
        rows[0].followup.nextAction = QStringLiteral("发送方案");
        rows[0].followup.attachments = {attachment(QStringLiteral("a1"), QStringLiteral("方案.pdf"), 20480),
                                        attachment(QStringLiteral("a2"), QStringLiteral("录音.m4a"), 3 << 20)};
        rows[1].followup.salesStage = QStringLiteral("proposing");
        rows[1].firstOfDay = false;
        rows[2].followup.summary.reset();
        list->setRows(rows);
        QVERIFY(banner->retryButton()->isVisible());
        QCOMPARE(banner->retryButton()->label(), QStringLiteral("重试"));
        auto *top = list->cardFor(QStringLiteral("f0"));
        QVERIFY(top && top->isVisible());
        QVERIFY(list->cardFor(QStringLiteral("f2"))->showsEmpty());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("followup_timeline_%1.png").arg(paletteSuffix(dark))));
        // The body is drawn on the palette's surface.
        const QImage shot = host.window.grab().toImage();
        // Samples 6 pixels in from the body's bottom right corner, to land on plain background
        // instead of the edge or the content.
        QWidget *body = top->body();
        const QPoint inside = body->mapTo(&host.window, QPoint(body->width() - 6, body->height() - 6));
        // mapTo works in logical pixels but the image is indexed in device pixels, so the point is
        // scaled: at a ratio of 2, (100, 50) becomes (200, 100).
        QCOMPARE(shot.pixelColor(inside * shot.devicePixelRatio()).name(), AppPalette::of(body).surface.name());
    }
}

} // namespace corvana::test
