#include "host/editor/screenshot_editor_window.h"

#include "host/editor/corvana_toast_panel.h"
#include "host/editor/image_ops.h"
#include "host/editor/selection_overlay_view.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace corvana::host {

namespace {

constexpr int kToolbarW = 540;
constexpr int kToolbarH = 88;
const QString kFieldStyle = QStringLiteral(
    "QLineEdit { background: white; color: #1f232b; border: 1px solid #c8ccd4; border-radius: 6px;"
    " padding: 0 8px; font-size: 14px; }");
const QString kFieldFlashStyle = QStringLiteral(
    "QLineEdit { background: white; color: #1f232b; border: 2px solid #ff3b30; border-radius: 6px;"
    " padding: 0 7px; font-size: 14px; }");
const QString kToolStyle = QStringLiteral(
    "QPushButton { background: transparent; color: #595959; border: none; border-radius: 6px; font-size: 14px; }"
    "QPushButton:checked { background: white; color: #1a1a1a; }"
    "QPushButton:disabled { color: #a6a6a6; }");

// The in-memory list of recent customer choices, newest first, until the
// remembered list of the autocomplete replaces it.
QList<CustomerSuggestion> &recentList()
{
    static QList<CustomerSuggestion> list;
    return list;
}

void editorLog(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QPushButton *toolButton(QWidget *parent, const QString &text, const QString &tip, int x, int width)
{
    auto *button = new QPushButton(text, parent);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, 4, width, 28);
    button->setStyleSheet(kToolStyle);
    return button;
}

// Spaces and tabs only: a line break is no padding of a typed name.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

ScreenshotEditorWindow::ScreenshotEditorWindow(const ScreenInfo &screen, const QImage &screenshot,
                                               PrivateFileMaker makeFile)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)
    , m_screen(screen)
    , m_screenshotImage(screenshot)
    , m_makeFile(std::move(makeFile))
{
    setObjectName(QStringLiteral("screenshotEditor"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    if (screen.screen)
        setScreen(screen.screen);
    setGeometry(screen.geometry);
    setupSelectionView();
    installKeyMonitor();
}

ScreenshotEditorWindow::~ScreenshotEditorWindow()
{
    removeKeyMonitor();
}

void ScreenshotEditorWindow::setupSelectionView()
{
    if (m_screenshotImage.isNull())
        return;
    auto *overlay = new SelectionOverlayView(m_screenshotImage, this);
    overlay->setGeometry(rect());
    QPointer<ScreenshotEditorWindow> self(this);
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
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
    if (windowHandle() && windowHandle()->isExposed())
        grabKeyboardOnce();
    QPointer<ScreenshotEditorWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_selectionView)
            return;
        self->m_selectionView->setFocus(Qt::OtherFocusReason);
        editorLog(QStringLiteral("截图编辑器: 选择视图已成为 first responder"));
    });
}

void ScreenshotEditorWindow::grabKeyboardOnce()
{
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
    qApp->installEventFilter(this);
    m_keyMonitor = true;
}

void ScreenshotEditorWindow::removeKeyMonitor()
{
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
    if (event->type() != QEvent::KeyPress || !m_keyMonitor)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        if (longCapture.isLongCaptureMode) {
            exitLongCaptureMode();
            refreshEditingToolbar();
        } else {
            cancelScreenshot();
        }
        return true;
    }
    // Return is the confirm button's key. Taken here: the field would pass it
    // on to the overlay, whose Return completes the selection again.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_customerTextField
        && widget == m_customerTextField) {
        confirmScreenshot();
        return true;
    }
    // No suggestion dropdown yet: every other key goes on.
    return false;
}

void ScreenshotEditorWindow::showCustomerInput()
{
    if (!m_selectionView || !selectionRect)
        return;
    removeToolbar();
    const QRectF s = *selectionRect;
    const int w = width();
    const int h = height();
    const int x = qMax(10, qMin(w - kToolbarW - 10, int(s.center().x()) - kToolbarW / 2));
    int y = 10;
    // Below the selection first, else above it, else over its lower part.
    if (s.bottom() + 8 + kToolbarH <= h - 10) {
        y = int(s.bottom()) + 8;
        toolbarIsAboveSelection = false;
    } else if (s.top() - kToolbarH - 8 >= 10) {
        y = int(s.top()) - kToolbarH - 8;
        toolbarIsAboveSelection = true;
    } else {
        y = h - kToolbarH - 10;
        toolbarIsAboveSelection = false;
    }

    auto *panel = new QFrame(m_selectionView);
    panel->setObjectName(QStringLiteral("editingToolbar"));
    panel->setGeometry(x, y, kToolbarW, kToolbarH);
    panel->setStyleSheet(QStringLiteral("#editingToolbar { background: rgba(255, 255, 255, 247);"
                                        " border: 1px solid rgba(0, 0, 0, 18); border-radius: 12px; }"));
    auto *caption = new QLabel(QStringLiteral("归档到"), panel);
    caption->setGeometry(16, 17, 46, 18);
    caption->setStyleSheet(QStringLiteral("color: #404040; font-size: 13px; font-weight: 500;"));

    auto *field = new QLineEdit(panel);
    field->setObjectName(QStringLiteral("customerTextField"));
    field->setPlaceholderText(QStringLiteral("请输入内容"));
    field->setGeometry(70, 11, 240, 30);
    field->setStyleSheet(kFieldStyle);
    m_customerTextField = field;
    selectedCompanyId.reset();

    auto *group = new QFrame(panel);
    group->setObjectName(QStringLiteral("toolGroup"));
    group->setGeometry(322, 8, 196, 36);
    group->setStyleSheet(QStringLiteral("#toolGroup { background: #e8e8e8; border-radius: 9px; }"));
    m_mosaicToolBtn = toolButton(group, QStringLiteral("马赛克"), QStringLiteral("马赛克涂抹（再次点击取消）"), 7, 76);
    m_mosaicToolBtn->setCheckable(true);
    m_undoMosaicBtn = toolButton(group, QStringLiteral("↩"), QStringLiteral("撤销上一笔马赛克"), 89, 30);
    auto *cancel = toolButton(group, QStringLiteral("✕"), QStringLiteral("取消截图 (Esc)"), 123, 30);
    m_confirmButton = toolButton(group, QStringLiteral("✓"), QStringLiteral("确认归档 (Enter)"), 157, 36);
    m_confirmButton->setStyleSheet(kToolStyle + QStringLiteral("QPushButton { color: #28a745; font-weight: bold; }"));

    QPointer<ScreenshotEditorWindow> self(this);
    connect(m_mosaicToolBtn, &QPushButton::clicked, this, [self] {
        if (self)
            self->toggleMosaicTool();
    });
    connect(m_undoMosaicBtn, &QPushButton::clicked, this, [self] {
        if (self)
            self->undoMosaicAction();
    });
    connect(cancel, &QPushButton::clicked, this, [self] {
        if (self)
            self->cancelScreenshot();
    });
    connect(m_confirmButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->confirmScreenshot();
    });
    m_editingToolbarView = panel;
    m_selectionView->onMosaicRectsChanged = [self] {
        if (self)
            self->refreshEditingToolbar();
    };
    m_selectionView->onLongCaptureScroll = {};
    panel->show();
    refreshEditingToolbar();
    field->setFocus(Qt::OtherFocusReason);
}

void ScreenshotEditorWindow::refreshEditingToolbar()
{
    if (!m_selectionView)
        return;
    if (m_undoMosaicBtn)
        m_undoMosaicBtn->setEnabled(!m_selectionView->currentMosaicStrokes().isEmpty());
    const bool mosaic = m_selectionView->activeTool() == EditorTool::mosaic && !longCapture.isLongCaptureMode;
    if (m_mosaicToolBtn) {
        m_mosaicToolBtn->setEnabled(!longCapture.isLongCaptureMode);
        m_mosaicToolBtn->setChecked(mosaic);
    }
}

void ScreenshotEditorWindow::toggleMosaicTool()
{
    if (!m_selectionView)
        return;
    const bool toMosaic = m_selectionView->activeTool() == EditorTool::selection;
    m_selectionView->setActiveTool(toMosaic ? EditorTool::mosaic : EditorTool::selection);
    refreshEditingToolbar();
}

void ScreenshotEditorWindow::undoMosaicAction()
{
    if (m_selectionView)
        m_selectionView->undoLastMosaic();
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
        QTimer::singleShot(step * 250, field, [target, red, saved] {
            if (target)
                target->setStyleSheet(red ? kFieldFlashStyle : saved);
        });
    }
}

void ScreenshotEditorWindow::saveRecentSelection(const CustomerSuggestion &suggestion)
{
    QList<CustomerSuggestion> &list = recentList();
    list.removeIf([&](const CustomerSuggestion &entry) { return entry.companyName == suggestion.companyName; });
    list.prepend(suggestion);
}

QList<CustomerSuggestion> ScreenshotEditorWindow::recentSelections()
{
    return recentList();
}

QImage ScreenshotEditorWindow::cropImage(const QImage &image, const QRectF &rect, bool skipMosaic) const
{
    QList<MosaicStroke> strokes;
    if (!skipMosaic && m_selectionView)
        strokes = m_selectionView->currentMosaicStrokes();
    return host::cropImage(image, rect, strokes);
}

std::optional<QString> ScreenshotEditorWindow::saveImage(const QImage &image)
{
    const QByteArray png = encodePng(image);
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
    if (name.isEmpty()) {
        flashTextField(m_customerTextField);
        m_customerTextField->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!selectionRect || m_screenshotImage.isNull())
        return;
    saveRecentSelection(CustomerSuggestion{selectedCompanyId, name, std::nullopt, QDateTime::currentDateTime()});
    const QImage image = cropImage(m_screenshotImage, *selectionRect, false);
    const std::optional<QString> path = image.isNull() ? std::nullopt : saveImage(image);
    if (!path) {
        CorvanaToastPanel::show(QStringLiteral("截图保存失败"), QStringLiteral("请重试，或按 ESC 取消截图"),
                                CorvanaToastPanel::ToastType::error);
        m_customerTextField->setFocus(Qt::OtherFocusReason);
        return;
    }
    CompleteHandler handler = std::exchange(onComplete, {});
    onCancel = {};
    const std::optional<QString> companyId = std::exchange(selectedCompanyId, std::nullopt);
    close();
    QTimer::singleShot(0, qApp, [handler, path = *path, name, companyId] {
        if (handler)
            handler(path, name, companyId);
    });
}

void ScreenshotEditorWindow::cancelScreenshot()
{
    if (longCapture.isLongCaptureMode) {
        stopLongCaptureRecording();
        cancelLongCaptureSession();
    }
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
    removeToolbar();
    selectionRect.reset();
    if (m_selectionView) {
        m_selectionView->resetSelection();
        m_selectionView->setFocus(Qt::OtherFocusReason);
    }
}

void ScreenshotEditorWindow::removeToolbar()
{
    if (m_editingToolbarView)
        m_editingToolbarView->deleteLater();
    m_editingToolbarView = nullptr;
    m_customerTextField = nullptr;
    m_confirmButton = nullptr;
    m_mosaicToolBtn = nullptr;
    m_undoMosaicBtn = nullptr;
    if (m_selectionView)
        m_selectionView->onMosaicRectsChanged = {};
}

void ScreenshotEditorWindow::close()
{
    removeKeyMonitor();
    if (m_keyboardGrabbed && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    m_keyboardGrabbed = false;
    m_closed = true;
    removeToolbar();
    cancelLongCaptureSession();
    teardownLongCaptureUI();
    longCapture.isLongCaptureMode = false;
    longCapture.isLongCaptureRecording = false;
    m_screenshotImage = QImage();
    QWidget::close();
}

} // namespace corvana::host
