#pragma once

#include "app/insights/app_notification.h"

#include <QWidget>

#include <chrono>
#include <functional>

class QTimer;

namespace corvana {

// One notification popped up over the window: type mark, title, subtitle and a
// close icon. A tap anywhere but the close icon runs the tap action; the close
// action runs on the icon and once the display time has passed.
class NotificationPopupCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 340;
    static constexpr int cardHeight = 76;

    NotificationPopupCard(AppNotification notification, std::function<void()> onTap, std::function<void()> onClose,
                          std::chrono::milliseconds displayTime, QWidget *parent = nullptr);

    [[nodiscard]] const AppNotification &notification() const { return m_notification; }
    [[nodiscard]] QString notificationId() const { return m_notification.id; }
    [[nodiscard]] QRect closeButtonRect() const;
    [[nodiscard]] QSize sizeHint() const override { return {cardWidth, cardHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void close();

    AppNotification m_notification;
    std::function<void()> m_onTap;
    std::function<void()> m_onClose;
    QTimer *m_timer;
    bool m_done = false;
};

} // namespace corvana
