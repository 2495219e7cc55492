#pragma once

#include "app/ui_kit/design_enums.h"
#include "app/ui_kit/feedback_strip.h"
#include "app/ui_kit/overlay_entry.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace corvana {

// A strip at the top of a window that holds the window buttons carries this
// property; banners open below it instead of covering the buttons.
inline constexpr const char *kWindowButtonsStripProperty = "corvanaWindowButtonsStrip";


struct NoticeBannerOptions
{
    std::chrono::milliseconds duration{3000};
    QString actionLabel{};
    std::function<void()> onAction{};
    QString message{};
    // Extra distance from the window's top edge (a title strip to keep clear).
    int topInset = 0;
};

// A full-width strip under the window's top edge, below the page's header
// (noticeTopOf()) and any window-button strip. Whichever of its timer, close
// icon or action comes first removes it; the others find it already removed.
class NoticeBanner : public OverlayEntry
{
    Q_OBJECT
public:
    NoticeBanner(QWidget *context, OverlayFeedbackSeverity severity, QString title, NoticeBannerOptions options);

    [[nodiscard]] OverlayFeedbackSeverity severity() const { return m_severity; }
    [[nodiscard]] const QString &title() const { return m_strip.title; }
    [[nodiscard]] const QString &message() const { return m_strip.message; }
    [[nodiscard]] QString actionLabel() const { return m_strip.actionLabel; }
    [[nodiscard]] bool isRemoved() const { return m_removed; }
    [[nodiscard]] QRect closeButtonRect() const;
    [[nodiscard]] QRect actionButtonRect() const;

    // Removes the entry once; later calls do nothing.
    void remove();

Q_SIGNALS:
    void removed();

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF cardRect() const;

    OverlayFeedbackSeverity m_severity;
    NoticeBannerOptions m_options;
    FeedbackStrip m_strip;
    bool m_removed = false;
};

// Completes after the automatic hiding (at once for a duration under 1 ms,
// which leaves the banner until it is closed). The default is not `= {}`:
// GCC 12 destroys a braced aggregate in a co_await statement twice.
QCoro::Task<> showNoticeBanner(QWidget *context, OverlayFeedbackSeverity severity, QString title,
                               NoticeBannerOptions options = NoticeBannerOptions());

} // namespace corvana
