// Long capture's controls in the editor: the sub-bar, the preview with its
// marker, the see-through look (the window's shape leaves the selection out)
// and the status line and error toasts every part reports through.
#include "host/editor/long_capture_session.h"

#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"

#include "host/editor/corvana_toast_panel.h"
#include "host/editor/editor_layout.h"
#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/long_screenshot_stitcher.h"

#include <QPixmap>
#include <QRegion>

namespace corvana::host {

namespace {

QColor lcGrey(qreal level, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

const QColor kLongCaptureGreen(40, 167, 69);
const QColor kLongCaptureOrange(255, 149, 0);

void addLongCaptureShadow(QWidget *widget, qreal dy)
{
    auto *shadow = new CachedDropShadowEffect(widget);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, dy);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.12f));
    widget->setGraphicsEffect(shadow);
}

QWidget *addLongCaptureDivider(QWidget *bar, int x, int height)
{
    auto *divider = new QWidget(bar);
    divider->setObjectName(QStringLiteral("longCaptureDivider"));
    divider->setGeometry(x, 10, 1, height - 20);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, lcGrey(0.85));
    divider->setPalette(palette);
    return divider;
}

} // namespace

void LongCaptureSession::showLongCaptureSubBar()
{
    SelectionOverlayView *view = m_editor.selectionView();
    QWidget *toolbar = m_editor.editingToolbarView();
    if (!view || !toolbar)
        return;
    if (m_longCaptureToolbarView)
        m_longCaptureToolbarView->deleteLater();
    m_longCaptureToolbarView = nullptr;
    m_longCaptureDirectionBtn = nullptr;
    m_longCaptureAutoScrollBtn = nullptr;
    m_longCaptureStatusLabel = nullptr;
    const QRect frame = placeLongCaptureSubBar(toolbar->geometry(), m_editor.toolbarIsAboveSelection);
    auto *bar = new EditorSurface(10, view);
    bar->setObjectName(QStringLiteral("longCaptureSubBar"));
    bar->setGeometry(frame);
    addLongCaptureShadow(bar, m_editor.toolbarIsAboveSelection ? -2 : 2);
    QPointer<LongCaptureSession> self(this);
    const ToolGlyph directionGlyph = state.longCaptureDirection == LongCaptureDirection::vertical
        ? ToolGlyph::directionVertical
        : ToolGlyph::directionHorizontal;
    auto *direction = new ToolGlyphButton(directionGlyph, QStringLiteral("切换截图方向"), bar);
    direction->setObjectName(QStringLiteral("longCaptureDirectionButton"));
    direction->setGeometry(10, 5, 30, 24);
    direction->setTint(lcGrey(0.3));
    connect(direction, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->toggleLongCaptureDirection();
    });
    addLongCaptureDivider(bar, 46, 34);
    auto *autoScroll = new ToolGlyphButton(ToolGlyph::play, QStringLiteral("自动滚动（推荐）"), bar);
    autoScroll->setObjectName(QStringLiteral("longCaptureAutoScrollButton"));
    autoScroll->setGeometry(52, 5, 30, 24);
    connect(autoScroll, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->toggleLongCaptureAutoScroll();
    });
    addLongCaptureDivider(bar, 88, 34);
    auto *status = new QLabel(QStringLiteral("正在准备截取…"), bar);
    status->setObjectName(QStringLiteral("longCaptureStatusLabel"));
    status->setGeometry(96, 10, frame.width() - 106, 14);
    status->setFont(pixelFont(11));
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette text = status->palette();
    text.setColor(QPalette::WindowText, lcGrey(0.45));
    status->setPalette(text);
    bar->show();
    bar->raise();
    m_longCaptureToolbarView = bar;
    m_longCaptureDirectionBtn = direction;
    m_longCaptureAutoScrollBtn = autoScroll;
    m_longCaptureStatusLabel = status;
}

void LongCaptureSession::refreshLongCaptureSubBar()
{
    if (!m_longCaptureDirectionBtn)
        return;
    const bool recording = state.isLongCaptureRecording;
    m_longCaptureDirectionBtn->setGlyph(state.longCaptureDirection == LongCaptureDirection::vertical
                                            ? ToolGlyph::directionVertical
                                            : ToolGlyph::directionHorizontal);
    m_longCaptureDirectionBtn->setAccessibleName(QStringLiteral("方向"));
    m_longCaptureDirectionBtn->setEnabled(!recording);
    m_longCaptureDirectionBtn->setTint(lcGrey(recording ? 0.7 : 0.3));
    if (m_longCaptureAutoScrollBtn)
        m_longCaptureAutoScrollBtn->setEnabled(recording);
    refreshLongCaptureAutoScrollButton();
    if (!m_longCaptureStatusLabel)
        return;
    QString text;
    if (recording && state.longCaptureAutoScrollActive)
        text = QStringLiteral("自动滚动中 — 点击 ⏸ 暂停");
    else if (recording)
        text = QStringLiteral("点击 ▶ 自动滚动（推荐）或手动匀速滚");
    else if (state.longCaptureFrameCount > 0)
        text = QStringLiteral("已拼接 %1 帧 — 双击选区或点击确认归档").arg(state.longCaptureFrameCount);
    else
        text = QStringLiteral("正在准备截取…");
    m_longCaptureStatusLabel->setText(text);
}

void LongCaptureSession::refreshLongCaptureAutoScrollButton()
{
    if (!m_longCaptureAutoScrollBtn)
        return;
    const bool active = state.longCaptureAutoScrollActive;
    m_longCaptureAutoScrollBtn->setGlyph(active ? ToolGlyph::pause : ToolGlyph::play);
    const QString tip = active ? QStringLiteral("暂停自动滚动") : QStringLiteral("自动滚动（推荐）");
    m_longCaptureAutoScrollBtn->setToolTip(tip);
    m_longCaptureAutoScrollBtn->setAccessibleName(tip);
    const bool enabled = m_longCaptureAutoScrollBtn->isEnabled();
    m_longCaptureAutoScrollBtn->setTint(!enabled ? lcGrey(0.7) : active ? kLongCaptureOrange : kLongCaptureGreen);
}

void LongCaptureSession::showLongCapturePreview()
{
    SelectionOverlayView *view = m_editor.selectionView();
    if (!view)
        return;
    if (m_longCapturePreviewView)
        m_longCapturePreviewView->deleteLater();
    const QRectF selection = view->currentSelectionRect().value_or(QRectF());
    QWidget *editing = m_editor.editingToolbarView();
    const std::optional<QRect> toolbar = editing ? std::optional<QRect>(editing->geometry()) : std::nullopt;
    const std::optional<QRect> subBar =
        m_longCaptureToolbarView ? std::optional<QRect>(m_longCaptureToolbarView->geometry()) : std::nullopt;
    const PreviewPlacement placement = placeLongCapturePreview(toolbar, subBar, selection, view->size());
    if (placement.clear)
        longCaptureLog(QStringLiteral("长截图: 预览图位置 = ") + placement.label
                       + QStringLiteral(", x=%1").arg(placement.rect.x()));
    auto *panel = new EditorSurface(10, view);
    panel->setObjectName(QStringLiteral("longCapturePreview"));
    panel->setProperty("placement", placement.label);
    panel->setGeometry(placement.rect);
    addLongCaptureShadow(panel, 2);
    // Frames inside the panel restated top-left (the panel is 420 high).
    auto *title = new QLabel(QStringLiteral("预览"), panel);
    title->setGeometry(0, 420 - 392 - 18, 160, 18);
    title->setFont(pixelFont(11, QFont::Medium));
    title->setAlignment(Qt::AlignCenter);
    QPalette text = title->palette();
    text.setColor(QPalette::WindowText, lcGrey(0.35));
    title->setPalette(text);
    auto *image = new QLabel(panel);
    image->setObjectName(QStringLiteral("longCapturePreviewImage"));
    image->setGeometry(10, 420 - 36 - 348, 140, 348);
    image->setAlignment(Qt::AlignCenter);
    image->setAutoFillBackground(true);
    QPalette well = image->palette();
    well.setColor(QPalette::Window, lcGrey(0.94));
    image->setPalette(well);
    auto *marker = new QWidget(panel);
    marker->setObjectName(QStringLiteral("longCapturePositionMarker"));
    marker->setGeometry(10, 420 - 12 - 6, 140, 6);
    marker->setAutoFillBackground(true);
    QPalette green = marker->palette();
    QColor markerColour = kLongCaptureGreen;
    markerColour.setAlphaF(0.7f);
    green.setColor(QPalette::Window, markerColour);
    marker->setPalette(green);
    panel->show();
    panel->raise();
    m_longCapturePreviewView = panel;
    m_longCapturePreviewImageView = image;
    m_longCapturePositionMarker = marker;
}

void LongCaptureSession::refreshLongCapturePreviewLocally()
{
    if (!m_localStitcher || !m_longCapturePreviewImageView)
        return;
    const QImage preview = m_localStitcher->previewImage();
    if (preview.isNull())
        return;
    const QSize box = m_longCapturePreviewImageView->size();
    m_longCapturePreviewImageView->setPixmap(
        QPixmap::fromImage(preview.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void LongCaptureSession::updateLongCapturePositionMarker(int totalHeight)
{
    if (!m_longCapturePositionMarker || !m_longCapturePreviewView || !m_editor.selectionRect || totalHeight <= 0)
        return;
    const double h = m_longCapturePreviewView->height();
    const double bottom = longCaptureMarkerBottom(h, m_editor.selectionRect->height(), totalHeight);
    const QRect frame = m_longCapturePositionMarker->geometry();
    m_longCapturePositionMarker->move(frame.x(), int(std::lround(h - bottom - frame.height())));
}

void LongCaptureSession::applyLongCaptureVisualMode()
{
    if (!m_editor.selectionView() || !m_editor.selectionRect)
        return;
    m_editor.selectionView()->setLongCapturePassThrough(true);
    // One shape for the whole mode: the live window shows in the hole and
    // takes its clicks and wheel there.
    m_editor.setMask(QRegion(m_editor.rect()).subtracted(QRegion(m_editor.selectionRect->toAlignedRect())));
    m_editor.selectionView()->update();
}

void LongCaptureSession::restoreNormalCaptureVisualMode()
{
    disableLongCaptureMousePassThrough();
    if (m_editor.selectionView()) {
        m_editor.selectionView()->setLongCapturePassThrough(false);
        m_editor.selectionView()->update();
    }
    m_editor.clearMask();
}

void LongCaptureSession::enableLongCaptureMousePassThrough()
{
    if (!m_editor.selectionView())
        return;
    disableLongCaptureMousePassThrough();
    // Frames grab our own windows: a preview over the selection would be in them.
    if (m_longCapturePreviewView && m_editor.selectionRect
        && m_longCapturePreviewView->geometry().intersects(m_editor.selectionRect->toAlignedRect()))
        m_longCapturePreviewView->hide();
    m_editor.raise();
}

void LongCaptureSession::disableLongCaptureMousePassThrough()
{
    if (m_longCapturePreviewView && m_longCapturePreviewView->isHidden())
        m_longCapturePreviewView->show();
}

void LongCaptureSession::toggleLongCaptureDirection()
{
    if (state.isLongCaptureRecording)
        return;
    const bool toHorizontal = state.longCaptureDirection == LongCaptureDirection::vertical;
    state.longCaptureDirection = toHorizontal ? LongCaptureDirection::horizontal : LongCaptureDirection::vertical;
    refreshLongCaptureSubBar();
    longCaptureLog(QStringLiteral("长截图: 切换方向为 ") + (toHorizontal ? QStringLiteral("横向") : QStringLiteral("纵向")));
}

void LongCaptureSession::updateLongCaptureStatus(const QString &text)
{
    QPointer<LongCaptureSession> self(this);
    QMetaObject::invokeMethod(
        qApp,
        [self, text] {
            if (self && self->m_longCaptureStatusLabel)
                self->m_longCaptureStatusLabel->setText(text);
        },
        Qt::QueuedConnection);
}

void LongCaptureSession::showLongCaptureError(const QString &title, const std::optional<QString> &message)
{
    QMetaObject::invokeMethod(
        qApp, [title, message] { CorvanaToastPanel::show(title, message, CorvanaToastPanel::ToastType::error); },
        Qt::QueuedConnection);
}

} // namespace corvana::host
