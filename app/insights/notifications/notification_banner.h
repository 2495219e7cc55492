#pragma once

#include "app/insights/notifications/app_notification.h"
#include "app/ui_kit/glyph_icons.h"

#include <QWidget>

#include <chrono>
#include <functional>

class QTimer;
class QVariantAnimation;

namespace corvana {

struct AppPalette;

// "紧急" / "重要" / "通知" and the palette colour of the priority.
[[nodiscard]] QString notificationPriorityLabel(NotificationPriority priority);
[[nodiscard]] QColor notificationPriorityColor(NotificationPriority priority, const AppPalette &palette);
[[nodiscard]] Glyph notificationTypeGlyph(NotificationType type);
// "刚刚", "N分钟前", else the local creation time as HH:mm.
[[nodiscard]] QString bannerTimeLabel(const DateTime &createdAt);

// One new notification popped up near the window's top right: priority pill,
// type icon, time, title, subtitle and "点击查看详情". It slides and fades in,
// and out again after `duration`, on its close icon or on a tap; then a tap
// runs onTap, and every way out ends in onDismiss, each once.
class NotificationBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int bannerWidth = 320;

    NotificationBanner(AppNotification notification, std::function<void()> onTap, std::function<void()> onDismiss,
                       std::chrono::milliseconds duration, QWidget *parent = nullptr);
    ~NotificationBanner() override;

    [[nodiscard]] const AppNotification &notification() const { return m_notification; }
    [[nodiscard]] QString notificationId() const { return m_notification.id; }
    [[nodiscard]] QRect closeButtonRect() const;
    // 0 hidden … 1 in place.
    [[nodiscard]] qreal progress() const;
    [[nodiscard]] bool isLeaving() const { return m_leaving; }
    [[nodiscard]] QSize sizeHint() const override;

    // 300 ms; tests shorten it.
    static void setAnimationDuration(std::chrono::milliseconds duration);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void leave(bool tapped);
    void finishLeaving();
    [[nodiscard]] int subtitleLines() const;

    AppNotification m_notification;
    std::function<void()> m_onTap;
    std::function<void()> m_onDismiss;
    QTimer *m_timer;
    QVariantAnimation *m_animation;
    bool m_leaving = false;
    bool m_tapped = false;
};

} // namespace corvana
