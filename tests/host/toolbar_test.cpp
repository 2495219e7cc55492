/*
 * Exercises the editor's toolbar panel, from the pure placement, filter, storage and time
 * functions up to a whole window fed with synthetic mouse and key events. Editor ties a window to
 * a fake suggestion source that holds preload and search requests until the case answers them,
 * which makes the order of answers controllable. The usual path is to build an Editor, drag a
 * selection so that the panel and its customer field appear, type or click, answer, then read the
 * window's state. The data-driven cases keep their expected numbers in rows that the matching
 * function fetches.
 */
#include "host_tests.h"

#include "fake_suggestion_source.h"
#include "host/editor/corvana_toast_panel.h"
#include "host/editor/customer_suggestions.h"
#include "host/editor/editor_layout.h"
#include "host/editor/editor_widgets.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"
#include "tests/support/zone_scope.h"

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

using namespace corvana::host;
using corvana::host::test::client;

namespace {

// A primary screen of 800 × 600 with nothing reserved, the same size as the picture from
// screenshot().
ScreenInfo screenInfo()
{
    ScreenInfo info;
    info.name = QStringLiteral("fake");
    info.geometry = QRect(0, 0, 800, 600);
    info.availableGeometry = info.geometry;
    info.primary = true;
    return info;
}

QImage screenshot()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(236, 240, 244));
    return image;
}

// Sends a press, a move to the halfway point, a move to the end and a release. The release reports
// no button as held, as Qt does once the last one is up. All four are delivered synchronously, so
// the view's state can be read right after.
void drag(QWidget *view, const QPointF &from, const QPointF &to)
{
    auto send = [view](QEvent::Type type, const QPointF &at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, from);
    send(QEvent::MouseMove, (from + to) / 2);
    send(QEvent::MouseMove, to);
    send(QEvent::MouseButtonRelease, to);
}

// Window, fake source and a log of completions for one case. The source is shared, so the case
// sees the requests the window makes. The completion callback captures this, so an Editor has to
// stay where it was built.
struct Editor
{
    std::shared_ptr<test::FakeSuggestionSource> source = std::make_shared<test::FakeSuggestionSource>();
    std::unique_ptr<ScreenshotEditorWindow> window;
    QStringList completions;

    explicit Editor(const QString &folder, const QList<CustomerSuggestion> &cached = {})
        : window(std::make_unique<ScreenshotEditorWindow>(screenInfo(), screenshot(), test::folderFileMaker(folder)))
    {
        // The cache is filled before the window gets the source. With no cached customers the key
        // is left out altogether, not stored as an empty list.
        if (!cached.isEmpty())
            source->lists.insert(kAutocompleteCacheKey, cacheFromSuggestions(cached));
        window->setSuggestionSource(source);
        window->onComplete = [this](const QString &, const std::optional<QString> &name, const std::optional<QString> &id) {
            completions.append(name.value_or(QString()) + QLatin1Char('|') + id.value_or(QStringLiteral("<none>")));
        };
        window->makeKeyAndOrderFront();
        // A widget reports focus only while its window is the active one, and the focus check on
        // the customer field depends on that.
        QApplication::setActiveWindow(window.get());
    }

    // Selects (100, 100, 200, 100): the field sits below it.
    QLineEdit *select(const QRectF &area = QRectF(100, 100, 200, 100))
    {
        // QRectF::bottomRight() is the true corner, not one less as with QRect, so the default
        // area is dragged from (100, 100) to (300, 200).
        drag(window->selectionView(), area.topLeft(), area.bottomRight());
        return window->customerTextField();
    }

    // Takes the pending requests out before calling them: each is answered once, and a request
    // made by a callback goes to the emptied list instead of changing the one being walked.
    void answerPreload(const QList<CustomerSuggestion> &items)
    {
        const auto answers = std::exchange(source->preloads, {});
        for (const auto &answer : answers)
            answer(items);
    }
};

// Typed one character at a time, as a user (or an input method) would: the
// field's textEdited runs for each, which QTest's Latin-1 keys cannot do here.
void typeText(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        // The key code is 0 because the field inserts the event's text, which can be any
        // character.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Counts from 1: stem "客户" with 3 gives 客户1 to 客户3 with the ids id-1 to id-3.
QList<CustomerSuggestion> numbered(const QString &stem, int count)
{
    QList<CustomerSuggestion> out;
    for (int i = 1; i <= count; ++i)
        out.append(client(stem + QString::number(i), QStringLiteral("id-%1").arg(i)));
    return out;
}

} // namespace

void ToolbarTest::init()
{
    // Each case and each data row gets its own folder for saved files, deleted with the object.
    m_dir = std::make_unique<QTemporaryDir>();
}

void ToolbarTest::cleanup()
{
    // The current toast belongs to the process, not to a window, so it could otherwise show up in
    // the next case.
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        delete toast;
    m_dir.reset();
}

void ToolbarTest::placement_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<bool>("above");
    QTest::addColumn<int>("brushTop");
    // A window of 800 × 600.
    QTest::newRow("bottom gap 106: below") << QRectF(200, 100, 200, 394) << QRect(30, 502, 540, 88) << false << 596;
    // The selection ends at 495 and leaves 105, one short of the 106 that an 8 gap, the 88 high
    // panel and a 10 margin take. The panel goes above, at 300 − 8 − 88 = 204, and the brush panel
    // above that, at 204 − 6 − 36 = 162.
    QTest::newRow("bottom gap 105: above") << QRectF(200, 300, 200, 195) << QRect(30, 204, 540, 88) << true << 162;
    // Neither side has room, so the panel lies over the selection at 600 − 10 − 88 = 502. This
    // counts as not above, which puts the brush panel at 502 + 88 + 6 = 596.
    QTest::newRow("full screen: 10 from the bottom") << QRectF(0, 0, 800, 600) << QRect(130, 502, 540, 88) << false << 596;
    // Centred on x = 20 the 540 wide panel would start at −250, so it is held at 10. In the next
    // row it would start at 510 and is held at 800 − 540 − 10 = 250.
    QTest::newRow("far left: 10 inside") << QRectF(0, 100, 40, 40) << QRect(10, 148, 540, 88) << false << 242;
    QTest::newRow("far right: 10 inside") << QRectF(760, 100, 40, 40) << QRect(250, 148, 540, 88) << false << 242;
}

void ToolbarTest::placement()
{
    QFETCH(QRectF, selection);
    QFETCH(QRect, panel);
    QFETCH(bool, above);
    QFETCH(int, brushTop);
    const ToolbarPlacement placed = placeEditingToolbar(selection, QSize(800, 600));
    QCOMPARE(placed.panel, panel);
    QCOMPARE(placed.aboveSelection, above);
    // Centred over the tool group, on the side away from the selection.
    QCOMPARE(placed.brushPanel, QRect(panel.x() + 368, brushTop, 104, 36));
}

void ToolbarTest::toolsFollowTheOverlay()
{
    Editor e(m_dir->path());
    QLineEdit *field = e.select();
    // The field has focus as soon as the selection is made, so a user can type without clicking it
    // first.
    QVERIFY(field && field->hasFocus());
    ScreenshotEditorWindow *w = e.window.get();
    QVERIFY(!w->undoMosaicBtn()->isEnabled());
    QVERIFY(!w->brushSizePanel()->isVisible());
    // Long capture comes later: its button is there, and off.
    QCOMPARE(w->longCaptureBtn()->toolTip(), QStringLiteral("长截图（点击开始，再次点击关闭）"));
    QVERIFY(!w->longCaptureBtn()->isEnabled());

    w->mosaicToolBtn()->click();
    QCOMPARE(w->selectionView()->activeTool(), EditorTool::mosaic);
    QCOMPARE(w->mosaicToolBtn()->backdrop(), QColor(Qt::white));
    QVERIFY(w->brushSizePanel()->isVisible());
    // The buttons are fetched once and their rings read again after the size changes, so the same
    // widgets must be updated rather than replaced.
    const QList<BrushDotButton *> dots = w->brushButtons();
    QCOMPARE(dots.size(), 3);
    QCOMPARE(dots.at(1)->ringWidth(), 2.5); // the medium brush of the overlay's start
    QCOMPARE(dots.at(0)->ringWidth(), 0.0);

    // With mosaic on, a drag inside the selection paints a stroke instead of starting a new
    // selection.
    drag(w->selectionView(), QPointF(130, 130), QPointF(160, 130));
    QVERIFY(w->undoMosaicBtn()->isEnabled());
    w->undoMosaicBtn()->click();
    QVERIFY(w->selectionView()->currentMosaicStrokes().isEmpty());
    QVERIFY(!w->undoMosaicBtn()->isEnabled());

    // Tags count from 0, so 2 is the third dot. Its ring moves over at once, but the panel hides a
    // little later, hence the polling below.
    w->setBrushSizeFromTag(2);
    QCOMPARE(w->selectionView()->brushRadius(), 22.0);
    QCOMPARE(dots.at(2)->ringWidth(), 2.5);
    QCOMPARE(dots.at(1)->ringWidth(), 0.0);
    QTRY_VERIFY(!w->brushSizePanel()->isVisible());
    // Tag 3 is past the last dot and is ignored: the radius stays at 22.
    w->setBrushSizeFromTag(3);
    QCOMPARE(w->selectionView()->brushRadius(), 22.0);
    // The next finished stroke brings the panel back while mosaic stays on.
    drag(w->selectionView(), QPointF(130, 150), QPointF(160, 150));
    QVERIFY(w->brushSizePanel()->isVisible());
    w->mosaicToolBtn()->click();
    QVERIFY(!w->brushSizePanel()->isVisible());
    QCOMPARE(w->mosaicToolBtn()->backdrop(), QColor(Qt::transparent));
}

void ToolbarTest::newPanelStartsEmpty()
{
    Editor e(m_dir->path(), {client(QStringLiteral("星河科技"), QStringLiteral("c1"))});
    QLineEdit *field = e.select();
    typeText(field, QStringLiteral("星河"));
    QTRY_VERIFY(e.window->dropdownView());
    // While the list is open, Return takes the highlighted row, here the first and sole match.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->text(), QStringLiteral("星河科技"));
    QCOMPARE(e.window->selectedCompanyId, std::optional<QString>(QStringLiteral("c1")));
    e.window->retakeScreenshot();
    // The field is fetched again, as the panel made for the new selection may hold another widget.
    field = e.select(QRectF(300, 200, 120, 80));
    QVERIFY(field);
    QVERIFY(field->text().isEmpty());
    // An id left over from the first shot would tie the second one to the wrong customer.
    QVERIFY(!e.window->selectedCompanyId);
}

void ToolbarTest::localFilterAndEmptyField()
{
    // "ab" matches in any case and anywhere in the company name or the contact: 星河 gets in through
    // its contact Abby, Cab through its end. The result keeps the pool's order.
    const QList<CustomerSuggestion> pool{client(QStringLiteral("AB商贸")), client(QStringLiteral("星河"), {}, QStringLiteral("Abby")),
                                         client(QStringLiteral("Cab")), client(QStringLiteral("无关"))};
    QStringList names;
    for (const CustomerSuggestion &s : localFilter(pool, QStringLiteral("ab")))
        names.append(s.companyName);
    QCOMPARE(names, (QStringList{QStringLiteral("AB商贸"), QStringLiteral("星河"), QStringLiteral("Cab")}));
    // The query is not trimmed: the leading space has to match too, and nothing here contains "
    // ab".
    QVERIFY(localFilter(pool, QStringLiteral(" ab")).isEmpty());
    const QList<CustomerSuggestion> twelve = numbered(QStringLiteral("客户"), 12);
    // All twelve match and the first eight are kept, so the last one is 客户8.
    const QList<CustomerSuggestion> eight = localFilter(twelve, QStringLiteral("客户"));
    QCOMPARE(eight.size(), 8);
    QCOMPARE(eight.last().companyName, QStringLiteral("客户8"));
    // Recent picks first; without any, the pool's first three.
    QCOMPARE(emptyQuerySuggestions({}, twelve).size(), 3);
    QCOMPARE(emptyQuerySuggestions({client(QStringLiteral("最近"))}, twelve).first().companyName, QStringLiteral("最近"));
}

void ToolbarTest::storedLists()
{
    test::FakeSuggestionSource source;
    // Twenty-five different names go in and the cache stops at twenty.
    for (int i = 1; i <= 25; ++i)
        bumpAutocompleteCache(source, QStringLiteral("客户%1").arg(i), std::nullopt, std::nullopt);
    QCOMPARE(source.lists.value(kAutocompleteCacheKey).size(), 20);
    // Newest first and at most three, the list runs: 甲; 乙 甲; 丙 乙 甲; 甲 丙 乙; 丁 甲 丙. The fourth save
    // moves 甲 to the front, and the fifth pushes 乙 out.
    saveRecentSelection(source, client(QStringLiteral("甲"), QStringLiteral("c1"), QStringLiteral("张三")));
    saveRecentSelection(source, client(QStringLiteral("乙")));
    saveRecentSelection(source, client(QStringLiteral("丙")));
    saveRecentSelection(source, client(QStringLiteral("甲"), QStringLiteral("c1")));
    saveRecentSelection(source, client(QStringLiteral("丁")));
    QList<CustomerSuggestion> recents = recentsFromMaps(source.lists.value(kRecentSelectionsKey));
    QStringList names;
    for (const CustomerSuggestion &s : recents)
        names.append(s.companyName);
    // A repeat pick leaves one entry, in front; a fourth name drops the oldest.
    QCOMPARE(names, (QStringList{QStringLiteral("丁"), QStringLiteral("甲"), QStringLiteral("丙")}));
    // Saved without contact and id: empty texts, read back as none.
    const QMap<QString, QString> stored = source.lists.value(kRecentSelectionsKey).first();
    QCOMPARE(stored.value(QStringLiteral("id")), QString());
    QCOMPARE(stored.value(QStringLiteral("contact_name")), QString());
    QVERIFY(!recents.first().id && !recents.first().contactName);
    const StoredMaps cache = source.lists.value(kAutocompleteCacheKey);
    // Saving a recent pick also bumps the autocomplete cache, so 丁 and 甲 now lead it while the
    // size stays at twenty.
    QCOMPARE(cache.size(), 20);
    QCOMPARE(cache.first().value(QStringLiteral("company")), QStringLiteral("丁"));
    QCOMPARE(cache.at(1).value(QStringLiteral("company")), QStringLiteral("甲"));
    QCOMPARE(cache.at(1).value(QStringLiteral("id")), QStringLiteral("c1"));
    // 甲 was saved twice, so a bump has to move the existing entry rather than add a second.
    int copies = 0;
    for (const auto &map : cache)
        copies += map.value(QStringLiteral("company")) == QStringLiteral("甲");
    QCOMPARE(copies, 1);
    QVERIFY(parseTimeText(cache.first().value(QStringLiteral("last_active_at"))));
    // The stamp is stored in UTC, marked by the Z, and must parse back through parseTimeText().
    QVERIFY(cache.first().value(QStringLiteral("last_active_at")).endsWith(QLatin1Char('Z')));
}

void ToolbarTest::relativeTime_data()
{
    QTest::addColumn<QDateTime>("point");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    const QDateTime noon(QDate(2026, 6, 15), QTime(12, 0));
    QTest::newRow("30 s") << noon.addSecs(-30) << noon << QStringLiteral("刚刚");
    QTest::newRow("59 min") << noon.addSecs(-59 * 60) << noon << QStringLiteral("59分钟前");
    QTest::newRow("earlier today") << noon.addSecs(-3 * 3600) << noon << QStringLiteral("今天");
    // Two minutes apart, yet on different dates: the calendar day is looked at before the minutes,
    // otherwise this would read as two minutes ago.
    QTest::newRow("23:59 seen at 00:01") << QDateTime(QDate(2026, 6, 14), QTime(23, 59))
                                         << QDateTime(QDate(2026, 6, 15), QTime(0, 1)) << QStringLiteral("昨天");
    QTest::newRow("6 days") << noon.addDays(-6) << noon << QStringLiteral("6天前");
    // Units are rounded down in this row and the next two: 13 days hold one full week, 59 days
    // fall short of two months of 30, and 400 days hold one year.
    QTest::newRow("13 days") << noon.addDays(-13) << noon << QStringLiteral("1周前");
    QTest::newRow("59 days") << noon.addDays(-59) << noon << QStringLiteral("1月前");
    QTest::newRow("400 days") << noon.addDays(-400) << noon << QStringLiteral("1年前");
    // A point in the future, as a clock running ahead can give, reads as just now rather than as a
    // negative time.
    QTest::newRow("later today") << noon.addSecs(3600) << noon << QStringLiteral("刚刚");
    // Over the spring change: 23 hours apart, yet two calendar days.
    QTest::newRow("over a DST change") << QDateTime(QDate(2026, 3, 28), QTime(0, 30))
                                       << QDateTime(QDate(2026, 3, 30), QTime(0, 10)) << QStringLiteral("2天前");
}

void ToolbarTest::relativeTime()
{
    // The row over the clock change needs a zone that switches between 28 and 30 March 2026, as
    // Berlin does. Under the machine's own zone that row might cross no change at all.
    corvana::test::ZoneScope zone("Europe/Berlin");
    QFETCH(QDateTime, point);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(relativeTimeString(point, now), text);
}

void ToolbarTest::preloadFillsPoolAndCache()
{
    Editor e(m_dir->path(), {client(QStringLiteral("缓存客户"))});
    QLineEdit *field = e.select();
    // The cached customer is in the pool before any answer, and the selection has sent one preload
    // that stays open until the case answers it.
    QCOMPARE(e.window->allCustomers.size(), 1);
    QCOMPARE(e.source->preloads.size(), 1);
    // No chips before the answer: the pool is the cache's until then.
    QVERIFY(!e.window->recentChipsContainer()->isVisible());
    typeText(field, QStringLiteral("北"));
    // 缓存客户 does not contain 北, so there is no list and the badge marks the text as a new customer.
    QVERIFY(!e.window->dropdownView());
    QVERIFY(e.window->newBadgeLabel()->isVisible());
    e.answerPreload({client(QStringLiteral("北辰"), QStringLiteral("b1"))});
    // The field's text runs again against the new pool.
    QVERIFY(e.window->dropdownView());
    QVERIFY(!e.window->newBadgeLabel()->isVisible());
    // Still one entry, but now b1: the answer replaces the cached customers instead of being
    // merged with them.
    QCOMPARE(e.source->lists.value(kAutocompleteCacheKey).size(), 1);
    QCOMPARE(e.source->lists.value(kAutocompleteCacheKey).first().value(QStringLiteral("id")), QStringLiteral("b1"));

    // An empty answer empties the pool and the stored cache.
    Editor second(m_dir->path(), {client(QStringLiteral("缓存客户"))});
    second.source->lists = e.source->lists;
    QVERIFY(second.select());
    QCOMPARE(second.window->allCustomers.size(), 1);
    second.answerPreload({});
    QVERIFY(second.window->allCustomers.isEmpty());
    QVERIFY(second.source->lists.value(kAutocompleteCacheKey).isEmpty());
    // The key stays with an empty list under it, so an emptied cache differs from one never
    // written.
    QVERIFY(second.source->lists.contains(kAutocompleteCacheKey));
    QVERIFY(!second.window->recentChipsContainer()->isVisible());
}

void ToolbarTest::searchAnswersFollowTheText()
{
    Editor e(m_dir->path());
    QLineEdit *field = e.select();
    typeText(field, QStringLiteral("星"));
    typeText(field, QStringLiteral("河"));
    // Both characters fall within the debounce time, so no request goes out for 星 alone and the
    // first one carries 星河.
    QVERIFY(e.source->searches.isEmpty());
    QTRY_COMPARE(e.source->searchedTexts(), QStringList{QStringLiteral("星河")});
    typeText(field, QStringLiteral("科"));
    // Both requests are now open, which lets the older be answered first. Each entry pairs the
    // text searched for with the callback that takes its answer.
    QTRY_COMPARE(e.source->searches.size(), 2);
    // The older text's answer is dropped.
    e.source->searches.at(0).second({client(QStringLiteral("星河旧"))});
    QVERIFY(!e.window->dropdownView());
    QVERIFY(e.window->newBadgeLabel()->isVisible());
    e.source->searches.at(1).second({client(QStringLiteral("星河科技"), QStringLiteral("x1"))});
    QVERIFY(e.window->dropdownView());
    QVERIFY(!e.window->newBadgeLabel()->isVisible());
    // A pick sets the text without a new search; editing it after drops the id.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->text(), QStringLiteral("星河科技"));
    QCOMPARE(e.window->selectedCompanyId, std::optional<QString>(QStringLiteral("x1")));
    // Waits past the debounce time, since a search set off by the pick would not show up any
    // sooner.
    QTest::qWait(e.window->searchDebounceMs + 100);
    QCOMPARE(e.source->searches.size(), 2);
    QVERIFY(e.completions.isEmpty());
    typeText(field, QStringLiteral("二"));
    QVERIFY(!e.window->selectedCompanyId);
    // Backspace restores the exact picked name, but the id stays gone: any edit cuts the link, and
    // matching text does not renew it.
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!e.window->selectedCompanyId);
    // Deleting the text hides the list and the badge and brings the chips back.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!e.window->dropdownView());
    QVERIFY(!e.window->newBadgeLabel()->isVisible());
    QVERIFY(e.window->recentChipsContainer()->isVisible()); // the pick became a recent entry
}

void ToolbarTest::highlightStaysInView()
{
    Editor e(m_dir->path(), numbered(QStringLiteral("客户"), 8));
    QLineEdit *field = e.select();
    typeText(field, QStringLiteral("客户"));
    // The pointer is kept through all the arrow keys below, so moving the highlight must not
    // rebuild the list.
    SuggestionDropdown *list = e.window->dropdownView();
    QVERIFY(list);
    QCOMPARE(list->height(), 200);
    QCOMPARE(list->highlightedIndex(), 0);
    // Eight rows of 44 need 352 but the list is 200 high: the last row starts at 308 and is
    // reached by scrolling.
    QVERIFY(!list->isRowVisible(7));
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(e.window->highlightedIndex, 7);
    QVERIFY(list->isRowVisible(7));
    QTest::keyClick(field, Qt::Key_Down); // wraps to the first, scrolled back
    QCOMPARE(e.window->highlightedIndex, 0);
    QVERIFY(list->isRowVisible(0));
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(e.window->highlightedIndex, 7);
    QVERIFY(list->isRowVisible(7));
    // This first Return takes the highlighted customer and closes the list without completing,
    // which the empty log below confirms.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->text(), QStringLiteral("客户8"));
    QCOMPARE(e.window->selectedCompanyId, std::optional<QString>(QStringLiteral("id-8")));
    QVERIFY(!e.window->dropdownView());
    QVERIFY(e.completions.isEmpty());
    // With no list, Return confirms.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(e.completions, QStringList{QStringLiteral("客户8|id-8")});
}

void ToolbarTest::dropdownOrigin_data()
{
    QTest::addColumn<QRectF>("field");
    QTest::addColumn<int>("listHeight");
    QTest::addColumn<std::optional<QRectF>>("selection");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("above");
    // A window 600 high, a list 240 wide.
    const std::optional<QRectF> none;
    // The list starts 2 below the field: 100 + 30 + 2 = 132.
    QTest::newRow("room below") << QRectF(100, 100, 240, 30) << 200 << none << 132 << false;
    // Below the field 600 − 480 = 120 is left for a list of 200, so it goes above, at 450 − 2 −
    // 200 = 248.
    QTest::newRow("short below, room above") << QRectF(100, 450, 240, 30) << 200 << none << 248 << true;
    QTest::newRow("short both ways: below") << QRectF(100, 150, 240, 30) << 200 << none << 182 << false;
    // Three rows of 44 make 132. Above, the list would span 166 to 298 and cover the selection,
    // which runs from 150 to 290; below, it starts at 332, clear of it.
    QTest::newRow("off the selection below") << QRectF(100, 300, 240, 30) << 132
                                             << std::optional<QRectF>(QRectF(50, 150, 400, 140)) << 332 << false;
    // The mirror case: below, 332 to 464 would cover the selection at 340 to 440, while above, 166
    // to 298 is clear.
    QTest::newRow("off the selection above") << QRectF(100, 300, 240, 30) << 132
                                             << std::optional<QRectF>(QRectF(50, 340, 400, 100)) << 166 << true;
    // Below, 282 to 482 lies wholly on the selection, an overlap of 200. Above, 48 to 248 shares
    // 100 to 248 with it, which is 148, so above wins.
    QTest::newRow("both cover: the smaller overlap") << QRectF(100, 250, 240, 30) << 200
                                                     << std::optional<QRectF>(QRectF(50, 100, 400, 440)) << 48 << true;
}

void ToolbarTest::dropdownOrigin()
{
    QFETCH(QRectF, field);
    QFETCH(int, listHeight);
    QFETCH(std::optional<QRectF>, selection);
    QFETCH(int, top);
    QFETCH(bool, above);
    const DropdownOrigin origin = computeDropdownOrigin(field, listHeight, 240, 600, selection);
    QCOMPARE(origin.top, top);
    QCOMPARE(origin.above, above);
}

void ToolbarTest::chips()
{
    const QString longName = QStringLiteral("一个名字非常非常长以至于一枚标签放不下的客户有限责任公司");
    Editor e(m_dir->path());
    // Stored before the selection is made, because the chips are expected as soon as the panel
    // appears. Four entries go in and three chips come out.
    e.source->lists.insert(kRecentSelectionsKey,
                           recentsToMaps({client(QStringLiteral("甲"), {}, QString()), client(longName),
                                          client(QStringLiteral("丙"), {}, QStringLiteral("王五")),
                                          client(QStringLiteral("丁"))}));
    QVERIFY(e.select());
    const QList<ChipButton *> shown = e.window->recentChipsContainer()->findChildren<ChipButton *>();
    QCOMPARE(shown.size(), 3);
    // The empty contact is stored as empty text and read back as none, so the chip shows the name
    // alone.
    QCOMPARE(shown.at(0)->fullTitle(), QStringLiteral("甲"));
    // A chip is at most 180 wide; a longer title is shortened with an ellipsis when shown.
    QCOMPARE(shown.at(1)->width(), 180);
    QVERIFY(shown.at(1)->shownTitle().endsWith(QChar(0x2026)));
    QCOMPARE(shown.at(2)->fullTitle(), QStringLiteral("丙 · 王五"));
    QCOMPARE(shown.at(1)->x(), shown.at(0)->x() + shown.at(0)->width() + 8);
    QCOMPARE(shown.at(0)->x(), 38);
    shown.at(2)->click();
    // The field gets the company name alone, without the contact shown on the chip.
    QCOMPARE(e.window->customerTextField()->text(), QStringLiteral("丙"));
    QTRY_VERIFY(!e.window->recentChipsContainer()->isVisible());

    // A pool record with an empty contact: "name · ".
    Editor pool(m_dir->path());
    QVERIFY(pool.select());
    pool.answerPreload({client(QStringLiteral("乙"), QStringLiteral("p1"), QString())});
    const QList<ChipButton *> poolChips = pool.window->recentChipsContainer()->findChildren<ChipButton *>();
    QCOMPARE(poolChips.size(), 1);
    // With no recent picks the chips come straight from the pool, without the trip through storage
    // that turns an empty contact into none, so the separator stays.
    QCOMPARE(poolChips.first()->fullTitle(), QStringLiteral("乙 · "));
}

void ToolbarTest::savesPanelScreenshot()
{
    // All three names contain 星, so one character lists them all, and the records lack different
    // parts: the second has no contact, the third neither id nor time.
    QList<CustomerSuggestion> pool{
        {QStringLiteral("c1"), QStringLiteral("星河科技"), QStringLiteral("张三"), QDateTime::currentDateTime().addDays(-3)},
        {QStringLiteral("c2"), QStringLiteral("星辰贸易"), std::nullopt, QDateTime::currentDateTime().addSecs(-600)},
        {std::nullopt, QStringLiteral("星海物流"), QStringLiteral("李四"), std::nullopt}};
    Editor e(m_dir->path());
    QLineEdit *field = e.select(QRectF(150, 80, 420, 220));
    e.answerPreload(pool);
    QTest::qWait(20);
    // Each picture is taken before the next input, as the same window moves from chips to list to
    // badge.
    const QImage chipsShot = e.window->grab().toImage();
    typeText(field, QStringLiteral("星"));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::qWait(20);
    const QImage listShot = e.window->grab().toImage();
    // setText() does not emit textEdited, so this clearing is not a user edit; the typing that
    // follows is. 新客户 matches nothing in the pool, which brings up the badge.
    field->setText(QString());
    typeText(field, QStringLiteral("新客户"));
    QTest::qWait(20);
    const QImage badgeShot = e.window->grab().toImage();
    // Stored ahead of the pixel checks, so the pictures are there to look at when one of them
    // fails.
    test::saveArtifact(chipsShot, QStringLiteral("host-editor-toolbar-chips.png"));
    test::saveArtifact(listShot, QStringLiteral("host-editor-toolbar-dropdown.png"));
    test::saveArtifact(badgeShot, QStringLiteral("host-editor-toolbar-badge.png"));

    const QRect panel = e.window->editingToolbarView()->geometry();
    const auto at = [](const QImage &shot, const QPoint &p) {
        const qreal r = shot.devicePixelRatio();
        return shot.pixelColor(int(p.x() * r), int(p.y() * r));
    };
    // The chips row: a light grey pill after "最近".
    QVERIFY(at(chipsShot, panel.topLeft() + QPoint(16 + 38 + 4, 52 + 14)).lightness() > 200);
    // The list under the field, its second row highlighted.
    const QRect fieldBox(panel.topLeft() + QPoint(70, 11), QSize(240, 30));
    // QRect::bottom() is the last row inside the box, so adding 3 gives the list's top edge, 2
    // below the field. Then 44 skips the first row and 22 reaches the middle of the second.
    const QPoint secondRow(fieldBox.left() + 150, fieldBox.bottom() + 3 + 44 + 22);
    QCOMPARE(at(listShot, secondRow).rgb(), SuggestionDropdown::highlightColour.rgb());
    const QPoint firstRow(fieldBox.left() + 150, fieldBox.bottom() + 3 + 22);
    // Plain white here shows that the highlight moved on with the Down key and did not stay on
    // both rows.
    QCOMPARE(at(listShot, firstRow).rgb(), QColor(Qt::white).rgb());
    // The badge in the system red at the field's right end.
    const QColor badge = at(badgeShot, panel.topLeft() + QPoint(286, 19));
    // Ranges instead of an exact colour leave room for smoothed edges and small differences in the
    // shade of red.
    QVERIFY2(badge.red() > 230 && badge.green() < 90 && badge.blue() < 90, qPrintable(badge.name()));
    // The confirm glyph in green on the tool group.
    QVERIFY(e.window->confirmButton()->isVisible());
    QCOMPARE(e.window->confirmButton()->tint(), QColor(40, 167, 69));
}
