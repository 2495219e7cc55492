#pragma once

#include "host/editor/screen_source.h"
#include "host/editor/screenshot_types.h"
#include "host/editor/selection_overlay_view.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace corvana::host {



enum class LongCaptureDirection { vertical, horizontal };

// The long capture's fields of the editor; all idle until that mode exists.
struct LongCaptureState
{
    bool isLongCaptureMode = false;
    bool isLongCaptureRecording = false;
    LongCaptureDirection longCaptureDirection = LongCaptureDirection::vertical;
    std::optional<QString> longCaptureSessionId;
    bool longCaptureIsStitching = false;
    int longCaptureFrameCount = 0;
    std::optional<QString> longCapturePendingSavePath;
    qreal accumulatedScrollX = 0;
    qreal accumulatedScrollY = 0;
    qint64 lastCaptureTime = 0;
    double longCaptureSettleInterval = 0.07;
    double longCaptureMinCaptureInterval = 0.12;
    double longCaptureStopDebounceInterval = 0.2;
    bool longCaptureUsesAXScroll = false;
    bool longCaptureScrollPending = false;
    bool longCaptureAutoScrollActive = false;
    int longCaptureAutoScrollFailCount = 0;
    double longCaptureAutoScrollSettle = 0.16;
    double longCaptureAutoScrollInterval = 0.1;
    int longCaptureAutoScrollMaxFrames = 120;
};

// The full-screen editor of one screenshot of one screen: an override-redirect
// window above everything (nothing places or focuses it), holding the
// keyboard while open. Ends through exactly one handler, a turn after it has
// closed; a window serves one capture only.
class ScreenshotEditorWindow : public QWidget
{
    Q_OBJECT
public:
    using CompleteHandler =
        std::function<void(const QString &imagePath, const std::optional<QString> &customerName,
                           const std::optional<QString> &companyId)>;

    ScreenshotEditorWindow(const ScreenInfo &screen, const QImage &screenshot, PrivateFileMaker makeFile);
    ~ScreenshotEditorWindow() override;

    // Shows the window over its screen and gives the overlay the focus.
    void makeKeyAndOrderFront();

    void confirmScreenshot();
    void cancelScreenshot();
    void retakeScreenshot();
    // Removes the key monitor and the controls and closes; runs no handler.
    void close();

    void showCustomerInput();
    void refreshEditingToolbar();
    void toggleMosaicTool();
    void undoMosaicAction();
    void flashTextField(QLineEdit *field);
    void saveRecentSelection(const CustomerSuggestion &suggestion);
    [[nodiscard]] static QList<CustomerSuggestion> recentSelections();

    // The selection cut out of the image, the strokes burnt in unless skipped.
    [[nodiscard]] QImage cropImage(const QImage &image, const QRectF &rect, bool skipMosaic) const;
    // The PNG's path in the private folder, or none (logged).
    [[nodiscard]] std::optional<QString> saveImage(const QImage &image);

    // Long capture: not built yet; its entries leave the editor as it is.
    void toggleLongCaptureMode() {}
    void exitLongCaptureMode() {}
    void stopLongCaptureRecording() {}
    void cancelLongCaptureSession() {}
    void teardownLongCaptureUI() {}

    CompleteHandler onComplete;
    std::function<void()> onCancel;
    std::optional<QString> selectedCompanyId;
    std::optional<QRectF> selectionRect;
    bool toolbarIsAboveSelection = false;
    LongCaptureState longCapture;

    [[nodiscard]] SelectionOverlayView *selectionView() const { return m_selectionView; }
    [[nodiscard]] QLineEdit *customerTextField() const { return m_customerTextField; }
    [[nodiscard]] QFrame *editingToolbarView() const { return m_editingToolbarView; }
    [[nodiscard]] QPushButton *mosaicToolBtn() const { return m_mosaicToolBtn; }
    [[nodiscard]] QPushButton *undoMosaicBtn() const { return m_undoMosaicBtn; }
    [[nodiscard]] QPushButton *confirmButton() const { return m_confirmButton; }
    [[nodiscard]] bool hasKeyMonitor() const { return m_keyMonitor; }
    [[nodiscard]] const ScreenInfo &screenInfo() const { return m_screen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupSelectionView();
    void installKeyMonitor();
    void removeKeyMonitor();
    void removeToolbar();
    void grabKeyboardOnce();

    ScreenInfo m_screen;
    QImage m_screenshotImage;
    PrivateFileMaker m_makeFile;
    QPointer<SelectionOverlayView> m_selectionView;
    QPointer<QFrame> m_editingToolbarView;
    QPointer<QLineEdit> m_customerTextField;
    QPointer<QPushButton> m_mosaicToolBtn;
    QPointer<QPushButton> m_undoMosaicBtn;
    QPointer<QPushButton> m_confirmButton;
    bool m_keyMonitor = false;
    bool m_keyboardGrabbed = false;
    bool m_closed = false;
};

} // namespace corvana::host
