#pragma once

#include "app/ui_kit/design_enums.h"
#include "app/ui_kit/overlay_entry.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace corvana {

class HttpError;

struct ToastOptions
{
    std::chrono::milliseconds duration{2000};
    QString actionLabel{};
    std::function<void()> onAction{};
    CorvanaToastType type = CorvanaToastType::info;
    QString description{};
};

// A small card sliding in at the top centre of its window (below the page's
// header, noticeTopOf()); it removes itself
// after its duration or on its close icon. The action only runs the callback.
class ToastView : public OverlayEntry
{
    Q_OBJECT
public:
    ToastView(QWidget *context, QString message, ToastOptions options);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const ToastOptions &options() const { return m_options; }
    [[nodiscard]] bool hasAction() const { return !m_options.actionLabel.isEmpty() && m_options.onAction; }
    // Hit areas in widget coordinates, for the mouse and for tests.
    [[nodiscard]] QRect closeButtonRect() const;
    [[nodiscard]] QRect actionButtonRect() const;
    [[nodiscard]] QRectF cardRect() const;
    // 0..1 of the slide/fade controller.
    [[nodiscard]] qreal progress() const { return m_progress; }

    void dismiss();

Q_SIGNALS:
    void dismissed();

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void computeLayout();
    void setProgress(qreal value);
    void onReverseFinished();

    QString m_message;
    ToastOptions m_options;
    QVariantAnimation *m_controller = nullptr;
    QTimer *m_timer = nullptr;
    qreal m_progress = 0;
    bool m_closing = false;
    QSizeF m_cardSize;
    QRectF m_messageRect;
    QRectF m_descriptionRect;
    QRectF m_actionRect;
    QRectF m_closeRect;
};

// Raises a toast over the window of `context`; returns the view (owned by the window).
ToastView *showToast(QWidget *context, const QString &message, ToastOptions options = {});

// The one set of feedback helpers of the screens; they raise a notice banner
// with the severity's title.
struct ErrorToastOptions
{
    std::function<void()> onRetry{};
    std::optional<QString> title{};  // "操作失败" when not given
};

struct TitleOption
{
    std::optional<QString> title{};
};

void showErrorToast(QWidget *context, const QString &message, ErrorToastOptions options = {});
void showErrorToastFor(QWidget *context, const QString &error, ErrorToastOptions options = {});
void showErrorToastFor(QWidget *context, const HttpError &error, ErrorToastOptions options = {});
void showErrorToastFor(QWidget *context, std::exception_ptr error, ErrorToastOptions options = {});
void showWarningToast(QWidget *context, const QString &message, TitleOption options = {});  // "请注意"
void showSuccessToast(QWidget *context, const QString &text, TitleOption options = {});
void showInfoToast(QWidget *context, const QString &text, TitleOption options = {});

} // namespace corvana
