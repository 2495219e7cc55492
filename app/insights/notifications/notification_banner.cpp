/*
 * Draws and times a single pop-up notice. One animation value between 0 and 1 drives both opacity
 * and sideways offset: the constructor runs it forward and starts the timer, and leave() runs it
 * backward. The timer, the close icon and a tap all go through leave(), where the first caller
 * decides whether the exit counts as a tap. When the backward run ends, finishLeaving() hands
 * control to the callbacks, after which the banner may be gone. sizeHint() and paintEvent() lay
 * out the same rows from the same constants, so a change to one needs the other.
 */
#include "app/insights/notifications/notification_banner.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace corvana {

namespace {

// Shared by all banners but read only in the constructor, so a change reaches banners created
// later and not those already showing.
std::chrono::milliseconds g_animationDuration{300};

constexpr int kHeaderHeight = 32;
constexpr int kPadding = 12;
constexpr int kTitleHeight = 20;
constexpr int kSubtitleLine = 17;
constexpr int kDetailsHeight = 16;

// A single cubic segment that starts fast and slows into its end. The last point has to be (1, 1),
// where an easing curve must finish.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// Used for measuring as well as painting; with two different fonts the line count and the fixed
// height would no longer fit the drawn text.
TextStyle subtitleStyle(const AppPalette &p)
{
    return textStyle(12, 400, p.textSecondary);
}

} // namespace

QString notificationPriorityLabel(NotificationPriority priority)
{
    switch (priority) {
    case NotificationPriority::p0:
        return QStringLiteral("紧急");
    case NotificationPriority::p1:
        return QStringLiteral("重要");
    case NotificationPriority::p2:
        break;
    }
    return QStringLiteral("通知");
}

QColor notificationPriorityColor(NotificationPriority priority, const AppPalette &palette)
{
    switch (priority) {
    case NotificationPriority::p0:
        return palette.danger;
    case NotificationPriority::p1:
        return palette.warning;
    case NotificationPriority::p2:
        break;
    }
    return palette.accent;
}

Glyph notificationTypeGlyph(NotificationType type)
{
    // There is no default branch, so a compiler with switch warnings can point out a type that was
    // added without an icon. Until then such a type gets the bell.
    switch (type) {
    case NotificationType::aiSummaryComplete:
        return Glyph::refresh;
    case NotificationType::aiSalesSummaryComplete:
        return Glyph::trophy;
    case NotificationType::recurringAiSummaryComplete:
    case NotificationType::followUpReminder:
        return Glyph::clock;
    case NotificationType::recurringAiSummaryFailed:
    case NotificationType::archiveError:
    case NotificationType::automationFailed:
        return Glyph::errorOutline;
    case NotificationType::archiveSuccess:
        return Glyph::check;
    case NotificationType::screenshotDetected:
        return Glyph::photo;
    case NotificationType::eventReminder:
        return Glyph::eventAvailable;
    case NotificationType::storageWarning:
        return Glyph::save;
    case NotificationType::reportDailyGenerated:
        return Glyph::calendar;
    case NotificationType::reportWeeklyGenerated:
        return Glyph::document;
    case NotificationType::reportMonthlyGenerated:
        return Glyph::chart;
    case NotificationType::automationCompleted:
        return Glyph::taskAlt;
    case NotificationType::contractExpiring:
        return Glyph::article;
    case NotificationType::actionOverdue:
        return Glyph::flag;
    }
    return Glyph::bell;
}

// The division drops the remainder: 119 seconds read as 1 minute, and 60 minutes switch to the
// clock time. A creation time ahead of the clock gives a value below 1 and reads as just now. The
// clock form carries no date.
QString bannerTimeLabel(const DateTime &createdAt)
{
    const qint64 minutes = (DateTime::now().microsecondsSinceEpoch() - createdAt.microsecondsSinceEpoch()) / 60'000'000;
    if (minutes < 1)
        return QStringLiteral("刚刚");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("分钟前");
    const DateTime local = createdAt.toLocal();
    return twoDigits(local.hour()) + QLatin1Char(':') + twoDigits(local.minute());
}

void NotificationBanner::setAnimationDuration(std::chrono::milliseconds duration)
{
    g_animationDuration = duration;
}

NotificationBanner::NotificationBanner(AppNotification notification, std::function<void()> onTap,
                                       std::function<void()> onDismiss, std::chrono::milliseconds duration,
                                       QWidget *parent)
    : QWidget(parent)
    , m_notification(std::move(notification))
    , m_onTap(std::move(onTap))
    , m_onDismiss(std::move(onDismiss))
    , m_timer(new QTimer(this))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("notificationBanner"));
    setProperty("notificationId", m_notification.id);
    setAccessibleName(m_notification.title);
    setCursor(Qt::PointingHandCursor);
    // The height depends on the subtitle, so this needs m_notification in place; it is fixed once,
    // as the notice does not change afterwards.
    setFixedSize(sizeHint());

    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(int(g_animationDuration.count()));
    m_animation->setEasingCurve(easeOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // finished also fires at the end of the entry run, so m_leaving tells the two runs apart.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_leaving)
            finishLeaving();
    });
    m_animation->start();

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { leave(false); });
    // The time counts from construction and includes the entry run: with 5000 ms and a 300 ms
    // animation, the banner starts to leave at 5000 and is gone at about 5300.
    m_timer->start(duration);
}

NotificationBanner::~NotificationBanner()
{
    m_animation->stop();
}

// Gives 0, 1 or 2. The text is word-wrapped into the 296 px between the paddings, and anything
// taller than one line spacing counts as 2, even if it would need five. The dark palette serves
// only to get the font; its colour plays no part in measuring.
int NotificationBanner::subtitleLines() const
{
    if (!m_notification.subtitle)
        return 0;
    const QFontMetrics metrics(subtitleStyle(AppPalette::dark()).font);
    const QRect needed = metrics.boundingRect(QRect(0, 0, bannerWidth - 2 * kPadding, 1000), Qt::TextWordWrap,
                                              *m_notification.subtitle);
    return needed.height() > metrics.lineSpacing() ? 2 : 1;
}

// Adds up to 102 without a subtitle (32 + 12 + 20 + 10 + 16 + 12), 123 with one line and 140 with
// two. The 4 and the 10 are the gaps that paintEvent() adds to y.
QSize NotificationBanner::sizeHint() const
{
    const int lines = subtitleLines();
    const int subtitle = lines > 0 ? 4 + lines * kSubtitleLine : 0;
    return {bannerWidth, kHeaderHeight + kPadding + kTitleHeight + subtitle + 10 + kDetailsHeight + kPadding};
}

// Spans x 290 to 310 and is centred in the 32 px header. Painting and hit testing both use it, so
// the icon and its click area stay together.
QRect NotificationBanner::closeButtonRect() const
{
    return {bannerWidth - 30, 6, 20, 20};
}

qreal NotificationBanner::progress() const
{
    return m_animation->currentValue().toReal();
}

void NotificationBanner::leave(bool tapped)
{
    if (m_leaving)
        return;
    // Set before the backward run starts, because the finished handler checks it. A later call
    // returns above, so a tap during a timed exit does not run onTap.
    m_leaving = true;
    m_tapped = tapped;
    m_timer->stop();
    m_animation->stop();
    // From the stopped state a backward start begins at the end value, so progress runs from 1 to
    // 0 over the full duration.
    m_animation->setDirection(QAbstractAnimation::Backward);
    m_animation->start();
}

void NotificationBanner::finishLeaving()
{
    // onDismiss lets the host drop this banner; nothing here runs after it.
    const auto onTap = std::exchange(m_onTap, nullptr);
    // Both callbacks are moved into locals first: a nested call finds empty members and cannot run
    // them twice, and onDismiss can still be called if onTap deletes the banner.
    const auto onDismiss = std::exchange(m_onDismiss, nullptr);
    QPointer<NotificationBanner> self(this);
    if (m_tapped && onTap)
        onTap();
    if (onDismiss)
        onDismiss();
    // A banner the host has kept is fully transparent by now but would still take clicks, so it is
    // hidden.
    if (self)
        hide();
}

void NotificationBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // After a press Qt sends the release here even when the pointer has been dragged off the
    // banner; letting go outside cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    leave(!closeButtonRect().contains(event->position().toPoint()));
}

void NotificationBanner::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    const QColor tone = notificationPriorityColor(m_notification.priority, p);
    const qreal t = progress();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(t);
    // At progress 0.5 the drawing is half transparent and 160 px to the right. The widget itself
    // does not move, so the close area stays where closeButtonRect() puts it.
    painter.translate((1.0 - t) * width(), 0);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(box, 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.surfaceRaised);
    painter.drawPath(card);
    // The clip keeps the header tint inside the rounded corners. It has to be undone before the
    // outline is drawn, or the outer half of that stroke would be cut off.
    painter.save();
    painter.setClipPath(card);
    painter.setBrush(withAlpha(tone, 0.08));
    painter.drawRect(QRectF(0, 0, width(), kHeaderHeight));
    painter.restore();
    painter.setPen(QPen(withAlpha(tone, 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);

    // Header: pill, icon, time, close.
    const TextStyle pill = textStyle(10, 700, tone);
    const QString label = notificationPriorityLabel(m_notification.priority);
    const qreal pillWidth = QFontMetrics(pill.font).horizontalAdvance(label) + 12;
    const QRectF pillRect(kPadding, 8, pillWidth, 16);
    painter.setPen(QPen(withAlpha(tone, 0.3), 1));
    painter.setBrush(withAlpha(tone, 0.15));
    painter.drawRoundedRect(pillRect, 4, 4);
    painter.setFont(pill.font);
    painter.setPen(pill.color);
    painter.drawText(pillRect, Qt::AlignCenter, label);
    paintGlyph(painter, notificationTypeGlyph(m_notification.type),
               QRectF(pillRect.right() + 8, 9, 14, 14), tone);
    const TextStyle time = textStyle(11, 400, p.textTertiary);
    painter.setFont(time.font);
    painter.setPen(time.color);
    painter.drawText(QRectF(0, 0, closeButtonRect().left() - 6, kHeaderHeight), Qt::AlignRight | Qt::AlignVCenter,
                     bannerTimeLabel(m_notification.createdAt));
    paintGlyph(painter, Glyph::close, QRectF(closeButtonRect()).adjusted(4, 4, -4, -4), p.textTertiary);

    // Body: title, up to two subtitle lines, the details hint.
    const int textWidth = bannerWidth - 2 * kPadding;
    qreal y = kHeaderHeight + kPadding;
    const TextStyle title = textStyle(14, 600, p.textPrimary);
    painter.setFont(title.font);
    painter.setPen(title.color);
    painter.drawText(QRectF(kPadding, y, textWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title.font).elidedText(m_notification.title, Qt::ElideRight, textWidth));
    y += kTitleHeight;
    if (const int lines = subtitleLines(); lines > 0) {
        y += 4;
        const TextStyle sub = subtitleStyle(p);
        const QFontMetrics metrics(sub.font);
        painter.setFont(sub.font);
        painter.setPen(sub.color);
        QString rest = *m_notification.subtitle;
        for (int line = 0; line < lines; ++line) {
            // Final for the last line only; when another line follows, the branch below replaces
            // it.
            QString shown = metrics.elidedText(rest, Qt::ElideRight, textWidth);
            if (line + 1 < lines) {
                // Fill the first line by width, the second takes the rest with an ellipsis.
                qsizetype fit = rest.size();
                while (fit > 0 && metrics.horizontalAdvance(rest.left(fit)) > textWidth)
                    --fit;
                shown = rest.left(fit);
                rest = rest.mid(fit);
            }
            painter.drawText(QRectF(kPadding, y, textWidth, kSubtitleLine), Qt::AlignLeft | Qt::AlignVCenter, shown);
            y += kSubtitleLine;
        }
    }
    y += 10;
    paintGlyph(painter, Glyph::openInNew, QRectF(kPadding, y + 2, 12, 12), p.accent);
    const TextStyle details = textStyle(12, 500, p.accent);
    painter.setFont(details.font);
    painter.setPen(details.color);
    painter.drawText(QRectF(kPadding + 16, y, textWidth - 16, kDetailsHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("点击查看详情"));
}

} // namespace corvana

#include "moc_notification_banner.cpp"
