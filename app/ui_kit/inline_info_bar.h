#pragma once

#include "app/ui_kit/design_enums.h"
#include "app/ui_kit/feedback_strip.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

namespace corvana {

// An in-layout strip (title, optional message, severity). Every severity but
// error hides itself after 3 s; a tap dismisses it; once dismissed it takes no space.
class InlineInfoBar : public QWidget
{
    Q_OBJECT
public:
    InlineInfoBar(QString title, QString message, InfoBarSeverity severity, QWidget *parent = nullptr);

    [[nodiscard]] bool isDismissed() const { return m_dismissed; }
    [[nodiscard]] InfoBarSeverity severity() const { return m_severity; }
    [[nodiscard]] QString title() const { return m_strip.title; }
    [[nodiscard]] QString message() const { return m_strip.message; }
    // Auto-hide delay in ms; 0 for error bars.
    [[nodiscard]] int autoHideMs() const;

    void dismiss();
    // Tests step these instead of waiting.
    [[nodiscard]] QTimer *autoDismissTimer() const { return m_timer; }
    [[nodiscard]] QVariantAnimation *slideAnimation() const { return m_slide; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onSlideFinished();

    InfoBarSeverity m_severity;
    mutable FeedbackStrip m_strip;
    QVariantAnimation *m_slide = nullptr;
    QPointer<QTimer> m_timer;
    qreal m_progress = 0;
    bool m_dismissing = false;
    bool m_dismissed = false;
};

using InlineNoticeBanner = InlineInfoBar;
using NoticeSeverity = InfoBarSeverity;

} // namespace corvana
