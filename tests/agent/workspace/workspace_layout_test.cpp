/*
 * Checks how the workspace page lays itself out at different window widths and what closes or
 * stays when its parts interact. Most tests build a page host, drive its model or click its
 * widgets, let the queued events run and then read the view's geometry and flags. The model is the
 * shared state: open panel, drawer, sidebar width and running partner are set there, and the view
 * must follow. Anything read at page start, such as preferences, partners or routes, has to be in
 * place before the host is built. The toggle, rail item and selector tests need no page and work
 * on the bare objects.
 */
#include "tests/agent/workspace/workspace_layout_test.h"

#include "app/agent/automations/automation_cards.h"
#include "app/agent/automations/automation_tab.h"
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/partners/autonomy_widgets.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/header_controls.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/partner_sidebar.h"
#include "app/agent/workspace/view/partner_sidebar_frame.h"
#include "app/agent/workspace/view/workspace_side_panel.h"
#include "app/core/date_time.h"
#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/agent/workspace/workspace_page_host.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_automation_routes.h"

#include <QSignalSpy>
#include <QTest>

namespace corvana::test {

namespace {

// How many pixels of `image` are within a few steps of `colour`.
int layoutPixelsNear(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (nearColour(image.pixelColor(x, y), colour, 12))
                ++n;
    return n;
}

// A coroutine that stands in for the stored layout's read. Both arguments are taken by value so
// they live in the coroutine's own frame while it is suspended; references could dangle once the
// calling lambda has returned. Opening the test's own Gate releases this copy, so copies share one
// signal.
QCoro::Task<std::optional<SidebarLayout>> gatedSidebarRead(Gate gate, std::optional<SidebarLayout> stored)
{
    co_await waitForCompletion(gate.signal);
    co_return stored;
}

} // namespace

// The rows sit on both sides of each switch. From 767 to 768 the menu button gives way to an
// inline sidebar; from 1099 to 1100 the panel stops floating and joins the row.
void WorkspaceLayoutTest::layoutByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("sidebarInline");
    QTest::addColumn<bool>("panelInline");
    QTest::newRow("767 mobile") << 767 << int(LayoutSize::mobile) << true << false << false;
    QTest::newRow("768 tablet") << 768 << int(LayoutSize::tablet) << false << true << false;
    QTest::newRow("1099 tablet") << 1099 << int(LayoutSize::tablet) << false << true << false;
    QTest::newRow("1100 desktop") << 1100 << int(LayoutSize::desktop) << false << true << true;
}

void WorkspaceLayoutTest::layoutByWidth()
{
    QFETCH(int, width);
    QFETCH(int, size);
    QFETCH(bool, menu);
    QFETCH(bool, sidebarInline);
    QFETCH(bool, panelInline);
    WorkspacePageHost host(QSize(width, 760));
    QVERIFY(host.ready());
    // A panel has to be open before the checks, because whether it floats, and whether its scrim
    // shows, is only compared for an open one.
    host.model()->openPanel(PanelContent::settings);
    QCoreApplication::processEvents();
    WorkspaceView *view = host.view();
    QCOMPARE(int(view->layoutSize()), size);
    QCOMPARE(view->header()->menuButton()->isVisible(), menu);
    QCOMPARE(view->sidebarInline(), sidebarInline);
    QCOMPARE(view->resizeHandle()->isVisible(), sidebarInline);
    QCOMPARE(view->panelInline(), panelInline);
    QCOMPARE(view->panelFloats(), !panelInline);
    QCOMPARE(view->panelScrim()->isVisible(), !panelInline);
    QVERIFY(view->sidePanel()->isVisible());
    // A tap on the scrim closes the floating panel.
    if (!panelInline) {
        // The panel hangs on the right edge, so the scrim's top left corner is clear of it. No
        // events are processed between the click and the checks: the closing must take effect
        // within the click.
        QTest::mouseClick(view->panelScrim(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!host.model()->sidePanelOpen());
        QVERIFY(!view->sidePanel()->isVisible());
    }
}

void WorkspaceLayoutTest::panelWidthAndFloating()
{
    // The expected widths fit a 28 % share held between two bounds: 1000 gives 280, while 700
    // would give 196 and is raised to 220, and 1500 would give 420 and is cut to 360.
    QCOMPARE(sidePanelWidthFor(700), 220);
    QCOMPARE(sidePanelWidthFor(1000), 280);
    QCOMPARE(sidePanelWidthFor(1500), 360);
    WorkspacePageHost host(QSize(1280, 760));
    QVERIFY(host.ready());
    WorkspaceView *view = host.view();
    host.model()->openPanel(PanelContent::settings);
    QCoreApplication::processEvents();
    QVERIFY(view->panelInline());
    QCOMPARE(view->sidePanel()->width(), sidePanelWidthFor(1280));
    // The open flag survives the resize: the same panel floats at 900.
    QWidget *shownView = view->sidePanel()->view();
    host.resizeTo(900);
    QVERIFY(view->panelFloats());
    QVERIFY(view->panelScrim()->isVisible());
    QCOMPARE(view->sidePanel()->width(), sidePanelWidthFor(900));
    // QRect::right() is left + width - 1, so a panel flush with the view's edge ends at width() -
    // 1.
    QCOMPARE(view->sidePanel()->geometry().right(), view->width() - 1);
    // Comparing the pointers shows that going from inline to floating keeps the same content
    // widget, and with it whatever state the user had in it, instead of building a new one.
    QCOMPARE(view->sidePanel()->view(), shownView);
    // The loop covers both forms: at 700 and 1000 the panel floats, at 1500 it is inline, and the
    // width rule is the same for both.
    for (const int w : {700, 1000, 1500}) {
        host.resizeTo(w);
        QCOMPARE(view->sidePanel()->panelWidth(), sidePanelWidthFor(w));
    }
    // Opening a panel closes the drawer.
    host.model()->closePanel();
    // The drawer belongs to the mobile layout, so the page goes below 768 first. The earlier panel
    // is closed by now, which leaves the opening of the memory panel as the one step that can
    // close the drawer.
    host.resizeTo(700);
    host.model()->openSidebarDrawer();
    QCoreApplication::processEvents();
    QVERIFY(view->drawerShown());
    host.model()->openPanel(PanelContent::memory);
    QCoreApplication::processEvents();
    QVERIFY(!host.model()->sidebarDrawerOpen());
    QVERIFY(!view->drawerShown());
    QVERIFY(view->panelFloats());
}

void WorkspaceLayoutTest::automationTabFitsThePanel_data()
{
    // quickAddWhole tells whether all quick-add chips must be on screen at once. Where it is false
    // they may scroll out of sight, but each must still have its full width.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("quickAddWhole");
    // The page of the default 1200×800 window: less the 180 px sidebar, its
    // 1 px line and the 40 px title bar; its panel floats, 285 px wide.
    QTest::newRow("default window, dark") << QSize(1019, 760) << true << true;
    QTest::newRow("default window, light") << QSize(1019, 760) << false << true;
    QTest::newRow("1200 px page, 336 px panel") << QSize(1200, 800) << false << true;
    // The narrowest panel: the chips may scroll, the cards still fit.
    QTest::newRow("narrowest panel") << QSize(700, 800) << false << false;
}

// Regression: in the default window the automation cards were cut (a fixed
// height taken at 400 px wide, a minimum width of all their buttons side by
// side) and the quick-add row scrolled with its third chip cut to "跟进…".
void WorkspaceLayoutTest::automationTabFitsThePanel()
{
    QFETCH(QSize, window);
    QFETCH(bool, dark);
    QFETCH(bool, quickAddWhole);
    WorkspacePageHost host(window, dark);
    using namespace automation_routes;
    // Long texts without spaces are used on purpose: a card that sized itself to its title or
    // description would outgrow the panel here.
    Json brief = automationJson(QStringLiteral("a1"), QStringLiteral("每日客户跟进提醒与本周重点商机复盘"));
    brief["description"] = "每天早上汇总昨日新增客户、待跟进事项和本周重点商机的推进情况";
    // One day ahead (86400 s), counted from now, so the next run lies in the future whenever the
    // test is run.
    brief["next_run_at"] = DateTime::now().addSeconds(86400).toIso8601String().toStdString();
    auto fake = FakeAutomations::install(host.fx.backend,
                                         {brief, automationJson(QStringLiteral("a2"), QStringLiteral("季度复盘"), true,
                                                                QStringLiteral("one_time"))});
    QVERIFY(host.ready());
    host.model()->openPanel(PanelContent::automation);
    WorkspaceSidePanel *panel = host.view()->sidePanel();
    AutomationTab *tab = nullptr;
    // The list arrives asynchronously and the panel's view may not be the tab yet, so the cast is
    // repeated on every poll. The tab pointer stays set for the checks below once both cards
    // exist.
    QVERIFY(waitUntil([&] {
        tab = qobject_cast<AutomationTab *>(panel->view());
        return tab && !tab->isLoading() && tab->findChildren<AutomationCard *>().size() == 2;
    }));
    // Lets the event loop run briefly so that the layouts settle before widths are measured.
    QTest::qWait(20);
    QCOMPARE(panel->width(), sidePanelWidthFor(window.width()));
    // The picture is saved before the geometry checks, since a failed check returns at once and
    // would leave nothing to look at. Size and theme are in the name so that the rows don't
    // overwrite each other's file.
    QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("automation_panel_%1x%2-%3.png")
                                                   .arg(window.width())
                                                   .arg(window.height())
                                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))));
    const QRect panelRect = panel->rect();
    // Whole on screen: nothing cut by the panel's edge or a scroll view.
    auto whole = [&](QWidget *w) {
        // Two conditions are needed. The rectangle in panel coordinates catches a widget that runs
        // past the panel's edge; the visible region catches one that lies inside the panel but is
        // clipped by a scroll view in between.
        const QRect inPanel(w->mapTo(panel, QPoint(0, 0)), w->size());
        return panelRect.contains(inPanel) && w->visibleRegion().boundingRect() == w->rect();
    };
    for (AutomationCard *card : tab->findChildren<AutomationCard *>()) {
        QVERIFY2(whole(card), qPrintable(card->objectName() + QStringLiteral(" %1 wide in a %2 px panel")
                                                                  .arg(card->width()).arg(panel->width())));
        // A card narrower than its minimum hint would have been squeezed by the layout, with its
        // contents overlapping or cut even though its own rectangle fits the panel.
        QVERIFY(card->width() >= card->minimumSizeHint().width());
        for (CorvanaButton *button : card->findChildren<CorvanaButton *>()) {
            // Below its size hint a button has no room for its whole label, which the check for
            // being on screen would not notice.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->label()));
            QVERIFY2(whole(button), qPrintable(button->label()));
        }
    }
    QList<CorvanaButton *> chips = tab->quickAdd()->buttons();
    QCOMPARE(chips.size(), 3);
    for (CorvanaButton *chip : chips) {
        QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->label()));
        if (quickAddWhole)
            QVERIFY2(whole(chip), qPrintable(chip->label()));
    }
}

// In the narrow layout, choosing a partner in the drawer must close the drawer no later than the
// selection is announced. Looking only at the final state could not tell this order from the
// reverse, so the drawer flag is sampled inside the model's signal.
void WorkspaceLayoutTest::drawerClosesBeforeItsActions()
{
    WorkspacePageHost host(QSize(700, 760));
    QVERIFY(host.ready());
    WorkspaceView *view = host.view();
    QVERIFY(!view->sidebarFrame()->isVisible());
    view->header()->menuButton()->activate();
    QCoreApplication::processEvents();
    QVERIFY(view->drawerShown());
    QCOMPARE(view->sidebarFrame()->geometry().left(), 0);
    // Empty until partner b is first seen as selected, which keeps "not selected yet" apart from a
    // drawer that was closed.
    std::optional<bool> drawerAtSelection;
    QObject::connect(host.model(), &AgentWorkspaceModel::changed, &host.root, [&] {
        // Only the first signal that shows the new selection counts. Later ones would report a
        // closed drawer even if it had closed too late.
        if (!drawerAtSelection && host.model()->selectedPartnerId() == std::optional<QString>(QStringLiteral("b")))
            drawerAtSelection = host.model()->sidebarDrawerOpen();
    });
    PartnerSidebarRow *row = view->sidebarFrame()->sidebar()->rowFor(QStringLiteral("b"));
    QVERIFY(row);
    row->activate();
    QVERIFY(waitUntil([&] { return drawerAtSelection.has_value(); }));
    QCOMPARE(*drawerAtSelection, false);
    QVERIFY(!view->drawerShown());
    // The drawer's scrim closes it too.
    host.model()->openSidebarDrawer();
    QCoreApplication::processEvents();
    // The drawer starts at x = 0, so a click 5 px from the right edge, x = 695 here, lands on the
    // scrim beside it.
    QTest::mouseClick(view->drawerScrim(), Qt::LeftButton, {}, QPoint(view->width() - 5, 5));
    QVERIFY(!host.model()->sidebarDrawerOpen());
}

void WorkspaceLayoutTest::sessionFilesToggle_data()
{
    QTest::addColumn<int>("shown"); // -1 closed, else the PanelContent open
    QTest::addColumn<int>("open");  // -1 no argument, 0 false, 1 true
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("raised");
    const int files = int(PanelContent::sessionFiles);
    // The revision goes up only when the files panel comes up from another state. Asking for it
    // while it is already open ("files, true") adds 0, and false closes nothing but the files
    // panel: "settings, false" leaves the settings open.
    QTest::newRow("closed, toggle") << -1 << -1 << files << 1;
    QTest::newRow("files, toggle") << files << -1 << -1 << 0;
    QTest::newRow("memory, toggle") << int(PanelContent::memory) << -1 << files << 1;
    QTest::newRow("settings, false") << int(PanelContent::settings) << 0 << int(PanelContent::settings) << 0;
    QTest::newRow("closed, false") << -1 << 0 << -1 << 0;
    QTest::newRow("files, true") << files << 1 << files << 0;
    QTest::newRow("closed, true") << -1 << 1 << files << 1;
}

void WorkspaceLayoutTest::sessionFilesToggle()
{
    QFETCH(int, shown);
    QFETCH(int, open);
    QFETCH(int, expected);
    QFETCH(int, raised);
    // The toggle is plain model state, so a model without its two collaborators is enough and no
    // page is built.
    AgentWorkspaceModel model(nullptr, nullptr);
    if (shown >= 0)
        model.openPanel(PanelContent(shown));
    // Taken after the starting panel is open, so whatever the setup did to the revision is not
    // counted in the difference.
    const int before = model.sessionFilesRevision();
    // Three inputs are told apart: -1 becomes no argument and flips the panel, 0 asks for closed
    // and 1 for open.
    model.toggleSessionFilesPanel(open < 0 ? std::nullopt : std::optional<bool>(open == 1));
    QCOMPARE(model.sidePanelOpen(), expected >= 0);
    // The content is compared only while a panel is open; for a closed one the model's last
    // content is left unchecked.
    if (expected >= 0)
        QCOMPARE(int(model.sidePanelContent()), expected);
    QCOMPARE(model.sessionFilesRevision() - before, raised);
}

void WorkspaceLayoutTest::sidebarLayout_data()
{
    QTest::addColumn<QVariant>("collapsed"); // invalid: not stored
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<bool>("restoredCollapsed");
    QTest::addColumn<double>("restoredWidth");
    QTest::addColumn<bool>("written"); // the pair was written after the read
    // Restored widths are held between 180 and 400, so 100 comes back as 180 and 900 as 400. A
    // missing width becomes 240, and 240.4 is rounded to 240.
    QTest::newRow("width 100") << QVariant() << QVariant(100.0) << false << 180.0 << false;
    QTest::newRow("width 900") << QVariant() << QVariant(900.0) << false << 400.0 << false;
    QTest::newRow("folded without width") << QVariant(true) << QVariant() << true << 240.0 << false;
    QTest::newRow("nothing stored") << QVariant() << QVariant() << false << 240.0 << true;
    QTest::newRow("0.4 apart") << QVariant(false) << QVariant(240.4) << false << 240.0 << true;
    QTest::newRow("both stored") << QVariant(false) << QVariant(320.0) << false << 320.0 << false;
}

// Restores a stored layout through the page's real read and then changes it once. The later step
// is +10 except at the upper bound: from 400 it has to be -10, since a step up would be clamped
// and change nothing. A folded sidebar gets a step of 0.
void WorkspaceLayoutTest::sidebarLayout()
{
    QFETCH(QVariant, collapsed);
    QFETCH(QVariant, width);
    QFETCH(bool, restoredCollapsed);
    QFETCH(double, restoredWidth);
    QFETCH(bool, written);
    // The last argument leaves the page unbuilt until build() is called. The preferences must be
    // written in between, because the layout is read as the page starts.
    WorkspacePageHost host(QSize(1280, 760), true, false, {}, false);
    PreferencesStore &prefs = PreferencesStore::instance();
    const QString collapsedKey = QString::fromLatin1(sidebarCollapsedKey);
    const QString widthKey = QString::fromLatin1(sidebarWidthKey);
    // An invalid variant leaves the key out of the store altogether, which is a different case
    // from a stored false or 0.
    if (collapsed.isValid())
        prefs.setBool(collapsedKey, collapsed.toBool());
    if (width.isValid())
        prefs.setDouble(widthKey, width.toDouble());
    int writes = 0;
    host.build();
    PartnerSidebarFrame *frame = host.view()->sidebarFrame();
    // The counting saver still calls the real one, so the checks on the preferences store keep
    // their meaning.
    frame->layoutKeeper().setSaver([&](bool c, double w) {
        ++writes;
        auto saving = saveSidebarLayout(c, w);
    });
    QVERIFY(waitUntil([&] { return frame->layoutKeeper().loaded(); }));
    QCOMPARE(host.model()->sidebarCollapsed(), restoredCollapsed);
    QCOMPARE(host.model()->sidebarWidth(), restoredWidth);
    // Folding changes only the frame. The model keeps the width to return to: "folded without
    // width" has 240 in the model while the frame takes the collapsed width.
    QCOMPARE(frame->width(), restoredCollapsed ? PartnerSidebarFrame::collapsedWidth : int(restoredWidth));
    // After the read the restored pair is the last saved one; a pair that differs from what is stored is written.
    QVERIFY(frame->layoutKeeper().lastSaved().has_value());
    QCOMPARE(frame->layoutKeeper().lastSaved()->width, restoredWidth);
    QCOMPARE(frame->layoutKeeper().lastSaved()->collapsed, restoredCollapsed);
    // The write lands after the frame.
    QCoreApplication::processEvents();
    if (written) {
        QCOMPARE(prefs.getDouble(widthKey), std::optional<double>(restoredWidth));
        QCOMPARE(prefs.getBool(collapsedKey), std::optional<bool>(restoredCollapsed));
    } else if (width.isValid()) {
        QCOMPARE(prefs.getDouble(widthKey), std::optional<double>(width.toDouble()));
    }
    // A later change is written once; an unchanged rebuild writes nothing.
    host.model()->resizeSidebar(restoredCollapsed ? 0 : (restoredWidth < 400 ? 10 : -10));
    host.model()->notify();
    QCOMPARE(writes, restoredCollapsed ? 0 : 1);
}

void WorkspaceLayoutTest::sidebarDragAndFold()
{
    Gate gate;
    SidebarLayout stored;
    stored.width = 300;
    // The page's layout read is replaced by one that waits at the gate, which holds the time
    // between page start and loaded layout open for as long as the test needs.
    WorkspacePageHost host(QSize(1280, 760), true, false,
                           [gate, stored] { return gatedSidebarRead(gate, stored); });
    QVERIFY(host.ready());
    AgentWorkspaceModel *model = host.model();
    PartnerSidebarFrame *frame = host.view()->sidebarFrame();
    // Dragging during the read: the stored layout is not applied, the dragged width is saved after it.
    QVERIFY(!frame->layoutKeeper().loaded());
    SidebarResizeHandle *handle = host.view()->resizeHandle();
    QCOMPARE(handle->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 100));
    // Built by hand so that it carries the held left button in its buttons state, as a real drag
    // does, and a position that is exactly 20 px from the press at x = 2.
    QMouseEvent move(QEvent::MouseMove, QPointF(22, 100), handle->mapToGlobal(QPointF(22, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(22, 100));
    // The default 240 plus the 20 px of the drag.
    QCOMPARE(model->sidebarWidth(), 260.0);
    // Nothing may be stored while the read is pending, or the user's earlier layout would be
    // overwritten before it was known.
    QVERIFY(!PreferencesStore::instance().getDouble(QString::fromLatin1(sidebarWidthKey)));
    gate.open();
    QVERIFY(waitUntil([&] { return frame->layoutKeeper().loaded(); }));
    // The read has now delivered 300, but the user dragged in the meantime, so the 260 of the drag
    // wins.
    QCOMPARE(model->sidebarWidth(), 260.0);
    // Written after the frame; the steps of a drag before it share one write, the last width kept.
    const auto storedWidth = [] { return PreferencesStore::instance().getDouble(QString::fromLatin1(sidebarWidthKey)); };
    QVERIFY(waitUntil([&] { return storedWidth() == std::optional<double>(260.0); }));
    QCOMPARE(frame->width(), 260);
    for (const double step : {5.0, 5.0, -3.0})
        model->resizeSidebar(step);
    // No events have run since the three steps, so the store still holds the old width. After they
    // run it holds 260 + 5 + 5 - 3 = 267 in one go.
    QCOMPARE(storedWidth(), std::optional<double>(260.0));
    QCoreApplication::processEvents();
    QCOMPARE(storedWidth(), std::optional<double>(267.0));
    model->resizeSidebar(-7);

    // Drags clamp; a drag while folded changes nothing; folding keeps the width.
    model->resizeSidebar(500);
    // 260 + 500 is held at 400; the next step, 400 - 500, is held at 180.
    QCOMPARE(model->sidebarWidth(), 400.0);
    model->resizeSidebar(-500);
    QCOMPARE(model->sidebarWidth(), 180.0);
    // Brings the width to 240, a value away from both bounds, so that a change made while folded
    // could not be hidden by clamping.
    model->resizeSidebar(60);
    model->setSidebarCollapsed(true);
    QCoreApplication::processEvents();
    QCOMPARE(frame->width(), PartnerSidebarFrame::collapsedWidth);
    QVERIFY(!handle->isVisible());
    QVERIFY(!frame->sidebar()->isExpandedLayout());
    model->resizeSidebar(50);
    // The 50 px were ignored and not merely postponed: unfolding below brings back 240, not 290.
    QCOMPARE(model->sidebarWidth(), 240.0);
    frame->sidebar()->expandButton()->activate();
    QCoreApplication::processEvents();
    QVERIFY(!model->sidebarCollapsed());
    QCOMPARE(frame->width(), 240);
    QVERIFY(frame->sidebar()->isExpandedLayout());
    QCOMPARE(PreferencesStore::instance().getBool(QString::fromLatin1(sidebarCollapsedKey)), std::optional<bool>(false));

    // The content's form follows the width inside the frame: 160 folds, 161 does not.
    PartnerSidebar *sidebar = frame->sidebar();
    // Sets the inner widget's width directly, past the model and the frame, to show that its form
    // depends on its own width and not on the collapsed flag.
    sidebar->setFixedWidth(160);
    QVERIFY(!sidebar->isExpandedLayout());
    sidebar->setFixedWidth(161);
    QVERIFY(sidebar->isExpandedLayout());
}

void WorkspaceLayoutTest::railItems()
{
    QWidget box;
    auto *column = new QVBoxLayout(&box);
    auto *empty = new RailSectionHeader(QString(), &box);
    auto *all = new RailSectionHeader(QStringLiteral("全部"), &box);
    column->addWidget(empty);
    column->addWidget(all);
    box.show();
    QCoreApplication::processEvents();
    // A header without a title hides itself even though its parent is shown, so it takes no room
    // in the rail's column.
    QVERIFY(!empty->isVisible());
    QCOMPARE(empty->height() > 0 && empty->isVisible(), false);
    QVERIFY(all->isVisible());

    Partner partner = testPartner(QStringLiteral("e"));
    partner.depth_tier = QStringLiteral("enhanced");
    RailPartnerAvatar avatar(partner, [] {});
    // The first flag is selection, the second a run in progress. The avatar is never shown here,
    // so the checks ask for its state and not for what is painted.
    avatar.setFlags(false, true);
    QVERIFY(avatar.showsEnhancedDot());
    QVERIFY(avatar.showsRunningRing());
    QCOMPARE(avatar.toolTip(), partner.display_name);
    auto *ring = avatar.findChild<BusyRing *>();
    QVERIFY(ring);
    QCOMPARE(ring->size(), QSize(10, 10));
    avatar.setFlags(true, false);
    QVERIFY(!avatar.showsRunningRing());
    QVERIFY(avatar.isSelected());
}

void WorkspaceLayoutTest::popover_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("folded");
    // The popover takes the window less 32 px, at most 860: 700 gives 668, while 1400 would give
    // 1368 and is capped. The chips fold up to a popover width of 800, so windows of 832 and 833
    // fall on either side.
    QTest::newRow("700, none pending") << 700 << 0 << 668 << true;
    QTest::newRow("832, three") << 832 << 3 << 800 << true;
    QTest::newRow("833, three") << 833 << 3 << 801 << false;
    QTest::newRow("1400, none pending") << 1400 << 0 << 860 << false;
}

void WorkspaceLayoutTest::popover()
{
    QFETCH(int, window);
    QFETCH(int, pending);
    QFETCH(int, width);
    QFETCH(bool, folded);
    WorkspacePageHost host(QSize(window, 760));
    QVERIFY(host.ready());
    host.model()->setAgentBrief(Json{{"pending_count", pending}});
    WorkspaceView *view = host.view();
    ContextButton *button = view->header()->contextButton();
    QCOMPARE(button->badgeShown(), pending > 0);
    QCOMPARE(button->toolTip(), QStringLiteral("上下文（待确认/权限档/规划状态）"));
    button->activate();
    QCoreApplication::processEvents();
    ContextPopover *popover = view->popover();
    QVERIFY(popover && popover->isVisible());
    QCOMPARE(popover->width(), width);
    // The right edge stays 16 px inside the window. For 700 that puts the left edge at 700 - 16 -
    // 668 = 16, for 1400 at 1400 - 16 - 860 = 524.
    QCOMPARE(popover->mapTo(&host.root, QPoint(0, 0)), QPoint(window - 16 - width, 48));
    WorkspaceHeaderChips *chips = popover->chips();
    // The content is 32 px narrower than the popover, so folding at 800 is decided by the
    // popover's width and not by the 768 left for the chips.
    QCOMPARE(chips->width(), width - 32);
    QCOMPARE(chips->isFolded(), folded);
    QCOMPARE(chips->selector()->isVisible(), !folded);
    QCOMPARE(chips->moreChip()->isVisible(), folded);
    QCOMPARE(chips->pendingText(), QStringLiteral("待确认 ") + QString::number(pending));
    const AppPalette &palette = AppPalette::dark();
    const QImage chip = chips->pendingChip()->grab().toImage();
    const QColor wanted = pending > 0 ? palette.warning : palette.textSecondary;
    const QColor other = pending > 0 ? palette.textSecondary : palette.warning;
    // The two counts are compared with each other because smoothed text blends into its
    // background; an exact pixel count would depend on the font.
    QVERIFY(layoutPixelsNear(chip, wanted) > layoutPixelsNear(chip, other));
    // A tap outside closes it.
    QTest::mouseClick(popover->route(), Qt::LeftButton, {}, QPoint(5, 600));
    // The click at x = 5 is outside in all rows, since the popover never starts left of 16. Its
    // removal may come after the click, hence the wait.
    QVERIFY(waitUntil([&] { return !view->popover(); }));
}

void WorkspaceLayoutTest::selectorFit_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("available");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("label");
    QTest::newRow("100 wide") << 1400 << 100 << true << 0;
    // 150 px leave 78 for the label, 72 less. With 300 the same sum would give 228, so 140 shows
    // the label's upper limit.
    QTest::newRow("150 wide") << 1400 << 150 << false << 78;
    QTest::newRow("300 wide") << 1400 << 300 << false << 140;
    // A window of 767 is compact however much room there is; the label width is still worked out
    // from the 300 available.
    QTest::newRow("narrow window") << 767 << 300 << true << 140;
}

void WorkspaceLayoutTest::selectorFit()
{
    QFETCH(int, window);
    QFETCH(int, available);
    QFETCH(bool, compact);
    QFETCH(int, label);
    const SelectorFit fit = permissionSelectorFit(window, available);
    QCOMPARE(fit.compact, compact);
    QCOMPARE(fit.labelWidth, label);
}

void WorkspaceLayoutTest::popoverClosesBeforeItsActions()
{
    WorkspacePageHost host(QSize(1400, 760));
    QVERIFY(host.ready());
    WorkspaceView *view = host.view();
    // The pending chip: closed first, then the pending items.
    view->openContextPopover();
    QCoreApplication::processEvents();
    // A guarded pointer, because closing the popover may delete its route. A null one counts as
    // closed below.
    QPointer<DialogRoute> route = view->popover()->route();
    bool routeUpAtPending = true;
    // Drops the calls recorded during start-up, so the comparison sees only what the pending chip
    // caused.
    host.shell.calls.clear();
    view->popover()->chips()->pendingChip()->activate();
    routeUpAtPending = route && !route->isFinished();
    QCOMPARE(host.shell.calls, QStringList{QStringLiteral("pending")});
    QVERIFY(!routeUpAtPending);
    QVERIFY(waitUntil([&] { return !view->popover(); }));

    // A trust choice: the popover is gone before the flow asks its question.
    PreferencesStore::instance().remove(QString::fromLatin1(trustHintDismissedKey));
    view->openContextPopover();
    QCoreApplication::processEvents();
    route = view->popover()->route();
    view->popover()->chips()->selector()->choose(QStringLiteral("trust"));
    QVERIFY(waitUntil([&] { return host.root.findChild<DialogFrame *>() != nullptr; }));
    // The flow's dialog is up at this point, so the popover's route must be finished or already
    // gone by now.
    QVERIFY(!route || route->isFinished());
    DialogRoute *asking = DialogRoute::topmost();
    // The topmost route has to be a new one; if it were the popover's, finishing it would answer
    // nothing.
    QVERIFY(asking && asking != route);
    asking->finish(0);
    // Waits for the flow to end so that no saving is left under way when the host is destroyed.
    QVERIFY(waitUntil([&] { return !host.model()->settingsFlow()->settingsSaving(); }));
}

void WorkspaceLayoutTest::column_data()
{
    QTest::addColumn<QString>("pending"); // JSON text, empty for none
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("runningPartner"); // "" unknown
    QTest::addColumn<bool>("preparing");
    QTest::addColumn<QString>("autoMode");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("note");
    QTest::addColumn<bool>("workspaceCard");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("notice");
    // The card's type decides where it goes: clarify and plan_confirm use the confirm bar and lock
    // the composer, while another type, or none, becomes a card in the stack.
    const QString clarify = QStringLiteral(R"({"type":"clarify","question":"哪位客户？"})");
    const QString confirm = QStringLiteral(R"({"type":"plan_confirm","plan_id":"p1","preview":"新建跟进"})");
    const QString report = QStringLiteral(R"({"type":"war_report","preview":"本周战报"})");
    const QString untyped = QStringLiteral(R"({"preview":"一张卡"})");
    // The cautious-mode footnote belongs to the plan confirm card; a question has none.
    QTest::newRow("clarify") << clarify << false << "" << false << "cautious" << true << false << false << false << true << false;
    // The footnote needs both the plan_confirm type and the cautious mode; the next row changes
    // only the mode and loses it.
    QTest::newRow("confirm, cautious") << confirm << false << "" << false << "cautious" << true << true << false << false << true << false;
    QTest::newRow("confirm, standard") << confirm << false << "" << false << "standard" << true << false << false << false << true << false;
    QTest::newRow("another type") << report << false << "" << false << "cautious" << false << false << true << false << true << false;
    QTest::newRow("no type") << untyped << false << "" << false << "cautious" << false << false << true << false << true << false;
    QTest::newRow("own run") << "" << true << "a" << false << "cautious" << false << false << false << true << true << false;
    // Partner a is the selected one. A run of b neither makes the composer busy nor offers a stop,
    // but shows the notice instead. Preparing attachments makes it busy all the same, still
    // without a stop. A run whose partner is unknown is treated as the selected partner's own.
    QTest::newRow("another partner's run") << "" << true << "b" << false << "cautious" << false << false << false << false << false << true;
    QTest::newRow("another's run, attaching") << "" << true << "b" << true << "cautious" << false << false << false << true << false << true;
    QTest::newRow("unknown busy partner") << "" << true << "" << false << "cautious" << false << false << false << true << true << false;
}

void WorkspaceLayoutTest::column()
{
    QFETCH(QString, pending);
    QFETCH(bool, running);
    QFETCH(QString, runningPartner);
    QFETCH(bool, preparing);
    QFETCH(QString, autoMode);
    QFETCH(bool, bar);
    QFETCH(bool, note);
    QFETCH(bool, workspaceCard);
    QFETCH(bool, busy);
    QFETCH(bool, stop);
    QFETCH(bool, notice);
    // Left unbuilt so that the extra partners and the settings route are in place before the page
    // first loads them.
    WorkspacePageHost host(QSize(1280, 760), true, false, {}, false);
    Partner enhanced = testPartner(QStringLiteral("d"));
    enhanced.depth_tier = QStringLiteral("enhanced");
    // Enhanced but archived: it must not turn up among the enhanced partners derived below, where
    // only d is expected.
    Partner archived = testPartner(QStringLiteral("e"), false, true);
    archived.depth_tier = QStringLiteral("enhanced");
    host.fx.partners->push_back(enhanced);
    host.fx.partners->push_back(archived);
    agent_config_routes::routeSettings(host.fx.backend, Json{{"auto_mode", autoMode.toStdString()}});
    host.build();
    QVERIFY(host.ready());
    // The settings come in after the page is ready, and the footnote depends on the mode, so
    // checking earlier could see the default.
    QVERIFY(waitUntil([&] { return host.model()->settings().auto_mode == autoMode; }));
    AgentWorkspaceModel *model = host.model();
    // An empty text is not valid JSON and would make the parser throw, so the rows without a card
    // skip it.
    if (!pending.isEmpty())
        model->setPendingCard(Json::parse(pending.toStdString()));
    // Set before the running flag, so the model is never running with a known partner still
    // missing, which would count as the selected partner's own run.
    model->setRunningPartnerId(runningPartner.isEmpty() ? std::nullopt : std::optional<QString>(runningPartner));
    model->setPreparingAttachments(preparing);
    model->setRunning(running);
    QCoreApplication::processEvents();
    ConversationColumn *column = host.view()->conversation();
    const ComposerInputs &inputs = column->composer()->inputs();
    QCOMPARE(column->confirmBar()->isVisible(), bar);
    QCOMPARE(column->confirmBar()->objectName(), QStringLiteral("agent_confirm_bar"));
    // The note may not exist at all when it isn't wanted, so the pointer is tested before its
    // visibility.
    QCOMPARE(column->confirmNote() && column->confirmNote()->isVisible(), note);
    QCOMPARE(inputs.locked, bar);
    QCOMPARE(column->cardStack()->workspaceCard() != nullptr, workspaceCard);
    QCOMPARE(inputs.busy, busy);
    // The stop button is offered through the callback: an empty one means there is nothing the
    // user may stop here.
    QCOMPARE(bool(inputs.onStop), stop);
    QCOMPARE(inputs.blockedText.has_value(), notice);
    if (notice)
        QCOMPARE(*inputs.blockedText, QString::fromUtf16(otherPartnerBusyNotice));
    QCOMPARE(inputs.partnerId, model->selectedPartnerId());
    const ConversationDerived derived = deriveConversation(*model, model->controller());
    QCOMPARE(derived.enhancedPartners.size(), std::size_t(1));
    QCOMPARE(derived.enhancedPartners.front().id, QStringLiteral("d"));
    // Suggestions hide under a confirmation.
    model->setSuggestions({QStringLiteral("再说说"), QStringLiteral("下一步？")});
    QCoreApplication::processEvents();
    QCOMPARE(column->cardStack()->suggestionChips().size(), bar ? 0 : 2);
    // Under a confirmation the list is empty and first() would be invalid, so the chip is looked
    // at only without the bar. A run keeps the suggestions visible but disables them.
    if (!bar)
        QCOMPARE(column->cardStack()->suggestionChips().first()->isEnabled(), !running);
    model->setRunning(false);
    model->setPendingCard(std::nullopt);
}

// A category can be chosen after its error card has already gone from the model. The choice must
// then only refresh the view: no message is added and no stream is opened, because there is no
// failed turn to retry.
void WorkspaceLayoutTest::categoryAfterTheCardWasCleared()
{
    WorkspacePageHost host;
    QVERIFY(host.ready());
    AgentWorkspaceModel *model = host.model();
    ConversationColumn *column = host.view()->conversation();
    const int messages = model->messages().size();
    // Created after the page is ready, so only signals caused by the choice are counted.
    QSignalSpy changed(model, &AgentWorkspaceModel::changed);
    column->chooseCategory(QStringLiteral("timeout"));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(model->messages().size(), messages);
    QVERIFY(host.fx.streams.isEmpty());
    // With a card: it is taken from the model before the retry runs.
    model->setPendingCard(Json{{"type", "error_boundary"}, {"category", "unknown"}, {"message", "出错了"}});
    // The card reaches the stack only when the view has caught up with the model, and
    // error_boundary is a type that goes there and not to the confirm bar.
    QCoreApplication::processEvents();
    QVERIFY(column->cardStack()->workspaceCard());
    column->chooseCategory(QStringLiteral("timeout"));
    // Read before any events run: the model must have lost the card within the call, while the
    // widget may stay until the view is refreshed.
    QVERIFY(!model->pendingCard());
    QCoreApplication::processEvents();
    QVERIFY(!column->cardStack()->workspaceCard());
}

} // namespace corvana::test
