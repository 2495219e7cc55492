/*
 * Covers one monitor with its screenshot and takes the user from a selected area to a saved PNG
 * filed under a typed name. A finished selection on the overlay builds the toolbar; confirming
 * then crops and saves, or passes the name to the long capture while that mode is on. Edits of the
 * name filter the known customers at once and start a delayed server search. Key presses are
 * caught by a filter on the application before a widget gets them. Handing over and cancelling
 * both close the window first and call the host's handler afterwards from the event loop.
 */
#include "host/editor/screenshot_editor_window.h"

#include "host/editor/corvana_toast_panel.h"
#include "host/editor/customer_suggestions.h"
#include "host/editor/editor_layout.h"
#include "host/editor/editor_widgets.h"
#include "host/editor/image_ops.h"
#include "host/editor/selection_overlay_view.h"
#include "host/long_capture/png_encoder.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <array>
#include <cstdio>

namespace corvana::host {

namespace {

// The 30 px right padding keeps typed text from running under the badge, which covers x 284 to 306
// of the panel while the field ends at 70 + 240 = 310.
const QString kFieldStyle = QStringLiteral(
    "QLineEdit { background: white; color: #1f232b; border: 1px solid #c8ccd4; border-radius: 6px;"
    " padding: 0 30px 0 8px; font-size: 14px; }");
// Border plus padding add up to the same as in the normal style (2 + 7 = 1 + 8 on the left, 2 + 29
// = 1 + 30 on the right), so the text stays put while the field flashes.
const QString kFieldFlashStyle = QStringLiteral(
    "QLineEdit { background: white; color: #1f232b; border: 2px solid #ff3b30; border-radius: 6px;"
    " padding: 0 29px 0 7px; font-size: 14px; }");

// One brush choice. A row's index in the table is the tag its button carries, so reordering rows
// changes what a tag selects.
struct BrushSize
{
    // The size of the dot drawn on the panel only; the stroke takes its size from radius.
    int diameter;
    // Handed to the overlay as the brush radius and later compared with it to find the current
    // dot.
    qreal radius;
    const char16_t *tip;
};
constexpr std::array<BrushSize, 3> kBrushSizes{{{14, 8, u"小笔刷"}, {20, 14, u"中笔刷"}, {26, 22, u"大笔刷"}}};

// An opaque grey, from 0 for black to 1 for white.
QColor whiteLevel(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

const QColor kSystemBlue(0, 122, 255);
const QColor kSystemGreen(40, 167, 69);
const QColor kSystemRed(255, 59, 48);

// The widget takes ownership of the effect and drops one it had before. A negative dy throws the
// shadow upwards.
void addShadow(QWidget *widget, qreal blur, qreal dy, qreal opacity)
{
    auto *shadow = new CachedDropShadowEffect(widget);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, dy);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, float(opacity)));
    widget->setGraphicsEffect(shadow);
}

void editorLog(const QString &line)
{
    // Written as UTF-8 and flushed at once, so a line shows up promptly even when stdout is a pipe
    // and therefore buffered in blocks.
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Spaces and tabs only: a line break is no padding of a typed name.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // U+3000 is the full-width space of Chinese input; without it a name made of such spaces alone
    // would pass as filled in.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    // The begin < end test also stops this loop on text that is all blanks: both ends meet and the
    // result is empty, which confirmScreenshot treats as no name.
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// The window manager is bypassed, so it does not give this window the keyboard;
// makeKeyAndOrderFront and grabKeyboardOnce see to that. m_longCapture is built from m_makeFile,
// and members initialise in the order the class declares them, so m_makeFile has to be declared
// first.
ScreenshotEditorWindow::ScreenshotEditorWindow(const ScreenInfo &screen, const QImage &screenshot,
                                               PrivateFileMaker makeFile)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)
    , m_screen(screen)
    , m_screenshotImage(screenshot)
    , m_makeFile(std::move(makeFile))
    , m_longCapture(*this, m_makeFile)
{
    setObjectName(QStringLiteral("screenshotEditor"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // Null for a fake screen, and also once the real monitor is gone; the geometry alone then
    // places the window.
    if (screen.screen)
        setScreen(screen.screen);
    setGeometry(screen.geometry);
    setupSelectionView();
    installKeyMonitor();
    // Single shot: each start() in updateDropdown restarts the wait, and the query is read from
    // m_pendingQuery when the timer fires, so a burst of typing sends just its last text.
    m_searchWorkItem.setSingleShot(true);
    connect(&m_searchWorkItem, &QTimer::timeout, this, [this] { searchCustomersFromServer(m_pendingQuery); });
}

ScreenshotEditorWindow::~ScreenshotEditorWindow()
{
    // close() has normally done this already and the second call does nothing; it matters for an
    // editor destroyed without being closed, whose filter must leave the application.
    removeKeyMonitor();
}

void ScreenshotEditorWindow::setupSelectionView()
{
    // Without an image there is no overlay, and m_selectionView stays null; showCustomerInput and
    // the tool methods check for that.
    if (m_screenshotImage.isNull())
        return;
    auto *overlay = new SelectionOverlayView(m_screenshotImage, this);
    overlay->setGeometry(rect());
    QPointer<ScreenshotEditorWindow> self(this);
    // Can run more than once: a new selection replaces the rectangle, and showCustomerInput builds
    // the toolbar again for it.
    overlay->onSelectionComplete = [self](const QRectF &rect) {
        if (!self)
            return;
        self->selectionRect = rect;
        self->showCustomerInput();
    };
    overlay->onCancel = [self] {
        if (self)
            self->cancelScreenshot();
    };
    // The field exists only while the toolbar does, so it tells the two stages apart: the first
    // confirm opens the toolbar, a later one files the shot.
    overlay->onConfirm = [self] {
        if (!self)
            return;
        if (self->m_customerTextField)
            self->confirmScreenshot();
        else
            self->showCustomerInput();
    };
    m_selectionView = overlay;
}

void ScreenshotEditorWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
    // show() has created the native window by now; before it windowHandle() may be null. The
    // filter lets eventFilter see the first expose.
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
    // The window may already be exposed, in which case waiting for another expose event could
    // leave the editor without the keyboard.
    if (windowHandle() && windowHandle()->isExposed())
        grabKeyboardOnce();
    QPointer<ScreenshotEditorWindow> self(this);
    // Deferred to the event loop, so the focus is set after show() and activateWindow() have
    // returned; by then the editor or its overlay may be gone, hence the checks.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_selectionView)
            return;
        self->m_selectionView->setFocus(Qt::OtherFocusReason);
        editorLog(QStringLiteral("截图编辑器: 选择视图已成为 first responder"));
    });
}

void ScreenshotEditorWindow::grabKeyboardOnce()
{
    // m_closed keeps a late expose from taking the keyboard again after close() released it. A
    // failed grab leaves m_keyboardGrabbed false, so the next expose tries once more.
    if (m_keyboardGrabbed || m_closed || !windowHandle())
        return;
    // The window-level grab: keys still reach the focused field (a widget grab
    // would send every key to the window itself).
    m_keyboardGrabbed = windowHandle()->setKeyboardGrabEnabled(true);
}

void ScreenshotEditorWindow::installKeyMonitor()
{
    if (m_keyMonitor)
        return;
    // On the application rather than on this window, because a filter on the window would not see
    // keys sent to its child widgets, such as the name field.
    qApp->installEventFilter(this);
    m_keyMonitor = true;
}

void ScreenshotEditorWindow::removeKeyMonitor()
{
    // The flag makes repeated calls harmless; both close() and the destructor come here.
    if (!m_keyMonitor)
        return;
    qApp->removeEventFilter(this);
    m_keyMonitor = false;
}

bool ScreenshotEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A grab asked for before the window is on screen fails: take it at the first expose.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        grabKeyboardOnce();
    // Editing begins on an empty field: the recent chips, no list.
    if (event->type() == QEvent::FocusIn && watched == m_customerTextField && m_customerTextField->text().isEmpty()) {
        hideDropdown();
        refreshInlineRecentChips();
    }
    // From here on the method deals with key presses only; returning true swallows the key, false
    // lets the widget have it.
    if (event->type() != QEvent::KeyPress || !m_keyMonitor)
        return QWidget::eventFilter(watched, event);
    // The application filter sees a key first at the native window and then at the focused widget.
    // The cast skips the first, so one press is not handled twice, and the window() test leaves
    // the keys of other windows alone.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Esc goes back one stage at a time: the first press leaves the long capture and keeps the
    // editor open, the next one cancels the editor.
    if (key->key() == Qt::Key_Escape) {
        if (m_longCapture.state.isLongCaptureMode) {
            m_longCapture.exitLongCaptureMode();
            refreshEditingToolbar();
        } else {
            cancelScreenshot();
        }
        return true;
    }
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // A shown list takes Down, Up and Return (it always has a highlighted row).
    if (m_dropdownView && !currentSuggestions.isEmpty()) {
        // These keys are taken before the field sees them, so the focus can stay in the field
        // while the list is moved through.
        if (key->key() == Qt::Key_Down) {
            moveHighlight(+1);
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            moveHighlight(-1);
            return true;
        }
        // Tested before the confirm case below: with a list open, Return picks the highlighted row
        // and a second Return confirms.
        if (isReturn) {
            selectSuggestion(highlightedIndex);
            return true;
        }
    }
    // Return is the confirm button's key. Taken here: the field would pass it
    // on to the overlay, whose Return completes the selection again.
    if (isReturn && m_customerTextField && widget == m_customerTextField) {
        confirmScreenshot();
        return true;
    }
    return false;
}

// Needs the overlay and a selection. It builds the toolbar anew each time, so a name typed before
// a fresh selection is lost along with its picked id.
void ScreenshotEditorWindow::showCustomerInput()
{
    if (!m_selectionView || !selectionRect)
        return;
    // Must come first: it empties m_brushButtons and nulls the widget pointers that are filled in
    // again below.
    removeToolbar();
    const ToolbarPlacement placement = placeEditingToolbar(*selectionRect, size());
    toolbarIsAboveSelection = placement.aboveSelection;
    QPointer<ScreenshotEditorWindow> self(this);

    // A child of the overlay, not of the window, so the placement is in overlay coordinates; the
    // overlay fills the window, which makes the two agree.
    auto *panel = new EditorSurface(12, m_selectionView);
    panel->setObjectName(QStringLiteral("editingToolbar"));
    panel->setGeometry(placement.panel);
    // The shadow falls away from the selection.
    addShadow(panel, 16, toolbarIsAboveSelection ? -4 : 3, 0.14);

    auto *caption = new QLabel(QStringLiteral("归档到"), panel);
    caption->setGeometry(16, 17, 46, 18);
    caption->setFont(pixelFont(13, QFont::Medium));
    caption->setStyleSheet(QStringLiteral("color: #404040; background: transparent;"));

    auto *field = new QLineEdit(panel);
    field->setObjectName(QStringLiteral("customerTextField"));
    field->setAccessibleName(QStringLiteral("归档到"));
    field->setPlaceholderText(QStringLiteral("请输入内容"));
    field->setGeometry(70, 11, 240, 30);
    field->setStyleSheet(kFieldStyle);
    m_customerTextField = field;
    // The new field is empty, so an id picked for the previous one must not be filed with the next
    // name.
    selectedCompanyId.reset();
    m_pickedName.clear();
    // User edits only: a pick sets the text without a new search.
    connect(field, &QLineEdit::textEdited, this, [self](const QString &text) {
        if (self)
            self->customerTextEdited(text);
    });

    auto *badge = new QLabel(QStringLiteral("新"), panel);
    badge->setObjectName(QStringLiteral("newBadge"));
    badge->setAccessibleName(QStringLiteral("新客户"));
    badge->setGeometry(284, 17, 22, 18);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(pixelFont(11, QFont::Bold));
    badge->setStyleSheet(QStringLiteral("color: white; background: #ff3b30; border-radius: 4px;"));
    // Stays hidden until a typed name finds no match, locally or on the server.
    badge->hide();
    m_newBadgeLabel = badge;

    auto *group = new QWidget(panel);
    group->setObjectName(QStringLiteral("toolGroup"));
    group->setGeometry(322, 8, 196, 36);
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#toolGroup { background: #e8e8e8; border-radius: 9px; }"));
    // Centres a 28 px button in the 36 px group: (36 - 28) / 2 = 4. Only x and the width differ
    // between tools.
    auto tool = [group](ToolGlyph glyph, const QString &tip, int x, int width) {
        auto *button = new ToolGlyphButton(glyph, tip, group);
        button->setGeometry(x, 4, width, 28);
        return button;
    };
    m_longCaptureBtn = tool(ToolGlyph::longCapture, QStringLiteral("长截图（点击开始，再次点击关闭）"), 7, 36);
    m_mosaicToolBtn = tool(ToolGlyph::mosaic, QStringLiteral("马赛克涂抹（再次点击取消）"), 47, 36);
    m_undoMosaicBtn = tool(ToolGlyph::undo, QStringLiteral("撤销上一笔马赛克"), 89, 30);
    m_undoMosaicBtn->setEnabled(false);
    auto *cancel = tool(ToolGlyph::cancel, QStringLiteral("取消截图 (Esc)"), 123, 30);
    cancel->setTint(whiteLevel(0.42));
    m_confirmButton = tool(ToolGlyph::confirm, QStringLiteral("确认归档 (Enter)"), 157, 36);
    m_confirmButton->setTint(kSystemGreen);

    // The click handlers do nothing once the editor is destroyed, as self is then null.
    connect(m_longCaptureBtn, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->m_longCapture.toggleLongCaptureMode();
    });
    connect(m_mosaicToolBtn, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->toggleMosaicTool();
    });
    connect(m_undoMosaicBtn, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->undoMosaicAction();
    });
    connect(cancel, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->cancelScreenshot();
    });
    connect(m_confirmButton, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->confirmScreenshot();
    });

    auto *chips = new QWidget(panel);
    chips->setObjectName(QStringLiteral("recentChips"));
    chips->setGeometry(16, 52, 508, 28);
    m_recentChipsContainer = chips;

    // A sibling of the toolbar rather than its child, since it has its own place on the overlay;
    // removeToolbar therefore has to delete it separately.
    auto *brushes = new EditorSurface(18, m_selectionView);
    brushes->setObjectName(QStringLiteral("brushSizePanel"));
    brushes->setGeometry(placement.brushPanel);
    addShadow(brushes, 10, 2, 0.14);
    // The dots start at x = 10 with 12 px between them: 10, then 10 + 14 + 12 = 36, then 36 + 20 +
    // 12 = 68.
    int x = 10;
    for (int tag = 0; tag < int(kBrushSizes.size()); ++tag) {
        const BrushSize &size = kBrushSizes.at(std::size_t(tag));
        auto *dot = new BrushDotButton(tag, size.diameter, QString::fromUtf16(size.tip), brushes);
        dot->move(x, (kBrushPanelHeight - size.diameter) / 2);
        x += size.diameter + 12;
        connect(dot, &QAbstractButton::clicked, this, [self, tag] {
            if (self)
                self->setBrushSizeFromTag(tag);
        });
        m_brushButtons.append(dot);
    }
    brushes->hide();
    m_brushSizePanel = brushes;

    m_editingToolbarView = panel;
    panel->show();
    panel->raise();
    // Keeps the undo button in step with the strokes. removeToolbar clears this hook when the
    // buttons go.
    m_selectionView->onMosaicRectsChanged = [self] {
        if (self)
            self->refreshEditingToolbar();
    };
    m_selectionView->onLongCaptureScroll = [self] {
        if (self)
            self->m_longCapture.onLongCaptureScrollEvent();
    };
    // Comes after all buttons exist, so the first state shown already fits the tool, the strokes
    // and the long capture mode.
    refreshEditingToolbar();
    field->setFocus(Qt::OtherFocusReason);
    refreshInlineRecentChips();
    // Last, because its answer redraws the chips and may open a list below the field, both of
    // which must exist by then.
    loadCustomersForAutocomplete();
}

QWidget *ScreenshotEditorWindow::editingToolbarView() const
{
    return m_editingToolbarView;
}

QWidget *ScreenshotEditorWindow::brushSizePanel() const
{
    return m_brushSizePanel;
}

QList<BrushDotButton *> ScreenshotEditorWindow::brushButtons() const
{
    // Leaves out entries that are null, so callers can use each pointer they get.
    QList<BrushDotButton *> out;
    for (const auto &button : m_brushButtons)
        if (button)
            out.append(button);
    return out;
}

// Derives the look of each button from the overlay and the long capture state and keeps nothing of
// its own, so it can be called after any change, as often as needed.
void ScreenshotEditorWindow::refreshEditingToolbar()
{
    if (!m_selectionView)
        return;
    const bool longMode = m_longCapture.state.isLongCaptureMode;
    if (m_undoMosaicBtn) {
        const bool strokes = !m_selectionView->currentMosaicStrokes().isEmpty();
        m_undoMosaicBtn->setEnabled(strokes);
        m_undoMosaicBtn->setTint(whiteLevel(strokes ? 0.28 : 0.65));
    }
    if (m_longCaptureBtn) {
        m_longCaptureBtn->setBackdrop(longMode ? QColor(Qt::white) : QColor(Qt::transparent));
        m_longCaptureBtn->setTint(longMode ? kSystemBlue : whiteLevel(0.28));
        // An editor the host gave no desktop services has nothing to capture with.
        const bool available = bool(m_longCapture.longCaptureServices().supported);
        m_longCaptureBtn->setEnabled(available);
        if (!available)
            m_longCaptureBtn->setTint(whiteLevel(0.65));
    }
    // In long capture mode the mosaic counts as off, even if the overlay's active tool is still
    // mosaic; the brush panel then hides as well.
    const bool mosaic = m_selectionView->activeTool() == EditorTool::mosaic && !longMode;
    if (m_mosaicToolBtn) {
        m_mosaicToolBtn->setEnabled(!longMode);
        m_mosaicToolBtn->setBackdrop(mosaic ? QColor(Qt::white) : QColor(Qt::transparent));
        m_mosaicToolBtn->setTint(whiteLevel(mosaic ? 0.1 : 0.35));
    }
    if (m_brushSizePanel) {
        m_brushSizePanel->setVisible(mosaic);
        if (mosaic) {
            m_brushSizePanel->raise();
            refreshBrushSizePanel();
        }
    }
}

void ScreenshotEditorWindow::refreshBrushSizePanel()
{
    // Without an overlay the fallback of 14 marks the middle brush, whose radius in the table is
    // 14.
    const qreal radius = m_selectionView ? m_selectionView->brushRadius() : 14.0;
    for (const auto &button : std::as_const(m_brushButtons)) {
        if (!button)
            continue;
        // Exact comparison works because setBrushSizeFromTag copies the radius from this same
        // table. A radius that is not in the table leaves all dots without a ring.
        const bool current = kBrushSizes.at(std::size_t(button->tag())).radius == radius;
        button->setRingWidth(current ? 2.5 : 0.0);
    }
}

void ScreenshotEditorWindow::toggleMosaicTool()
{
    if (m_selectionView) {
        // Any tool other than selection switches back to selection, so the button works as an on
        // and off switch.
        const bool toMosaic = m_selectionView->activeTool() == EditorTool::selection;
        m_selectionView->setActiveTool(toMosaic ? EditorTool::mosaic : EditorTool::selection);
    }
    refreshEditingToolbar();
}

void ScreenshotEditorWindow::cropToolSelected()
{
    // Sets the selection tool outright, so unlike the toggle a second call changes nothing.
    if (m_selectionView)
        m_selectionView->setActiveTool(EditorTool::selection);
    refreshEditingToolbar();
}

void ScreenshotEditorWindow::undoMosaicAction()
{
    if (m_selectionView)
        m_selectionView->undoLastMosaic();
}

void ScreenshotEditorWindow::setBrushSizeFromTag(int tag)
{
    // The tag indexes the brush table, so a value outside 0 to 2 is ignored.
    if (tag < 0 || tag >= int(kBrushSizes.size()))
        return;
    if (m_selectionView)
        m_selectionView->setBrushRadius(kBrushSizes.at(std::size_t(tag)).radius);
    refreshBrushSizePanel();
    QPointer<ScreenshotEditorWindow> self(this);
    // The panel stays for a quarter of a second so the moved ring can be seen. The mosaic tool
    // remains active, so the next refreshEditingToolbar shows the panel again.
    QTimer::singleShot(250, this, [self] {
        if (self && self->m_brushSizePanel)
            self->m_brushSizePanel->hide();
    });
}

void ScreenshotEditorWindow::flashTextField(QLineEdit *field)
{
    if (!field)
        return;
    const QString saved = field->styleSheet();
    QPointer<QLineEdit> target(field);
    // Red, back, red, back, 0.25 s apart; the saved look once more at the end.
    for (int step = 0; step <= 4; ++step) {
        const bool red = step == 0 || step == 2;
        // The field is the timers' context: if it is destroyed in mid-flash, the remaining steps
        // are dropped. Step 0 goes through the event loop too, so the first red appears after this
        // method has returned.
        QTimer::singleShot(step * 250, field, [target, red, saved] {
            if (target)
                target->setStyleSheet(red ? kFieldFlashStyle : saved);
        });
    }
}

// ---- suggestions ----

void ScreenshotEditorWindow::setSuggestionSource(std::shared_ptr<CustomerSuggestionSource> source)
{
    // The list is preloaded when the toolbar is built, so set the source before the first
    // selection; without one, preloading and searching do nothing.
    m_suggestions = std::move(source);
}

void ScreenshotEditorWindow::loadCustomersForAutocomplete()
{
    if (!m_suggestions)
        return;
    // The stored list serves until the source answers; an empty one does not wipe what is already
    // in memory.
    const QList<CustomerSuggestion> cached = suggestionsFromCache(m_suggestions->readList(kAutocompleteCacheKey));
    if (!cached.isEmpty())
        allCustomers = cached;
    QPointer<ScreenshotEditorWindow> self(this);
    // Weak, because the source may hold this callback: a shared pointer inside it would then keep
    // the source alive through itself.
    std::weak_ptr<CustomerSuggestionSource> weakSource = m_suggestions;
    m_suggestions->preload([self, weakSource](const QList<CustomerSuggestion> &items) {
        if (!self)
            return;
        // The fresh list replaces the cached one entirely, even when it is empty. An answer that
        // comes after the editor is gone is neither used nor stored.
        self->allCustomers = items;
        self->refreshInlineRecentChips();
        // The user may have typed while the list was loading, so the same text is matched again,
        // now against the new list.
        if (self->m_customerTextField && !self->m_customerTextField->text().isEmpty())
            self->updateDropdown(self->m_customerTextField->text());
        if (const auto source = weakSource.lock())
            source->writeList(kAutocompleteCacheKey, cacheFromSuggestions(items));
    });
}

void ScreenshotEditorWindow::searchCustomersFromServer(const QString &query)
{
    if (!m_suggestions)
        return;
    QPointer<ScreenshotEditorWindow> self(this);
    // The query travels with the callback so that takeSearchAnswer can compare it with the field.
    // If "ab" was sent and the field now reads "abc", the answer for "ab" is dropped.
    m_suggestions->search(query, [self, query](const QList<CustomerSuggestion> &items) {
        if (self)
            self->takeSearchAnswer(query, items);
    });
}

void ScreenshotEditorWindow::takeSearchAnswer(const QString &query, const QList<CustomerSuggestion> &items)
{
    // An answer for a text the field no longer holds is stale.
    if (!m_customerTextField || m_customerTextField->text() != query)
        return;
    // The server has the last word: an empty answer closes even a list of local matches and marks
    // the name as new.
    if (items.isEmpty()) {
        hideDropdown();
        setBadgeVisible(true);
        return;
    }
    showDropdown(items);
    setBadgeVisible(false);
}

void ScreenshotEditorWindow::saveRecentSelection(const CustomerSuggestion &suggestion)
{
    // The host:: prefix is needed: the member of the same name hides the free function. The same
    // goes for localFilter, emptyQuerySuggestions and cropImage.
    if (m_suggestions)
        host::saveRecentSelection(*m_suggestions, suggestion);
}

QList<CustomerSuggestion> ScreenshotEditorWindow::localFilter(const QString &query) const
{
    return host::localFilter(allCustomers, query);
}

QList<CustomerSuggestion> ScreenshotEditorWindow::loadRecentSelections() const
{
    return m_suggestions ? recentsFromMaps(m_suggestions->readList(kRecentSelectionsKey)) : QList<CustomerSuggestion>{};
}

QList<CustomerSuggestion> ScreenshotEditorWindow::emptyQuerySuggestions() const
{
    return host::emptyQuerySuggestions(loadRecentSelections(), allCustomers);
}

// ---- dropdown and chips ----

void ScreenshotEditorWindow::customerTextEdited(const QString &text)
{
    // A pick's id belongs to the picked name: an edited name is another customer.
    if (selectedCompanyId && trimSpacesAndTabs(text) != m_pickedName)
        selectedCompanyId.reset();
    updateDropdown(text);
}

void ScreenshotEditorWindow::setBadgeVisible(bool visible)
{
    if (m_newBadgeLabel)
        m_newBadgeLabel->setVisible(visible);
}

void ScreenshotEditorWindow::updateDropdown(const QString &query)
{
    // Cancels the search for the previous text before anything else, so clearing the field does
    // not send one.
    m_searchWorkItem.stop();
    if (query.isEmpty()) {
        setBadgeVisible(false);
        hideDropdown();
        refreshInlineRecentChips();
        return;
    }
    if (m_recentChipsContainer)
        m_recentChipsContainer->hide();
    // Local matches appear at once, without waiting for the server; both list and badge are
    // provisional until takeSearchAnswer runs.
    const QList<CustomerSuggestion> local = localFilter(query);
    if (!local.isEmpty()) {
        showDropdown(local);
        setBadgeVisible(false);
    } else {
        hideDropdown();
        setBadgeVisible(true);
    }
    // Searched even when local matches exist, since the server may know customers that the loaded
    // list lacks.
    m_pendingQuery = query;
    m_searchWorkItem.start(searchDebounceMs);
}

void ScreenshotEditorWindow::showDropdown(const QList<CustomerSuggestion> &suggestions)
{
    // Clears currentSuggestions too, so a caller must not pass that very list by reference: it
    // would be empty by the next line.
    hideDropdown();
    currentSuggestions = suggestions;
    // A list that is not empty starts with its first row highlighted, which eventFilter relies on
    // when Return picks a row.
    highlightedIndex = suggestions.isEmpty() ? -1 : 0;
    if (!m_selectionView || !m_customerTextField)
        return;
    // In window coordinates, because the origin is worked out against the window's height; the
    // result is mapped to the overlay further down.
    const QRectF field(m_customerTextField->mapTo(this, QPoint(0, 0)), QSizeF(m_customerTextField->size()));
    // As tall as its rows, up to the maximum height.
    const int listHeight = std::min(kDropdownRowHeight * int(suggestions.size()), kDropdownMaxHeight);
    const int listWidth = m_customerTextField->width();
    const DropdownOrigin origin = computeDropdownOrigin(field, listHeight, listWidth, height(), selectionRect);
    const QRect inWindow(int(field.left()), origin.top, listWidth, listHeight);
    // Long capture keeps the list in the overlay too: the editor keeps its clicks and keys.
    auto *list = new SuggestionDropdown(suggestions, m_selectionView);
    list->setGeometry(QRect(m_selectionView->mapFrom(this, inWindow.topLeft()), inWindow.size()));
    addShadow(list, 10, origin.above ? -4 : 4, 0.3);
    QPointer<ScreenshotEditorWindow> self(this);
    list->onRowClicked = [self](int index) {
        if (self)
            self->selectSuggestion(index);
    };
    m_dropdownView = list;
    list->show();
    list->raise();
    list->setHighlightedIndex(highlightedIndex);
}

void ScreenshotEditorWindow::hideDropdown()
{
    if (m_dropdownView) {
        // Hidden now but deleted later, because a click on one of its own rows can lead here
        // through selectSuggestion.
        m_dropdownView->hide();
        m_dropdownView->deleteLater();
    }
    m_dropdownView = nullptr;
    // Emptied together with the view, so the rows and the highlight never outlive the list they
    // belong to.
    currentSuggestions.clear();
    highlightedIndex = -1;
}

void ScreenshotEditorWindow::moveHighlight(int step)
{
    const int n = int(currentSuggestions.size());
    if (n == 0)
        return;
    // Wraps at both ends. With 5 rows, Up from row 0 gives (-1 % 5 + 5) % 5 = 4; adding n is
    // needed because % keeps the minus sign in C++. Down from row 4 gives 0.
    highlightedIndex = ((highlightedIndex + step) % n + n) % n;
    if (m_dropdownView)
        m_dropdownView->setHighlightedIndex(highlightedIndex);
}

void ScreenshotEditorWindow::selectSuggestion(int index)
{
    if (index < 0 || index >= currentSuggestions.size() || !m_customerTextField)
        return;
    // A copy, not a reference: hideDropdown below empties the list it comes from.
    const CustomerSuggestion picked = currentSuggestions.at(index);
    m_customerTextField->setText(picked.companyName);
    selectedCompanyId = picked.id;
    // Trimmed the same way as in customerTextEdited, so after picking "Acme" an added trailing
    // space keeps the id while "Acme2" drops it.
    m_pickedName = trimSpacesAndTabs(picked.companyName);
    saveRecentSelection(picked);
    hideDropdown();
    setBadgeVisible(false);
    // The field now holds a name, so this hides the chips.
    refreshInlineRecentChips();
    m_customerTextField->setFocus(Qt::OtherFocusReason);
}

void ScreenshotEditorWindow::refreshInlineRecentChips()
{
    if (!m_recentChipsContainer || !m_customerTextField)
        return;
    // Direct children only: the caption and the chips themselves, not widgets nested inside them.
    const auto old = m_recentChipsContainer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Later: a chip's own click may be what runs this.
    for (QWidget *child : old) {
        child->hide();
        // Detached at once, so another refresh before the deferred deletion does not find the old
        // chip again.
        child->setParent(nullptr);
        child->deleteLater();
    }
    // Chips are offered only while the field is blank; spaces alone count as blank here.
    const QList<CustomerSuggestion> proposals =
        trimSpacesAndTabs(m_customerTextField->text()).isEmpty() ? emptyQuerySuggestions() : QList<CustomerSuggestion>{};
    if (proposals.isEmpty()) {
        m_recentChipsContainer->hide();
        return;
    }
    auto *caption = new QLabel(QStringLiteral("最近"), m_recentChipsContainer);
    caption->setGeometry(0, 6, 32, 16);
    caption->setFont(pixelFont(12, QFont::Medium));
    caption->setStyleSheet(QStringLiteral("color: #8a8a8a; background: transparent;"));
    caption->show();
    int x = 38;
    QPointer<ScreenshotEditorWindow> self(this);
    // At most three chips. The index i becomes the chip's tag and is looked up in
    // emptyQuerySuggestions when it is clicked.
    for (int i = 0; i < proposals.size() && i < 3; ++i) {
        const CustomerSuggestion &s = proposals.at(i);
        // A contact, even an empty one, follows the separator.
        const QString title = s.contactName ? s.companyName + QStringLiteral(" · ") + *s.contactName : s.companyName;
        auto *chip = new ChipButton(i, title, m_recentChipsContainer);
        chip->setObjectName(QStringLiteral("recentChip"));
        chip->move(x, 2);
        // Chips take the width of their title, so each one starts 8 px after the end of the one
        // before.
        x += chip->width() + 8;
        connect(chip, &QAbstractButton::clicked, this, [self, i] {
            if (self)
                self->inlineRecentChipClicked(i);
        });
        chip->show();
    }
    m_recentChipsContainer->show();
}

void ScreenshotEditorWindow::inlineRecentChipClicked(int tag)
{
    // The list is made again from the current recents and customers, so tag is checked against its
    // present length. Unlike selectSuggestion, a chip click stores no recent entry itself.
    const QList<CustomerSuggestion> proposals = emptyQuerySuggestions();
    if (tag < 0 || tag >= proposals.size() || !m_customerTextField)
        return;
    const CustomerSuggestion &picked = proposals.at(tag);
    m_customerTextField->setText(picked.companyName);
    selectedCompanyId = picked.id;
    m_pickedName = trimSpacesAndTabs(picked.companyName);
    setBadgeVisible(false);
    hideDropdown();
    refreshInlineRecentChips();
    m_customerTextField->setFocus(Qt::OtherFocusReason);
}

QImage ScreenshotEditorWindow::cropImage(const QImage &image, const QRectF &rect, bool skipMosaic) const
{
    QList<MosaicStroke> strokes;
    // With skipMosaic, or without an overlay, the stroke list stays empty and the crop is made
    // without any.
    if (!skipMosaic && m_selectionView)
        strokes = m_selectionView->currentMosaicStrokes();
    return host::cropImage(image, rect, strokes);
}

std::optional<QString> ScreenshotEditorWindow::saveImage(const QImage &image)
{
    const QByteArray png = encodePng(image);
    // Set beforehand for the case that encoding gives no bytes, when writePrivatePng is not called
    // and could not report a reason.
    QString error = QStringLiteral("PNG 编码失败");
    const QString path = png.isEmpty() ? QString() : writePrivatePng(png, m_makeFile, kScreenshotStem, &error);
    if (path.isEmpty()) {
        editorLog(QStringLiteral("保存图像失败: ") + error);
        return std::nullopt;
    }
    return path;
}

void ScreenshotEditorWindow::confirmScreenshot()
{
    if (!m_customerTextField)
        return;
    const QString name = trimSpacesAndTabs(m_customerTextField->text());
    // An empty name is never filed: the field flashes and takes the focus, and the editor stays as
    // it was.
    if (name.isEmpty()) {
        flashTextField(m_customerTextField);
        m_customerTextField->setFocus(Qt::OtherFocusReason);
        return;
    }
    // In this mode the image comes from the stitched frames, so the crop and the save below do not
    // apply; the session gets the trimmed name and does its own export.
    if (m_longCapture.state.isLongCaptureMode) {
        m_longCapture.confirmLongCaptureScreenshot(name);
        return;
    }
    if (!selectionRect || m_screenshotImage.isNull())
        return;
    hideDropdown();
    // Stored before cropping and saving, so the name is among the recents even if the save fails.
    // A name that was typed rather than picked has no id.
    saveRecentSelection(CustomerSuggestion{selectedCompanyId, name, std::nullopt, QDateTime::currentDateTime()});
    const QImage image = cropImage(m_screenshotImage, *selectionRect, false);
    const std::optional<QString> path = image.isNull() ? std::nullopt : saveImage(image);
    // The editor stays open with its selection and name, so the user can try again; nothing has
    // been handed to the host yet.
    if (!path) {
        CorvanaToastPanel::show(QStringLiteral("截图保存失败"), QStringLiteral("请重试，或按 ESC 取消截图"),
                                CorvanaToastPanel::ToastType::error);
        m_customerTextField->setFocus(Qt::OtherFocusReason);
        return;
    }
    handOverCapture(*path, name);
}

void ScreenshotEditorWindow::handOverCapture(const QString &imagePath, const QString &customerName)
{
    // Taking the handler out leaves onComplete empty, so a shot is handed over at most once, and
    // clearing onCancel keeps a later cancel from reporting as well.
    CompleteHandler handler = std::exchange(onComplete, {});
    onCancel = {};
    const std::optional<QString> companyId = std::exchange(selectedCompanyId, std::nullopt);
    close();
    // Bound to the application and holding only copies, so it runs after the window has closed
    // even if the editor is deleted meanwhile.
    QTimer::singleShot(0, qApp, [handler, imagePath, customerName, companyId] {
        if (handler)
            handler(imagePath, customerName, companyId);
    });
}

void ScreenshotEditorWindow::cancelScreenshot()
{
    // The recording is stopped and its session dropped while the editor is still whole, before
    // close() takes the toolbar down.
    if (m_longCapture.state.isLongCaptureMode) {
        m_longCapture.stopLongCaptureRecording();
        m_longCapture.cancelLongCaptureSession();
    }
    hideDropdown();
    // Mirrors handOverCapture: the cancel handler runs at most once, and the completion handler
    // can no longer be called.
    std::function<void()> handler = std::exchange(onCancel, {});
    onComplete = {};
    close();
    QTimer::singleShot(0, qApp, [handler] {
        if (handler)
            handler();
    });
}

void ScreenshotEditorWindow::retakeScreenshot()
{
    hideDropdown();
    removeToolbar();
    // Without a rectangle showCustomerInput refuses, so the toolbar cannot return before a new
    // area is selected.
    selectionRect.reset();
    if (m_selectionView) {
        m_selectionView->resetSelection();
        m_selectionView->setFocus(Qt::OtherFocusReason);
    }
}

void ScreenshotEditorWindow::removeToolbar()
{
    // A search still waiting to be sent has no field to answer to any more.
    m_searchWorkItem.stop();
    hideDropdown();
    // Deleted later, because this can run inside a click on one of the toolbar's own buttons, such
    // as cancel.
    if (m_editingToolbarView)
        m_editingToolbarView->deleteLater();
    if (m_brushSizePanel)
        m_brushSizePanel->deleteLater();
    // Nulled right away, since the widgets live until the deferred deletion and other methods take
    // a pointer that is set to mean a usable toolbar.
    m_editingToolbarView = nullptr;
    m_customerTextField = nullptr;
    m_newBadgeLabel = nullptr;
    m_recentChipsContainer = nullptr;
    m_longCaptureBtn = nullptr;
    m_confirmButton = nullptr;
    m_mosaicToolBtn = nullptr;
    m_undoMosaicBtn = nullptr;
    m_brushSizePanel = nullptr;
    m_brushButtons.clear();
    if (m_selectionView)
        m_selectionView->onMosaicRectsChanged = {};
}

// Hides QWidget's own close(). The key filter and the keyboard go first, then the toolbar and the
// long capture, and the window last.
void ScreenshotEditorWindow::close()
{
    removeKeyMonitor();
    // The grab is released while the native window still exists; keys would otherwise keep going
    // to this window.
    if (m_keyboardGrabbed && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    m_keyboardGrabbed = false;
    m_closed = true;
    removeToolbar();
    m_longCapture.endWithEditor();
    // Gives up the editor's hold on the full screenshot now, as the object itself may live on
    // after closing.
    m_screenshotImage = QImage();
    // The qualified name calls the base class; a plain close() would call this method again
    // without end.
    QWidget::close();
}

} // namespace corvana::host

#include "moc_screenshot_editor_window.cpp"
