#pragma once

#include "app/ui_kit/glyph_icons.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>


class QScrollArea;
class QVBoxLayout;

namespace corvana {

class IconButton;

// Carries a dialog's answer past the dialog's own destruction. Delivery is
// queued, so a form torn down with its dialog is gone before callers resume.
class DialogAnswer : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void answered(int code);
};

// A modal layer over the window of a context: a barrier over the window's
// contents, dimmed with the backdrop colour (scrim unless set; a lighter dim
// over another route, so that the dialog below stays readable) and painted by
// the window itself, so it looks the same with or without a compositor; one
// centred content widget above it. The page below gets neither the mouse nor
// the keyboard focus. Escape and a tap on the backdrop run the dismiss
// callback; without one a tap is ignored and Escape presses the frame's close
// icon (when it has one and it is enabled). Shown, the keyboard goes to a
// field that took it as it appeared, else to the content's first text field.
// Without a window to go into (no
// context, or a context inside such a route) the route is a small
// application-modal window of its own. The route answers exactly once: by
// finish(), or with gone() when it is destroyed first.
class DialogRoute : public QWidget
{
    Q_OBJECT
public:
    static constexpr int gone = -1;

    explicit DialogRoute(QWidget *context);
    ~DialogRoute() override;

    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return m_content; }
    void setBackdrop(const QColor &color) { m_backdrop = color; update(); }
    // What the barrier is filled with now.
    [[nodiscard]] QColor backdrop() const;
    void setOnDismiss(std::function<void()> onDismiss) { m_onDismiss = std::move(onDismiss); }
    // False: a tap on the backdrop is ignored, only Escape runs the dismiss callback.
    void setDismissOnBackdrop(bool on) { m_dismissOnBackdrop = on; }
    void setContentMargin(int margin);
    // Where the content sits inside the window's area (centred unless set).
    void setPlacement(std::function<QRect(const QSize &area)> place) { m_place = std::move(place); }

    // Answers (once), closes and deletes the route.
    void finish(int code);
    [[nodiscard]] bool isFinished() const { return m_finished; }
    // Awaits the answer; gone when the route went away unanswered.
    [[nodiscard]] QCoro::Task<int> answer();
    // Shows the route over its window (non-blocking; use answer() for the result).
    void present();
    // False for a route that stands in a window of its own.
    [[nodiscard]] bool isInWindow() const { return m_inWindow; }

    // Tests: the route on screen now, if any.
    [[nodiscard]] static DialogRoute *topmost();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeContent();
    void fitToWindow();
    void deliver(int code);
    void dismiss();
    void keepFocusInside(QWidget *now);
    [[nodiscard]] bool isStackedAbove(const QWidget *sibling) const;
    [[nodiscard]] bool isOverAnotherRoute() const;

    QPointer<QWidget> m_content;
    QPointer<DialogAnswer> m_answer;
    QPointer<QWidget> m_lastFocus;
    QPointer<QWidget> m_returnFocus;
    QColor m_backdrop;
    std::function<void()> m_onDismiss;
    std::function<QRect(const QSize &area)> m_place;
    int m_margin = 32;
    bool m_inWindow = false;
    bool m_dismissOnBackdrop = true;
    bool m_finished = false;
};

// The panel of every design-system dialog: title row (with a close icon when
// onClose is given), a scrolling body and a right-aligned action row.
class DialogFrame : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<QString> title{};
        // Drawn in the accent colour before the title.
        std::optional<Glyph> titleGlyph{};
        // Small controls right after the title text (a copy icon, a busy ring).
        QList<QWidget *> titleTrailing{};
        QWidget *content = nullptr;
        QList<QWidget *> actions{};
        std::optional<int> width{};
        std::function<void()> onClose{};
        // A body of two columns side by side (a picker beside its form) may be
        // up to 840 wide; the route still narrows it to the window.
        bool twoColumns{};
    };

    explicit DialogFrame(Options options, QWidget *parent = nullptr);

    // 480 when none; always within 320..560 (..840 for two columns).
    [[nodiscard]] static int panelWidthFor(std::optional<int> requested, bool twoColumns = false);
    [[nodiscard]] int panelWidth() const { return m_width; }
    [[nodiscard]] bool hasCloseIcon() const { return m_close != nullptr; }
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    [[nodiscard]] const std::function<void()> &onClose() const { return m_onClose; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] IconButton *titleGlyph() const { return m_titleGlyph; }
    [[nodiscard]] QWidget *actionRow() const { return m_actionRow; }

    // A body text in the frame's body style (15, line height 1.6, textSecondary).
    [[nodiscard]] static QLabel *bodyText(const QString &text, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    int m_width;
    std::function<void()> m_onClose;
    QLabel *m_title = nullptr;
    IconButton *m_titleGlyph = nullptr;
    IconButton *m_close = nullptr;
    bool m_headless = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_actionRow = nullptr;
};

struct ConfirmDialogOptions
{
    QString confirmText = QStringLiteral("确认");
    QString cancelText = QStringLiteral("取消");
    bool destructive = false;
};

// The confirmation panel: message, [cancel "取消", 8, confirm]; the close icon cancels.
[[nodiscard]] DialogFrame *makeConfirmDialogContent(const QString &title, const QString &message,
                                                    const QString &confirmLabel, std::function<void()> onConfirm,
                                                    std::function<void()> onCancel, bool destructive,
                                                    QWidget *parent = nullptr);

// True only for the confirm button; cancel, a tap outside and Escape give false.
QCoro::Task<bool> showDiscardChangesDialog(QWidget *context, QString cancelLabel, QString confirmLabel,
                                           QString message, bool destructive, QString title);
// Not `= {}`: GCC 12 destroys a braced aggregate in a co_await statement twice.
QCoro::Task<bool> showConfirmDialog(QWidget *context, QString message, QString title,
                                    ConfirmDialogOptions options = ConfirmDialogOptions());
// Frame with "取消" (secondary) and the confirm label (danger); close icon answers false.
QCoro::Task<bool> confirmActionDialog(QWidget *context, QString title, QString message, QString confirmLabel);
// The same with a content widget of the caller's in place of the message.
QCoro::Task<bool> confirmActionDialog(QWidget *context, QString title, QWidget *content, QString confirmLabel);

// Puts the frame on a new route over `context`'s window, restyled and shown.
DialogRoute *presentDialogFrame(QWidget *context, DialogFrame::Options options);

// A form's write, run while the form stays open: true closes the form, false
// keeps it open with everything as typed (the write has said why).
template<typename Result>
using FormSave = std::function<QCoro::Task<bool>(Result)>;

// Runs `save` while the route stays up with the form's actions disabled and
// `busy` set (a second submit or a cancel meanwhile is ignored); after a true
// answer runs `saved` and finishes the route with 1, else gives the actions back.
QCoro::Task<> finishAfterSave(QPointer<DialogRoute> route, QList<QPointer<QWidget>> actions,
                              std::shared_ptr<bool> busy, std::function<QCoro::Task<bool>()> save,
                              std::function<void()> saved);

// What a form on a dialog route and its close function share.
template<typename Result>
struct FormDialogState
{
    QPointer<DialogRoute> route;
    QList<QPointer<QWidget>> actions;
    std::shared_ptr<bool> busy = std::make_shared<bool>(false);
    std::optional<Result> result;
};

// The close function a form body is built with: ignored until the route is up,
// once it is finished and while a save runs; a result goes through `save`
// (finishAfterSave) when there is one, else it finishes the route at once.
template<typename Result>
std::function<void(std::optional<Result>)> formDialogCloser(std::shared_ptr<FormDialogState<Result>> state,
                                                            FormSave<Result> save)
{
    return [state, save](std::optional<Result> value) {
        if (!state->route || state->route->isFinished() || *state->busy)
            return;
        if (value && save) {
            std::function<QCoro::Task<bool>()> write = [save, typed = *value] { return save(typed); };
            std::function<void()> keep = [state, typed = *value] { state->result = typed; };
            auto saving = finishAfterSave(state->route, state->actions, state->busy, std::move(write), std::move(keep));
            Q_UNUSED(saving);
            return;
        }
        state->result = std::move(value);
        state->route->finish(1);
    };
}

// Shows a form body in a dialog frame until the body calls the close function
// it was built with. A click outside does not close it; the frame's close icon
// and Escape ask the body to cancel(). Body needs actions() and cancel().
// With `save` a submitted result is written before the form closes, and the
// answer is the result of a save that went through.
template<typename Result, typename Body, typename Make>
QCoro::Task<std::optional<Result>> showFormInDialog(QWidget *context, QString title, int width, Make make,
                                                    FormSave<Result> save = {})
{
    auto state = std::make_shared<FormDialogState<Result>>();
    auto closeWith = formDialogCloser(state, std::move(save));
    Body *body = make(closeWith);
    for (QWidget *action : body->actions())
        state->actions.append(action);
    QPointer<Body> bodyGuard(body);
    DialogFrame::Options frame;
    frame.title = std::move(title);
    frame.content = body;
    frame.actions = body->actions();
    frame.width = width;
    // While a save is out the form waits for it: no discard question over a write.
    frame.onClose = [bodyGuard, state] {
        if (bodyGuard && !*state->busy) {
            auto cancelling = bodyGuard->cancel();
            Q_UNUSED(cancelling);
        }
    };
    state->route = presentDialogFrame(context, std::move(frame));
    auto answering = state->route->answer();
    co_await answering;
    co_return std::optional<Result>(state->result);
}
// Runs `closeAction` at once when clean; when dirty only after "放弃修改" and only
// while `form` still exists.
QCoro::Task<> confirmDiscardIfDirty(QWidget *form, std::function<void()> closeAction, bool isDirty);

} // namespace corvana
