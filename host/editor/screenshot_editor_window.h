#pragma once

#include "host/editor/editor_widgets.h"
#include "host/editor/long_capture_session.h"
#include "host/editor/screen_source.h"
#include "host/editor/screenshot_types.h"
#include "host/editor/selection_overlay_view.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvana::host {

class CustomerSuggestionSource;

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

    // Long capture of the selection over a scrolling window (X11 only).
    [[nodiscard]] LongCaptureSession &longCapture() { return m_longCapture; }
    [[nodiscard]] const LongCaptureSession &longCapture() const { return m_longCapture; }
    // Closes and runs the complete handler a turn later with the saved file.
    void handOverCapture(const QString &imagePath, const QString &customerName);

    CompleteHandler onComplete;
    std::function<void()> onCancel;
    std::optional<QString> selectedCompanyId;
    QList<CustomerSuggestion> allCustomers;
    QList<CustomerSuggestion> currentSuggestions;
    int highlightedIndex = -1;
    static constexpr int searchDebounceMs = 300;
    std::optional<QRectF> selectionRect;
    bool toolbarIsAboveSelection = false;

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
    bool m_keyMonitor = false;
    bool m_keyboardGrabbed = false;
    bool m_closed = false;
    // Last: it goes first, while the overlay and toolbar it reads are still here.
    LongCaptureSession m_longCapture;
};

} // namespace corvana::host
