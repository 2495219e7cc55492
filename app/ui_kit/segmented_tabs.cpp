/*
 * Draws a horizontal strip of labels with count badges and reports which one was released on.
 * Painting, hit testing and segmentRect share the geometry from layoutSegments, which is computed
 * afresh on each call from the labels, badges, selection and scroll offset. A release only reports
 * an index; the owner answers with setSelectedIndex, which animates m_highlight, a fractional
 * index that paintEvent turns into the position of the sliding fill.
 */
#include "app/ui_kit/segmented_tabs.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace corvana {

namespace {
constexpr qreal kPad = 4;
constexpr qreal kSegPadH = 12;
constexpr qreal kSegPadV = 6;

QFont segmentFont(bool selected)
{
    // The selected weight can change a label's width, so layout and painting must both take the
    // font from here for the text to fit its segment.
    return textStyle(13, selected ? QFont::Medium : QFont::Normal, {}).font;
}
QFont badgeFont()
{
    return textStyle(10, QFont::DemiBold, {}).font;
}
} // namespace

SegmentedTabs::SegmentedTabs(QStringList labels, int selectedIndex, std::function<void(int)> onSelect,
                             std::optional<QList<int>> badgeCounts, CorvanaTabVariant, QWidget *parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_selected(selectedIndex)
    , m_onSelect(std::move(onSelect))
    , m_badges(std::move(badgeCounts))
    , m_highlight(selectedIndex)
    , m_anim(new QVariantAnimation(this))
{
    setAccessibleName(m_labels.join(QLatin1Char('|')));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_anim->setEasingCurve(motion::easeOut());
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_highlight = v.toReal();
        update();
    });
}

// Reports nothing back, so the owner can call it from its selection handler without a loop.
void SegmentedTabs::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    animateSelection();
}

void SegmentedTabs::animateSelection()
{
    m_anim->stop();
    const int ms = motion::duration(150);
    if (ms == 0) {
        m_highlight = m_selected;
        update();
        return;
    }
    m_anim->setDuration(ms);
    // Starts from where the fill is now, so a change in mid-slide does not jump: stopped at 1.3 on
    // the way to 2, it returns to 0 from 1.3.
    m_anim->setStartValue(m_highlight);
    // The cast matters: QVariantAnimation interpolates between values of one type, and the start
    // value is a qreal.
    m_anim->setEndValue(qreal(m_selected));
    m_anim->start();
}

void SegmentedTabs::setBadgeCounts(std::optional<QList<int>> counts)
{
    m_badges = std::move(counts);
    updateGeometry();
    update();
}

void SegmentedTabs::setLabels(QStringList labels)
{
    m_labels = std::move(labels);
    setAccessibleName(m_labels.join(QLatin1Char('|')));
    updateGeometry();
    update();
}

QString SegmentedTabs::badgeText(int index) const
{
    if (!m_badges || index < 0 || index >= m_badges->size() || m_badges->at(index) < 1)
        return {};
    return QString::number(m_badges->at(index));
}

// Works from left to right, shifted by the scroll offset. A label 40 wide has a segment of 64;
// with a badge 16 wide, the badge starts 56 into the segment and the segment grows by 20 to 84,
// which leaves 12 after the badge.
QList<SegmentedTabs::Segment> SegmentedTabs::layoutSegments() const
{
    QList<Segment> out;
    const QFontMetricsF bm(badgeFont());
    qreal x = kPad - m_scroll;
    const qreal h = height() - 2 * kPad;
    for (int i = 0; i < m_labels.size(); ++i) {
        const QFontMetricsF fm(segmentFont(i == m_selected));
        qreal w = fm.horizontalAdvance(m_labels.at(i)) + 2 * kSegPadH;
        Segment seg;
        const QString badge = badgeText(i);
        if (!badge.isEmpty()) {
            const qreal bw = qMax<qreal>(16, bm.horizontalAdvance(badge) + 10);
            seg.badge = QRectF(x + w - kSegPadH + 4, kPad + (h - 16) / 2, bw, 16);
            w += 4 + bw;
        }
        seg.rect = QRectF(x, kPad, w, h);
        out.append(seg);
        x += w;
    }
    return out;
}

QRect SegmentedTabs::segmentRect(int index) const
{
    const auto segs = layoutSegments();
    return index >= 0 && index < segs.size() ? segs.at(index).rect.toAlignedRect() : QRect();
}

QSize SegmentedTabs::sizeHint() const
{
    // Measures every label in the selected font, so the hint stays the same when the selection
    // moves.
    const QFontMetricsF fm(segmentFont(true));
    const QFontMetricsF bm(badgeFont());
    qreal w = 2 * kPad;
    for (int i = 0; i < m_labels.size(); ++i) {
        w += fm.horizontalAdvance(m_labels.at(i)) + 2 * kSegPadH;
        const QString badge = badgeText(i);
        if (!badge.isEmpty())
            w += 4 + qMax<qreal>(16, bm.horizontalAdvance(badge) + 10);
    }
    const int h = qCeil(fm.height() + 2 * kSegPadV + 2 * kPad);
    return {qCeil(w) + 1, h};
}

QSize SegmentedTabs::minimumSizeHint() const
{
    // Lets a parent layout make the strip narrower than its labels; the wheel then reaches the
    // rest.
    return {80, sizeHint().height()};
}

bool SegmentedTabs::event(QEvent *event)
{
    if (event->type() == themeChangeEventType())
        update();
    return QWidget::event(event);
}

void SegmentedTabs::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p.borderStrong, 1));
    painter.setBrush(p.surfaceHover);
    painter.drawRoundedRect(box, 8, 8);
    painter.setClipRect(box.adjusted(1, 1, -1, -1));
    const auto segs = layoutSegments();
    if (!segs.isEmpty()) {
        // The fill slides between segments.
        const int lo = qBound(0, int(std::floor(m_highlight)), int(segs.size()) - 1);
        const int hi = qBound(0, lo + 1, int(segs.size()) - 1);
        // The share of the way from lo to hi: a highlight of 1.25 gives segments 1 and 2 with t =
        // 0.25, so widths of 60 and 100 blend to 70. At rest on the last segment lo equals hi and
        // t is 0.
        const qreal t = m_highlight - lo;
        const QRectF a = segs.at(lo).rect, b = segs.at(hi).rect;
        const QRectF fill(a.left() + (b.left() - a.left()) * t, a.top(), a.width() + (b.width() - a.width()) * t,
                          a.height());
        // An index outside the labels, such as -1, shows no fill.
        if (m_selected >= 0 && m_selected < segs.size()) {
            QPainterPath path;
            path.addRoundedRect(fill, 6, 6);
            painter.fillPath(path, p.surfaceRaised);
        }
    }
    for (int i = 0; i < segs.size(); ++i) {
        const bool selected = i == m_selected;
        painter.setFont(segmentFont(selected));
        painter.setPen(selected ? p.textPrimary : p.textSecondary);
        QRectF textRect = segs.at(i).rect.adjusted(kSegPadH, 0, -kSegPadH, 0);
        if (!segs.at(i).badge.isNull())
            textRect.setRight(segs.at(i).badge.left() - 4);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_labels.at(i));
        if (!segs.at(i).badge.isNull()) {
            QPainterPath pill;
            pill.addRoundedRect(segs.at(i).badge, 8, 8);
            painter.fillPath(pill, p.danger);
            painter.setFont(badgeFont());
            painter.setPen(Qt::white);
            painter.drawText(segs.at(i).badge, Qt::AlignCenter, badgeText(i));
        }
    }
}

void SegmentedTabs::mouseReleaseEvent(QMouseEvent *event)
{
    const auto segs = layoutSegments();
    for (int i = 0; i < segs.size(); ++i) {
        // The segments are a local copy, so a handler may call setLabels or setSelectedIndex here
        // without disturbing the loop.
        if (segs.at(i).rect.contains(event->position())) {
            Q_EMIT selectRequested(i);
            if (m_onSelect)
                m_onSelect(i);
            break;
        }
    }
    event->accept();
}

void SegmentedTabs::wheelEvent(QWheelEvent *event)
{
    // A strip wider than its place scrolls horizontally.
    const qreal overflow = qMax<qreal>(0, sizeHint().width() - width());
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    // An angle delta of 120 moves the strip by 30 pixels. With a hint of 300 in a width of 220 the
    // offset stops at 80, and once everything fits it returns to 0.
    m_scroll = qBound<qreal>(0, m_scroll - step / 4.0, overflow);
    update();
    event->accept();
}

} // namespace corvana

#include "moc_segmented_tabs.cpp"
