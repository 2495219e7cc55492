#pragma once

#include "host/editor/desktop_session.h"
#include "host/editor/editor_widgets.h"
#include "host/editor/long_capture_services.h"
#include "host/editor/screen_source.h"
#include "host/editor/screenshot_types.h"
#include "host/editor/selection_overlay_view.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace corvana::host {

class CustomerSuggestionSource;
class LongCaptureScrollTracker;
class LongScreenshotStitcher;
struct LocalStitchResult;


enum class LongCaptureDirection { vertical, horizontal };

// The long capture's fields of the editor (times in seconds of the capture's clock).
struct LongCaptureState
{
    bool isLongCaptureMode = false;
    bool isLongCaptureRecording = false;
    LongCaptureDirection longCaptureDirection = LongCaptureDirection::vertical;
    std::optional<QString> longCaptureSessionId;
    bool longCaptureIsStitching = false;
    int longCaptureFrameCount = 0;
    double longCaptureAccumulatedScrollX = 0;
    double longCaptureAccumulatedScrollY = 0;
    double longCaptureLastCaptureTime = 0;
    static constexpr double longCaptureSettleInterval = 0.07;
    static constexpr double longCaptureMinCaptureInterval = 0.12;
    static constexpr double longCaptureStopDebounceInterval = 0.2;
    bool longCaptureUsesAXScroll = false;
    bool longCaptureScrollPending = false;
    bool longCaptureAutoScrollActive = false;
    int longCaptureAutoScrollFailCount = 0;
    static constexpr double longCaptureAutoScrollSettle = 0.16;
    static constexpr double longCaptureAutoScrollInterval = 0.1;
    static constexpr int longCaptureAutoScrollMaxFrames = 120;
    std::optional<qint64> longCaptureCachedTargetPid;
    // The screen frames come from, and the frames' own pixels per point
    // (first frame's width over the selection's), whatever the grab gives.
    std::optional<ScreenInfo> longCaptureCaptureScreen;
    std::optional<double> longCaptureBackingScale;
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
    void refreshBrushSizePanel();
    void toggleMosaicTool();
    void cropToolSelected();
    void undoMosaicAction();
    // Tags 0, 1, 2: the small, medium and large brush; others do nothing.
    void setBrushSizeFromTag(int tag);
    void flashTextField(QLineEdit *field);

    // Customer proposals: the source the host hands in (none: no proposals, nothing kept).
    void setSuggestionSource(std::shared_ptr<CustomerSuggestionSource> source);
    void loadCustomersForAutocomplete();
    void searchCustomersFromServer(const QString &query);
    void saveRecentSelection(const CustomerSuggestion &suggestion);
    [[nodiscard]] QList<CustomerSuggestion> localFilter(const QString &query) const;
    [[nodiscard]] QList<CustomerSuggestion> emptyQuerySuggestions() const;
    [[nodiscard]] QList<CustomerSuggestion> loadRecentSelections() const;

    // The field's proposal list and recent chips.
    void updateDropdown(const QString &query);
    void showDropdown(const QList<CustomerSuggestion> &suggestions);
    void hideDropdown();
    void moveHighlight(int step);
    void selectSuggestion(int index);
    void refreshInlineRecentChips();
    void inlineRecentChipClicked(int tag);

    // The selection cut out of the image, the strokes burnt in unless skipped.
    [[nodiscard]] QImage cropImage(const QImage &image, const QRectF &rect, bool skipMosaic) const;
    // The PNG's path in the private folder, or none (logged).
    [[nodiscard]] std::optional<QString> saveImage(const QImage &image);

    // Long capture of the region over a scrolling window (X11 only). The
    // host hands in the desktop's services; without them the mode refuses.
    void setLongCaptureServices(LongCaptureServices services);
    [[nodiscard]] const LongCaptureServices &longCaptureServices() const { return m_longCaptureServices; }
    void toggleLongCaptureMode();
    void startLongCaptureRecording();
    void attachLongCaptureScrollTracker();
    void stopLongCaptureRecording();
    void cancelLongCaptureSession();
    void teardownLongCaptureUI();
    void removeLongCaptureScrollMonitor();
    void exitLongCaptureMode();
    [[nodiscard]] double longCaptureBackingScale() const;
    // Scroll input and frame scheduling.
    void installLongCaptureScrollMonitor();
    void onLongCaptureScrollInput(const ScrollInputEvent &event);
    void onLongCaptureScrollEvent();
    void scheduleSettledLongCapture(std::optional<double> after = std::nullopt);
    [[nodiscard]] int currentScrollHintPixels() const;
    [[nodiscard]] std::optional<int> resolveScrollSearchHint();
    // Auto-scroll.
    void toggleLongCaptureAutoScroll();
    void startLongCaptureAutoScroll();
    void stopLongCaptureAutoScroll();
    void scheduleNextAutoScrollStep(double after);
    void performAutoScrollStep();
    void handleAutoScrollAfterCapture(bool success, int scrollDelta);
    void cacheLongCaptureTargetApp();
    [[nodiscard]] std::optional<qint64> applicationPidUnderMouse() const;
    [[nodiscard]] int autoScrollStepPixels() const;
    [[nodiscard]] double autoScrollStepPoints() const;
    // The hint in pixels and whether the tracker measured it.
    [[nodiscard]] std::optional<std::pair<int, bool>> performAutoScrollAndMeasureHint();
    [[nodiscard]] std::optional<QPoint> cgEventLocationForSelection() const;
    bool postSyntheticScrollEvents(double stepPoints);
    // Frame pipeline.
    void captureAndStitchNextFrame(std::optional<int> scrollHint, bool fromAutoScroll, bool trustedHint);
    void confirmScrollHintsAfterSuccessfulStitch();
    void updateLongCapturePositionMarkerLocally();
    void updateLongCapturePositionMarker(int totalHeight);
    // Controls.
    void showLongCaptureSubBar();
    void refreshLongCaptureSubBar();
    void refreshLongCaptureAutoScrollButton();
    void showLongCapturePreview();
    void refreshLongCapturePreviewLocally();
    void applyLongCaptureVisualMode();
    void restoreNormalCaptureVisualMode();
    void enableLongCaptureMousePassThrough();
    void disableLongCaptureMousePassThrough();
    void toggleLongCaptureDirection();
    void updateLongCaptureStatus(const QString &text);
    void showLongCaptureError(const QString &title, const std::optional<QString> &message);
    // Export and hand-off.
    void confirmLongCaptureScreenshot(const QString &customerName);
    void completeLongCaptureWithPath(const QString &path, const QString &customerName);
    // The composed image with the strokes burnt in at the frames' density; none when it fails.
    [[nodiscard]] std::optional<QImage> burnMosaicOnLongCaptureResult(QImage image, int anchorWidth) const;

    [[nodiscard]] QWidget *longCaptureToolbarView() const { return m_longCaptureToolbarView; }
    [[nodiscard]] QWidget *longCapturePreviewView() const { return m_longCapturePreviewView; }
    [[nodiscard]] ToolGlyphButton *longCaptureDirectionBtn() const { return m_longCaptureDirectionBtn; }
    [[nodiscard]] ToolGlyphButton *longCaptureAutoScrollBtn() const { return m_longCaptureAutoScrollBtn; }
    [[nodiscard]] QLabel *longCaptureStatusLabel() const { return m_longCaptureStatusLabel; }
    [[nodiscard]] QLabel *longCapturePreviewImageView() const { return m_longCapturePreviewImageView; }
    [[nodiscard]] QWidget *longCapturePositionMarker() const { return m_longCapturePositionMarker; }
    [[nodiscard]] LongScreenshotStitcher *localStitcher() const { return m_localStitcher.get(); }
    [[nodiscard]] LongCaptureScrollTracker *longCaptureScrollTracker() const { return m_longCaptureScrollTracker.get(); }
    [[nodiscard]] bool hasLongCaptureWork(int which) const;
    enum LongCaptureWorkKind { settleWork = 0, debounceWork = 1, autoScrollWork = 2, firstFrameWork = 3 };

    CompleteHandler onComplete;
    std::function<void()> onCancel;
    // The application that had the focus when the capture began (long capture scrolls it).
    std::optional<RunningApplication> scrollTargetApp;
    std::optional<QString> selectedCompanyId;
    QList<CustomerSuggestion> allCustomers;
    QList<CustomerSuggestion> currentSuggestions;
    int highlightedIndex = -1;
    static constexpr int searchDebounceMs = 300;
    std::optional<QRectF> selectionRect;
    bool toolbarIsAboveSelection = false;
    LongCaptureState longCapture;

    [[nodiscard]] SelectionOverlayView *selectionView() const { return m_selectionView; }
    [[nodiscard]] QLineEdit *customerTextField() const { return m_customerTextField; }
    [[nodiscard]] QWidget *editingToolbarView() const;
    [[nodiscard]] ToolGlyphButton *longCaptureBtn() const { return m_longCaptureBtn; }
    [[nodiscard]] ToolGlyphButton *mosaicToolBtn() const { return m_mosaicToolBtn; }
    [[nodiscard]] ToolGlyphButton *undoMosaicBtn() const { return m_undoMosaicBtn; }
    [[nodiscard]] ToolGlyphButton *confirmButton() const { return m_confirmButton; }
    [[nodiscard]] QWidget *brushSizePanel() const;
    [[nodiscard]] QList<BrushDotButton *> brushButtons() const;
    [[nodiscard]] QLabel *newBadgeLabel() const { return m_newBadgeLabel; }
    [[nodiscard]] QWidget *recentChipsContainer() const { return m_recentChipsContainer; }
    [[nodiscard]] SuggestionDropdown *dropdownView() const { return m_dropdownView; }
    [[nodiscard]] bool hasPendingSearch() const { return m_searchWorkItem.isActive(); }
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
    void customerTextEdited(const QString &text);
    void takeSearchAnswer(const QString &query, const QList<CustomerSuggestion> &items);
    void setBadgeVisible(bool visible);

    ScreenInfo m_screen;
    QImage m_screenshotImage;
    PrivateFileMaker m_makeFile;
    QPointer<SelectionOverlayView> m_selectionView;
    QPointer<EditorSurface> m_editingToolbarView;
    QPointer<QLineEdit> m_customerTextField;
    QPointer<QLabel> m_newBadgeLabel;
    QPointer<QWidget> m_recentChipsContainer;
    QPointer<ToolGlyphButton> m_longCaptureBtn;
    QPointer<ToolGlyphButton> m_mosaicToolBtn;
    QPointer<ToolGlyphButton> m_undoMosaicBtn;
    QPointer<ToolGlyphButton> m_confirmButton;
    QPointer<EditorSurface> m_brushSizePanel;
    QList<QPointer<BrushDotButton>> m_brushButtons;
    QPointer<SuggestionDropdown> m_dropdownView;
    std::shared_ptr<CustomerSuggestionSource> m_suggestions;
    QTimer m_searchWorkItem;
    QString m_pendingQuery;
    // The name of the last pick: its id goes with that name only.
    QString m_pickedName;
    void setLongCaptureRecording(bool on);
    void longCaptureSettleAttempt();
    void abandonLongCaptureMode(const QString &title, const QString &message, const QString &line);
    void takeFirstLongCaptureFrame(const QRectF &selection);
    void applyLongCaptureStitch(const LocalStitchResult &result, bool fromAutoScroll);
    void cancelLongCaptureWork(int which);
    void armLongCaptureWork(int which, double after, std::function<void()> work);
    void runLongCaptureInBackground(std::function<void()> work);
    [[nodiscard]] QImage grabLongCaptureFrame(const QRectF &selection) const;
    void finishLongCaptureExport(const QString &path, const QString &failure, const QString &writeError,
                                 const QString &customerName);
    void cancelLongCaptureExport();

    LongCaptureServices m_longCaptureServices;
    std::shared_ptr<LongScreenshotStitcher> m_localStitcher;
    std::unique_ptr<LongCaptureScrollTracker> m_longCaptureScrollTracker;
    std::shared_ptr<std::atomic<bool>> m_longCaptureRecordingFlag = std::make_shared<std::atomic<bool>>(false);
    std::array<std::shared_ptr<LongCaptureWork>, 4> m_longCaptureWork;
    QPointer<EditorSurface> m_longCaptureToolbarView;
    QPointer<EditorSurface> m_longCapturePreviewView;
    QPointer<ToolGlyphButton> m_longCaptureDirectionBtn;
    QPointer<ToolGlyphButton> m_longCaptureAutoScrollBtn;
    QPointer<QLabel> m_longCaptureStatusLabel;
    QPointer<QLabel> m_longCapturePreviewImageView;
    QPointer<QWidget> m_longCapturePositionMarker;
    bool m_longCaptureExporting = false;
    // Set when the running export is left (Esc, the mode's toggle, the editor
    // closing): its file is then removed instead of handed on.
    std::shared_ptr<std::atomic<bool>> m_longCaptureExportCancelled;
    bool m_keyMonitor = false;
    bool m_keyboardGrabbed = false;
    bool m_closed = false;
};

} // namespace corvana::host
