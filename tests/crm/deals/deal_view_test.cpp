/*
 * Builds the deal widgets in themed windows and checks what they show: texts and visibility
 * through accessors, colours by grabbing the drawn widget and sampling pixels. Dialogs are found
 * through the static DialogRoute::topmost(), so a test closes what it opened before it looks for
 * the next one. The screenshot flag, the URL opener and the file-exists check are static too, and
 * a test that replaces one resets it at its end. The last test also saves pictures of the widgets
 * and dialogs in both palettes.
 */
#include "deals_test.h"

#include "app/account/device_flow.h"
#include "app/core/feature_flags.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/crm/deals/widgets/followup_attachment_dialog.h"
#include "app/crm/deals/widgets/project_delete_dialog.h"
#include "app/crm/deals/widgets/project_followup_states.h"
#include "app/crm/deals/widgets/project_form_dialog.h"
#include "app/crm/deals/widgets/project_header_card.h"
#include "app/crm/deals/widgets/screenshot_thumbnails.h"
#include "app/crm/deals/widgets/stage_marks.h"
#include "app/crm/deals/widgets/won_contract_prompt.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <array>

namespace corvana::test {

namespace {

const AppPalette &lightPalette()
{
    return AppPalette::light();
}

// The ids are fixed, so two deals made here differ only in stage and name, and the remaining
// fields keep their defaults.
Project deal(const QString &stage, const QString &name = QStringLiteral("华东扩容"))
{
    Project p;
    p.id = QStringLiteral("p1");
    p.companyId = QStringLiteral("k1");
    p.name = name;
    p.salesStage = stage;
    return p;
}

// Close enough for an antialiased sample of a filled area.
bool near(const QColor &a, const QColor &b)
{
    // Each channel may be off by 3 at most, so 0x33 matches 0x36 but not 0x37. Alpha is not
    // compared.
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

QColor sample(QWidget *w, QPoint at)
{
    // The grabbed image is in device pixels while the point is in widget coordinates. At a ratio
    // of 2, the point (10, 5) reads pixel (20, 10); without the factor a high-density screen would
    // sample the wrong spot.
    return w->grab().toImage().pixelColor(at * w->devicePixelRatioF());
}

void closeRoutes()
{
    // Dialogs can be stacked, so this goes on until none is left. The short wait lets the finished
    // route's events run, and the explicit flush delivers deferred deletes, which plain event
    // processing can leave queued.
    while (DialogRoute *route = DialogRoute::topmost()) {
        route->finish(0);
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QStringList banners(QWidget *window)
{
    QStringList out;
    // A removed banner can still be a child of the window, so it is filtered out here. The rest
    // come back as "title|message", which lets one list comparison check both texts.
    for (auto *b : window->findChildren<NoticeBanner *>())
        if (!b->isRemoved())
            out.append(b->title() + QLatin1Char('|') + b->message());
    return out;
}

QString savePng(const QString &path)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xCC));
    // QImage::save() does not create folders, so the parent is made first. A failed save returns
    // an empty string, which then fails the caller's checks on the path or what it opens.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path) ? path : QString();
}

} // namespace

void DealViewTest::stageBars_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<QList<bool>>("reached");
    QTest::addColumn<int>("bold");
    // A row with a pill text expects no steps, so its reached list stays empty and is not read. In
    // the other rows, bold is the index of the current step, or -1 when no label is bold.
    QTest::newRow("won") << "won" << "已成交" << QList<bool>{} << -1;
    QTest::newRow("lost") << "lost" << "已流失" << QList<bool>{} << -1;
    QTest::newRow("proposing") << "proposing" << "" << QList<bool>{true, true, true, false} << 2;
    QTest::newRow("initial") << "initial" << "" << QList<bool>{true, false, false, false} << 0;
    // An unknown key still draws the four steps, but none is reached and none is bold.
    QTest::newRow("unknown key") << "custom" << "" << QList<bool>{false, false, false, false} << -1;
}

void DealViewTest::stageBars()
{
    QFETCH(QString, stage);
    QFETCH(QString, pill);
    QFETCH(QList<bool>, reached);
    QFETCH(int, bold);
    ThemedWindow host(AppThemeMode::light, QSize(360, 80));
    auto *bar = new ProjectStageBar(stage);
    host.column->addWidget(bar);
    QVERIFY(host.show());
    const AppPalette &p = lightPalette();
    QCOMPARE(bar->isPill(), !pill.isEmpty());
    QCOMPARE(bar->pillText(), pill);
    if (bar->isPill()) {
        // The two pill rows are won and lost, so anything other than won is expected in the danger
        // colour.
        const QColor expected = stage == u"won" ? p.success : p.danger;
        QCOMPARE(bar->pillColor(p), expected);
        // Never the four steps: the pill's tint fills where a step would be.
        const QColor tint = sample(bar, QPoint(bar->sizeHint().width() - 4, bar->height() / 2));
        QVERIFY2(!near(tint, p.background), qPrintable(tint.name()));
        return;
    }
    QCOMPARE(bar->stepLabel(2), QStringLiteral("方案报价"));
    QCOMPARE(bar->stepLabel(3), QStringLiteral("谈判中"));
    // Four equal steps share the width left by three gaps of 8. A bar 360 wide gives (360 - 24) /
    // 4 = 84 per step, so the samples fall at x = 42, 134, 226 and 318, in the middle of each step
    // and 2 pixels down.
    const qreal step = (bar->width() - 3 * 8) / 4.0;
    for (int i = 0; i < ProjectStageBar::stepCount; ++i) {
        QCOMPARE(bar->isReached(i), reached[i]);
        QCOMPARE(bar->isLabelBold(i), i == bold);
        const QColor shown = sample(bar, QPoint(int(i * (step + 8) + step / 2), 2));
        if (reached[i])
            QVERIFY2(near(shown, bar->barColor(i, p)), qPrintable(QString::number(i) + shown.name()));
        else
            QVERIFY2(!near(shown, ProjectStageBar::stepColor(salesStageOrder()[i], p)), qPrintable(shown.name()));
    }
    if (bold >= 0)
        QCOMPARE(bar->labelColor(bold, p), ProjectStageBar::stepColor(stage, p));
    if (stage == u"proposing")
        QCOMPARE(bar->labelColor(2, p), p.warning);
    // Picks a step that is not the current one, whose label must stay in the tertiary colour. Step
    // 3 serves unless it is the bold one, in which case step 0 does.
    QCOMPARE(bar->labelColor(bold == 3 ? 0 : 3, p), p.textTertiary);
}

void DealViewTest::headerCardActions()
{
    QStringList ran;
    ProjectHeaderCard::Actions actions;
    actions.setDefault = [&] { ran.append(QStringLiteral("default")); };
    actions.edit = [&] { ran.append(QStringLiteral("edit")); };
    actions.remove = [&] { ran.append(QStringLiteral("delete")); };
    ProjectHeaderCard defaultCard(deal(QStringLiteral("initial"), QStringLiteral("默认商机")), true, actions);
    // The flag true marks the deal as the default already, so the card has no button for making it
    // so.
    QVERIFY(!defaultCard.setDefaultButton());
    QCOMPARE(defaultCard.deleteButton()->toolTip(), QStringLiteral("删除商机"));
    QCOMPARE(defaultCard.editButton()->toolTip(), QStringLiteral("编辑商机"));
    defaultCard.deleteButton()->activate();

    // The extra button is created without a parent. The card must adopt it, as the parent check
    // below shows, and then deletes it along with itself.
    auto *summary = new CorvanaButton(QStringLiteral("查看总结"));
    ProjectHeaderCard other(deal(QStringLiteral("won")), false, actions, summary);
    QCOMPARE(other.nameText(), QStringLiteral("华东扩容"));
    QVERIFY(other.setDefaultButton());
    QCOMPARE(other.setDefaultButton()->label(), QStringLiteral("设为默认"));
    QCOMPARE(summary->parentWidget(), &other);
    QVERIFY(other.stageBar()->isPill());
    other.setDefaultButton()->activate();
    other.editButton()->activate();
    // The list also proves that each button runs its own action exactly once, in the order the
    // buttons were pressed: delete on the first card, then the two on the second.
    QCOMPARE(ran, (QStringList{QStringLiteral("delete"), QStringLiteral("default"), QStringLiteral("edit")}));
}

// A long deal name was cut off mid-glyph under "设为默认".
void DealViewTest::longNameWrapsBesideTheButtons()
{
    // Twenty characters four times over make 80, too many for one line beside the buttons, so the
    // label has to wrap.
    const QString longName = QStringLiteral("非常长的商机名称测试一二三四五六七八九十").repeated(4);
    ThemedWindow host(AppThemeMode::light, QSize(620, 240));
    const ProjectHeaderCard::Actions actions{[] {}, [] {}, [] {}};
    auto *card = new ProjectHeaderCard(deal(QStringLiteral("initial"), longName), false, actions);
    host.column->addWidget(card);
    // The card sits in a column of the window's width, which it must not widen.
    host.window.setFixedSize(620, 240);
    QVERIFY(host.show());
    auto *name = card->findChild<StyledLabel *>(QStringLiteral("projectName"));
    QVERIFY(name);
    auto fits = [name] {
        // Measures the height the wrapped text needs at the label's present width. The huge
        // rectangle height keeps the measurement from being limited, so a result taller than the
        // label means cut-off text.
        const QRect needed = name->fontMetrics().boundingRect(QRect(0, 0, name->contentsRect().width(), 100000),
                                                              Qt::TextWordWrap, name->plainText());
        return needed.height() <= name->contentsRect().height();
    };
    // Retries because the height depends on the width, and the layout may settle only after the
    // window is shown. The geometry checks below need that settled layout.
    QTRY_VERIFY(fits());
    QVERIFY(name->geometry().right() < card->setDefaultButton()->geometry().left());
    QVERIFY(card->rect().contains(card->deleteButton()->geometry()));
    QCOMPARE(card->nameText(), longName);
}

void DealViewTest::bannersAndChips()
{
    ThemedWindow host(AppThemeMode::light, QSize(420, 160));
    auto *closed = new StageChangeBanner(QStringLiteral("closed"), QStringLiteral("proposing"), QStringLiteral("won"));
    // Neither "upgrade" nor "custom" is known. The banner must fall back to the type none, with no
    // label and the remove icon, and the chip to 未知, instead of failing.
    auto *odd = new StageChangeBanner(QStringLiteral("upgrade"), QStringLiteral("initial"), QStringLiteral("custom"));
    host.column->addWidget(closed);
    host.column->addWidget(odd);
    QVERIFY(host.show());
    const AppPalette &p = lightPalette();
    QCOMPARE(closed->labelText(), QStringLiteral("已成交"));
    QCOMPARE(closed->chip()->olderText(), QStringLiteral("方案报价"));
    QCOMPARE(closed->chip()->newerText(), QStringLiteral("已成交"));
    QCOMPARE(odd->type(), StageChangeType::none);
    QVERIFY(odd->labelText().isEmpty());
    QCOMPARE(StageChangeBanner::lookFor(odd->type(), p).icon, Glyph::remove);
    QCOMPARE(odd->chip()->newerText(), QStringLiteral("未知"));
    // The strip's tint and its bottom line, as drawn.
    const auto look = StageChangeBanner::lookFor(StageChangeType::closed, p);
    // The look's background is translucent, so the drawn pixel is a blend: colour × alpha + window
    // background × (1 - alpha), per channel. With alpha 0.1, a channel of 0.2 over 1.0 gives 0.02
    // + 0.9 = 0.92. The sample sits near the top right corner, away from the text.
    QVERIFY(near(sample(closed, QPoint(closed->width() - 3, 3)), QColor::fromRgbF(
        look.background.redF() * look.background.alphaF() + p.background.redF() * (1 - look.background.alphaF()),
        look.background.greenF() * look.background.alphaF() + p.background.greenF() * (1 - look.background.alphaF()),
        look.background.blueF() * look.background.alphaF() + p.background.blueF() * (1 - look.background.alphaF()))));
    QCOMPARE(ProjectStageBadge(QStringLiteral("negotiating")).text(), QStringLiteral("谈判中"));
    QCOMPARE(ProjectStageBadge(QStringLiteral("x")).text(), QStringLiteral("未知"));
}

void DealViewTest::remotePairs_data()
{
    QTest::addColumn<QStringList>("thumbnails");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("singleImage");
    QTest::addColumn<QStringList>("pairs");
    auto texts = [](std::initializer_list<const char *> items) {
        QStringList out;
        for (const char *item : items)
            out.append(QString::fromUtf8(item));
        return out;
    };
    // Server paths follow the base; "thumbnail>full".
    auto pair = [](const char *thumbnail, const char *full) {
        // Mirrors the rule under test: only paths that begin with /uploads/ get the base in front.
        // Another leading slash isn't enough, so /home/u/shots/a.png stays as it is.
        auto at = [](const char *stored) {
            const QString text = QString::fromUtf8(stored);
            return text.startsWith(u"/uploads/") ? QStringLiteral("http://h:9") + text : text;
        };
        return at(thumbnail) + QLatin1Char('>') + at(full);
    };
    // Thumbnails and images are paired by position. With two thumbnails and one image, a goes with
    // A, and b, having no partner, stands in as its own full picture.
    QTest::newRow("missing full image repeats the thumbnail")
        << texts({"/uploads/t/a", "/uploads/t/b"}) << texts({"/uploads/i/A"}) << "" << ""
        << QStringList{pair("/uploads/t/a", "/uploads/i/A"), pair("/uploads/t/b", "/uploads/t/b")};
    QTest::newRow("single thumbnail without image")
        << QStringList{} << QStringList{} << "/uploads/t/t" << "" << QStringList{pair("/uploads/t/t", "/uploads/t/t")};
    QTest::newRow("single with its image")
        << QStringList{} << QStringList{} << "/uploads/t/t" << "/uploads/i/T" << QStringList{pair("/uploads/t/t", "/uploads/i/T")};
    // The single address counts only when the list is empty; otherwise t would add a second tile
    // beside a.
    QTest::newRow("single ignored beside the list")
        << texts({"/uploads/t/a"}) << QStringList{} << "/uploads/t/t" << "" << QStringList{pair("/uploads/t/a", "/uploads/t/a")};
    QTest::newRow("absolute addresses kept") << texts({"https://cdn.x/a.png"}) << QStringList{} << "" << ""
                                             << QStringList{pair("https://cdn.x/a.png", "https://cdn.x/a.png")};
    QTest::newRow("a device path stays a path") << texts({"/home/u/shots/a.png"}) << QStringList{} << "" << ""
                                                << QStringList{pair("/home/u/shots/a.png", "/home/u/shots/a.png")};
    QTest::newRow("nothing") << QStringList{} << QStringList{} << "" << "" << QStringList{};
}

void DealViewTest::remotePairs()
{
    QFETCH(QStringList, thumbnails);
    QFETCH(QStringList, images);
    QFETCH(QString, single);
    QFETCH(QString, singleImage);
    QFETCH(QStringList, pairs);
    Followup f;
    f.thumbnailUrls = thumbnails;
    f.imageUrls = images;
    // An empty cell leaves the optional unset, so the rows test a missing address and not one that
    // is present but blank.
    if (!single.isEmpty())
        f.thumbnailUrl = single;
    if (!singleImage.isEmpty())
        f.imageUrl = singleImage;
    QStringList shown;
    for (const auto &pair : ScreenshotThumbnails::remotePairs(f, QStringLiteral("http://h:9")))
        shown.append(pair.thumbnail + QLatin1Char('>') + pair.full);
    QCOMPARE(shown, pairs);
    // Set before the strip is built, so that it takes its tiles from the remote pairs and not from
    // local files.
    FeatureFlags::setLocalScreenshotStorage(false);
    ScreenshotThumbnails strip(f, QStringLiteral("http://h:9"));
    QCOMPARE(strip.tiles().size(), pairs.size());
    QCOMPARE(strip.isHidden(), pairs.isEmpty());
}

void DealViewTest::localThumbnailTap()
{
    SyncFixture fx;
    FeatureFlags::setLocalScreenshotStorage(true);
    const QString present = savePng(QDir::homePath() + QStringLiteral("/shots/a.png"));
    Followup f;
    // Three paths should give two tiles: the empty one is dropped, and the missing file keeps a
    // tile in the failed state. If the picture could not be saved, its path would be empty too and
    // the count would be 1.
    f.localImagePaths = {present, QDir::homePath() + QStringLiteral("/shots/gone.png"), QString()};
    ThemedWindow host(AppThemeMode::light, QSize(320, 120));
    auto *strip = new ScreenshotThumbnails(f, QString());
    host.column->addWidget(strip);
    QVERIFY(host.show());
    QVERIFY(strip->isLocal());
    QCOMPARE(strip->tiles().size(), 2);
    QCOMPARE(strip->tiles()[0]->state(), ThumbnailTile::State::shown);
    QCOMPARE(strip->tiles()[1]->state(), ThumbnailTile::State::failed);

    strip->tiles()[0]->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<ImagePreviewDialog *>(); }));
    closeRoutes();
    // Checking the missing file must run to its end without opening a dialog.
    QVERIFY(runTask(strip->checkLocalFile(f.localImagePaths[1])));
    QVERIFY(!DialogRoute::topmost());

    // The co_return is never reached, but it makes the lambda a coroutine. The exception is
    // therefore held in the task and surfaces when that is awaited, as with a real failed check,
    // instead of flying out of the call.
    ScreenshotThumbnails::setExistsCheck([](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("disk gone");
        co_return true;
    });
    QVERIFY(runTask(strip->checkLocalFile(present)));
    QVERIFY(!DialogRoute::topmost());
    QCOMPARE(SyncFixture::logCount(QStringLiteral("读取本地缩略图存在性失败")), 1);
    // Needed before the next step: with the throwing check still in place, the hidden strip would
    // open nothing for the wrong reason.
    ScreenshotThumbnails::setExistsCheck({});

    // A strip no longer shown opens nothing.
    host.window.hide();
    // The same file opened a preview earlier, so the hidden window is the only thing that can keep
    // the dialog away here.
    QVERIFY(runTask(strip->checkLocalFile(present)));
    QVERIFY(!DialogRoute::topmost());
    FeatureFlags::setLocalScreenshotStorage(false);
}

void DealViewTest::attachmentOpening()
{
    SyncFixture fx;
    ThemedWindow host(AppThemeMode::light, QSize(640, 480));
    QVERIFY(host.show());
    const QString base = QStringLiteral("http://api.test");
    // One attachment is changed step by step below, and each step relies on the fields set before
    // it.
    FollowupAttachment a;
    a.id = QStringLiteral("a1");
    a.originalFilename = QStringLiteral("现场.png");
    a.fileType = QStringLiteral("image");
    a.fileSize = 2048;
    a.downloadUrl = QStringLiteral("/uploads/a.png");

    // A server path is remote; without a thumbnail the image gets the dialog.
    openFollowupAttachment(&host.window, a, base);
    auto *info = DialogRoute::topmost() ? DialogRoute::topmost()->findChild<AttachmentInfoDialog *>() : nullptr;
    QVERIFY(info);
    QCOMPARE(info->fullAddress(), base + QStringLiteral("/uploads/a.png"));
    QCOMPARE(info->thumbnailAddress(), QString());
    QCOMPARE(info->sizeLine(), QStringLiteral("文件大小: 2.0 KB"));
    // The type line depends on the MIME type, which is unset here; the fileType "image" does not
    // fill the gap.
    QCOMPARE(info->typeLine(), QStringLiteral("文件类型: 未知"));
    QCOMPARE(DialogRoute::topmost()->findChild<DialogFrame *>()->titleLabel()->text(), QStringLiteral("现场.png"));
    closeRoutes();

    // With a thumbnail to show, a remote image goes straight to the picture view, and the
    // information dialog must not appear.
    a.thumbnailUrl = QStringLiteral("/uploads/a_t.png");
    openFollowupAttachment(&host.window, a, base);
    QVERIFY(DialogRoute::topmost() && DialogRoute::topmost()->findChild<ScreenshotImageRef *>());
    QVERIFY(!DialogRoute::topmost()->findChild<AttachmentInfoDialog *>());
    closeRoutes();

    // Now the address is a file on disk. It opens in the local preview even though the thumbnail
    // from the previous step is still set.
    a.downloadUrl = savePng(QDir::homePath() + QStringLiteral("/store/a.png"));
    openFollowupAttachment(&host.window, a, base);
    QVERIFY(DialogRoute::topmost() && DialogRoute::topmost()->findChild<ImagePreviewDialog *>());
    closeRoutes();

    QList<QUrl> opened;
    // Stands in for the system's opener, so that no outside program starts. Returning true reports
    // the address as opened.
    setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    a.fileType = QStringLiteral("document");
    openFollowupAttachment(&host.window, a, base);
    QVERIFY(waitUntil([&] { return !opened.isEmpty(); }));
    QCOMPARE(opened.front(), QUrl::fromLocalFile(a.downloadUrl));
    QVERIFY(!DialogRoute::topmost());
    // The opener refers to the local list above, so it has to go before that list does; a later
    // call would write to a dead object.
    setUrlOpener({});
}

void DealViewTest::attachmentDownloadOutcome()
{
    ThemedWindow host(AppThemeMode::light, QSize(640, 480));
    QVERIFY(host.show());
    FollowupAttachment a;
    a.originalFilename = QStringLiteral("a.pdf");
    a.mimeType = QStringLiteral("application/pdf");
    std::optional<QString> answer = QStringLiteral("/home/u/Documents/attachments/a.pdf");
    int asked = 0;
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame.
    // Keeping it in a variable outside the loop keeps them valid for both rounds.
    AttachmentDownload download = [&](FollowupAttachment) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return answer;
    };
    for (const bool saved : {true, false}) {
        // The second round answers with no path, which stands for a failed download. The lambda
        // sees the change because it captured the variable by reference.
        if (!saved)
            answer.reset();
        DialogRoute *route = AttachmentInfoDialog::show(&host.window, a, QString(), QString(), download);
        // Finishing the dialog may delete its route before the wait looks at it. The guarded
        // pointer then turns null, and the wait takes that as finished as well.
        QPointer<DialogRoute> guard(route);
        auto *body = route->findChild<AttachmentInfoDialog *>();
        QCOMPARE(body->typeLine(), QStringLiteral("文件类型: application/pdf"));
        body->downloadButton()->activate();
        QVERIFY(waitUntil([&] { return !guard || guard->isFinished(); }));
    }
    QCOMPARE(asked, 2);
    QCOMPARE(banners(&host.window),
             (QStringList{QStringLiteral("文件已下载|已保存「a.pdf」到「attachments」"), QStringLiteral("操作失败|下载失败")}));
    // A file directly under the root has no folder name to mention, so the text falls back to the
    // bare file name.
    QCOMPARE(AttachmentInfoDialog::savedMessage(QStringLiteral("/a.pdf")), QStringLiteral("a.pdf"));

    // The dialog closed while the file came: no toast.
    QTimer arrival;
    arrival.setSingleShot(true);
    AttachmentDownload slow = [&arrival](FollowupAttachment) -> QCoro::Task<std::optional<QString>> {
        // The capture is read before the wait only: the closed dialog drops this function.
        auto arriving = qCoro(&arrival, &QTimer::timeout);
        co_await arriving;
        co_return QStringLiteral("/tmp/a.pdf");
    };
    DialogRoute *route = AttachmentInfoDialog::show(&host.window, a, QString(), QString(), slow);
    auto downloading = route->findChild<AttachmentInfoDialog *>()->download();
    closeRoutes();
    // Started only after the dialog is gone. Closing runs the event loop, so an earlier start
    // could let the file arrive while the dialog was still open, and the case would not be tested.
    arrival.start(0);
    QVERIFY(waitUntil([&] { return downloading.isReady(); }));
    // Still the two notices of the loop above; a third would mean that the closed dialog had
    // reported its download.
    QCOMPARE(banners(&host.window).size(), 2);
}

void DealViewTest::followupStates()
{
    ThemedWindow host(AppThemeMode::light, QSize(400, 400));
    int retries = 0;
    auto *error = new ProjectFollowupsError(QStringLiteral("跟进记录加载失败，请重试"), [&] { ++retries; });
    host.column->addWidget(error);
    auto *panel = new QWidget;
    panel->setMinimumHeight(200);
    host.column->addWidget(panel);
    // The colour is given as a pointer to a palette member, not as a value, so the same argument
    // serves the light and the dark palette.
    auto *add = new AddFollowupButton({}, &AppPalette::accent, panel);
    QVERIFY(host.show());
    QCOMPARE(error->message(), QStringLiteral("跟进记录加载失败，请重试"));
    QCOMPARE(error->retryButton()->label(), QStringLiteral("重试"));
    error->retryButton()->activate();
    QCOMPARE(retries, 1);
    // Hidden until the follow-up editor brings its action.
    QVERIFY(add->isHidden());
    int presses = 0;
    add->setOnPressed([&] { ++presses; });
    QVERIFY(add->isVisible());
    // QRect::right() is left + width - 1, hence the extra 1. In a panel 300 wide with an inset of
    // 10, the button's right edge must be at 289.
    QCOMPARE(add->geometry().right(), panel->width() - 1 - AddFollowupButton::edgeInset);
    QCOMPARE(add->geometry().bottom(), panel->height() - 1 - AddFollowupButton::edgeInset);
    QVERIFY(near(sample(add, QPoint(add->width() / 2, 6)), lightPalette().accent));
    add->activate();
    QCOMPARE(presses, 1);
}

void DealViewTest::screens()
{
    SyncFixture fx;
    for (const bool dark : {true, false}) {
        const QString suffix = paletteSuffix(dark);
        const AppPalette &p = dark ? AppPalette::dark() : AppPalette::light();
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(560, 980));
        const ProjectHeaderCard::Actions actions{[] {}, [] {}, [] {}};
        auto *open = new ProjectHeaderCard(deal(QStringLiteral("proposing")), false, actions);
        auto *won = new ProjectHeaderCard(deal(QStringLiteral("won"), QStringLiteral("默认商机")), true, actions,
                                          new CorvanaButton(QStringLiteral("查看总结"), [] {},
                                                            CorvanaButtonVariant::success, CorvanaButtonSize::small));
        host.column->addWidget(open);
        host.column->addWidget(won);
        for (const char *stage : {"lost", "negotiating", "custom"})
            host.column->addWidget(new ProjectStageBar(QString::fromLatin1(stage)));
        // Each row is the change type, the older stage and the newer stage, in the order the
        // banner's constructor takes them.
        const std::array<std::array<const char *, 3>, 6> banners{{{"closed", "negotiating", "won"},
                                                                  {"lost", "won", "lost"},
                                                                  {"reactivate", "lost", "qualifying"},
                                                                  {"rollback", "negotiating", "proposing"},
                                                                  {"advance", "initial", "qualifying"},
                                                                  {"none", "initial", "initial"}}};
        auto *badges = new QWidget;
        auto *badgeRow = new QHBoxLayout(badges);
        for (const QString &key : salesStageOrder())
            badgeRow->addWidget(new ProjectStageBadge(key));
        badgeRow->addStretch(1);
        host.column->addWidget(badges);
        for (const auto &b : banners)
            host.column->addWidget(new StageChangeBanner(QString::fromLatin1(b[0]), QString::fromLatin1(b[1]),
                                                         QString::fromLatin1(b[2])));
        auto *states = new QWidget;
        auto *statesRow = new QHBoxLayout(states);
        statesRow->addWidget(new ProjectFollowupsEmpty);
        statesRow->addWidget(new ProjectFollowupsError(QStringLiteral("跟进记录加载失败，请重试"), [] {}));
        states->setMinimumHeight(240);
        host.column->addWidget(states);
        // The button belongs to the panel as its child but is not in the layout, so it floats over
        // the two states.
        new AddFollowupButton([] {}, &AppPalette::accent, states);
        host.column->addStretch(1);
        QVERIFY(host.show());
        // The card stands on the surface colour; the default deal's card has no "设为默认".
        QVERIFY(near(sample(open, QPoint(open->width() / 2, 4)), p.surface));
        // isVisible() is true only once the window is shown, so these checks have to follow
        // show().
        QVERIFY(open->setDefaultButton() && open->setDefaultButton()->isVisible());
        QVERIFY(!won->setDefaultButton() && won->deleteButton()->isVisible());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("deal_view_%1.png").arg(suffix)));

        FollowupAttachment a;
        // The long name makes the picture show how the dialog copes with a title wider than it.
        a.originalFilename = QStringLiteral("华东扩容-报价单-第二版-含税价格与交付计划说明.pdf");
        a.fileSize = 356'000;
        AttachmentInfoDialog::show(&host.window, a, QString(), QString(), {});
        QVERIFY(DialogRoute::topmost());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("deal_attachment_dialog_%1.png").arg(suffix)));
        closeRoutes();

        // This returns a task that is still waiting for the answer, and the dialog may appear only
        // once events have run; hence the wait before looking for it.
        auto deleting = confirmDeleteProject(&host.window, QStringLiteral("华东扩容"));
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        QVERIFY(DialogRoute::topmost()->findChild<ProjectDeleteConfirmDialog *>());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("deal_delete_dialog_%1.png").arg(suffix)));
        closeRoutes();
        // Closing the route answers the dialog, and the task must be done before this round ends,
        // because the window it was given is destroyed then. The form and the contract prompt
        // below follow the same pattern.
        QVERIFY(waitUntil([&] { return deleting.isReady(); }));

        auto editing = ProjectFormDialog::show(&host.window, deal(QStringLiteral("negotiating")), {QStringLiteral("二期")});
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("deal_form_dialog_%1.png").arg(suffix)));
        closeRoutes();
        QVERIFY(waitUntil([&] { return editing.isReady(); }));

        auto prompting = wonContractPromptDialog(&host.window, QStringLiteral("华东扩容"));
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("deal_won_prompt_%1.png").arg(suffix)));
        closeRoutes();
        QVERIFY(waitUntil([&] { return prompting.isReady(); }));
    }
}

} // namespace corvana::test
