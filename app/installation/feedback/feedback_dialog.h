/*
 * Declares the feedback dialog, the function that opens it and the one that pictures the
 * application window. The dialog keeps its state in plain members and its widgets in raw pointers
 * set during construction or by a rebuild; the getters expose both without changing them. Callers
 * normally go through openFeedbackDialog(), which also supplies the route that a closing dialog
 * finishes. The coroutines can be started without awaiting them, as the dialog's own handlers do.
 */
#pragma once

#include "app/installation/feedback/diagnostics.h"
#include "app/installation/feedback/feedback_api.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class Clickable;
class CorvanaButton;
class DialogRoute;
class FormDropdown;
class FormTextField;
class IconButton;
class InlineInfoBar;
class LabeledCheckbox;
class StyledLabel;
class TextButton;

// "问题反馈": the report form and "我的反馈". Its state lives only while it is
// shown; every awaited step checks that it still is.
class FeedbackDialog : public QWidget
{
    Q_OBJECT
public:
    FeedbackDialog(QPointer<QWidget> context, FeedbackRequest request, QWidget *parent = nullptr);

    void setRoute(DialogRoute *route);
    // The frame's close control: closes unless a submission runs.
    void requestClose();
    // Cancel and submit, in that order, for the frame to show; they are not part of this widget's
    // own layout.
    [[nodiscard]] QList<QWidget *> actions() const;

    void selectTab(int tab);
    [[nodiscard]] int tab() const { return m_tab; }
    QCoro::Task<> submit();
    QCoro::Task<> loadList();
    QCoro::Task<> loadPreview();
    // Ends this dialog; the result appears in a newly opened one, not here.
    QCoro::Task<> capture();
    void attachImageFile();
    void removePicture();
    void setPicture(const QByteArray &bytes, const QString &name);
    void setAttachDiagnostics(bool on);
    void setPreviewExpanded(bool expanded);

    [[nodiscard]] FormTextField *descriptionField() const { return m_description; }
    [[nodiscard]] FormDropdown *typeSelector() const { return m_typeSelector; }
    [[nodiscard]] CorvanaButton *submitButton() const { return m_submit; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] CorvanaButton *captureButton() const { return m_captureButton; }
    [[nodiscard]] CorvanaButton *uploadButton() const { return m_uploadButton; }
    [[nodiscard]] LabeledCheckbox *diagnosticsTile() const { return m_diagnosticsTile; }
    [[nodiscard]] QWidget *pictureRow() const { return m_pictureRow; }
    [[nodiscard]] QString noticeText() const { return m_notice; }
    [[nodiscard]] bool isSubmitting() const { return m_submitting; }
    [[nodiscard]] const QByteArray &screenshotBytes() const { return m_screenshotBytes; }
    [[nodiscard]] const QString &screenshotName() const { return m_screenshotName; }
    [[nodiscard]] const std::optional<FeedbackSnapshot> &preview() const { return m_preview; }
    [[nodiscard]] bool isListLoading() const { return m_listLoading; }
    [[nodiscard]] bool hasListFailed() const { return m_listFailed; }
    [[nodiscard]] const QList<FeedbackItem> &items() const { return m_items; }
    [[nodiscard]] QWidget *listArea() const { return m_listArea; }
    [[nodiscard]] StyledLabel *previewText() const { return m_previewText; }

    // Tests: how long a capture waits for the dialog to leave the screen.
    static void setCaptureSettleTime(std::chrono::milliseconds wait);

private:
    QWidget *buildForm();
    void rebuildPicture();
    void rebuildPreview();
    QWidget *rebuildNotice();
    void rebuildList();
    void applySubmitting();
    void setNotice(const QString &text);

    // Guarded, as the widget the dialog was opened for can go away first.
    QPointer<QWidget> m_context;
    // Kept whole after construction: submit() reads the page and error context from it, and
    // capture() copies it for the next dialog.
    FeedbackRequest m_request;
    // Null until setRoute() and again once the route is destroyed.
    QPointer<DialogRoute> m_route;
    // 0 is the form, 1 the list; -1 occurs briefly in the constructor.
    int m_tab = 0;
    QString m_type;
    // Stays set after a success, as the dialog is closing then.
    bool m_submitting = false;
    QString m_notice;
    // Empty means no picture is attached.
    QByteArray m_screenshotBytes;
    QString m_screenshotName;
    bool m_attachDiagnostics = true;
    bool m_previewExpanded = false;
    // For display only; a submission builds its own snapshot.
    std::optional<FeedbackSnapshot> m_preview;
    bool m_previewLoading = false;
    // Set after the first load whether or not it brought a snapshot, and not reset.
    bool m_previewTried = false;
    bool m_exporting = false;
    bool m_collecting = false;
    // The last list that loaded; a later failure does not clear it.
    QList<FeedbackItem> m_items;
    bool m_listLoading = false;
    bool m_listFailed = false;

    CorvanaButton *m_submitTab = nullptr;
    CorvanaButton *m_listTab = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_formScroll = nullptr;
    FormDropdown *m_typeSelector = nullptr;
    FormTextField *m_description = nullptr;
    CorvanaButton *m_captureButton = nullptr;
    CorvanaButton *m_uploadButton = nullptr;
    // Null while no picture is attached.
    QWidget *m_pictureRow = nullptr;
    QVBoxLayout *m_pictureSlot = nullptr;
    LabeledCheckbox *m_diagnosticsTile = nullptr;
    QWidget *m_previewSection = nullptr;
    QVBoxLayout *m_previewSlot = nullptr;
    // Null unless the loaded preview text is on show; replaced at each rebuild.
    StyledLabel *m_previewText = nullptr;
    QWidget *m_collectingRow = nullptr;
    QVBoxLayout *m_noticeSlot = nullptr;
    QWidget *m_listArea = nullptr;
    QVBoxLayout *m_listSlot = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_submit = nullptr;
};

// Shows the dialog over the root navigator's window (else `context`'s); a tap
// outside closes it.
DialogRoute *openFeedbackDialog(QWidget *context, const FeedbackRequest &request);
// The application window as PNG bytes at its device pixel ratio; none when it is not shown.
[[nodiscard]] std::optional<QByteArray> captureAppWindow();

} // namespace corvana
