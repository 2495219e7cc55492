/*
 * Wraps the desktop style and takes over scroll bars and the corner between them, while other
 * controls go to the base style. One function computes the handle; the sub-control rectangles
 * derive from it, and both hit testing and painting ask for those rectangles, so what is drawn and
 * what reacts to the mouse agree. Colours are looked up from the widget's palette at each paint. A
 * separate install function puts the style and the font families on the application.
 */
#include "app/ui_kit/app_style.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace corvana {

namespace {

// With the inset on both sides the painted handle is 10 - 2 * 2 = 6 px thick, while the full 10 px
// react to the mouse.
constexpr int kBarExtent = 10;
constexpr int kHandleMinLength = 32;
constexpr qreal kHandleInset = 2;

struct ScrollBarColors
{
    QColor track;
    QColor handle;
    QColor handleActive; // under the pointer or dragged
};

ScrollBarColors scrollBarColors(const AppPalette &p)
{
    return {p.surface, p.borderStrong, p.textTertiary};
}

// Null means the control is not a scroll bar or the option is of another type; callers then leave
// the work to the base style or draw nothing of their own.
const QStyleOptionSlider *asScrollBar(QStyle::ComplexControl control, const QStyleOptionComplex *option)
{
    return control == QStyle::CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider *>(option) : nullptr;
}

// The handle along the bar: its length shows the page's share of the content.
QRect handleRect(const QStyleOptionSlider &bar)
{
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QRect r = bar.rect;
    const int length = horizontal ? r.width() : r.height();
    // Widened to 64 bits because maximum - minimum can exceed int, as can length * page below.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int handle = length;
    // With nothing to scroll the handle keeps the full length of the bar.
    if (range > 0) {
        const qint64 page = std::max(bar.pageStep, 1);
        // A 200 px bar with range 300 and page 100 gets 200 * 100 / 400 = 50 px. With range 3000
        // the result is 6 px, which the clamp raises to 32.
        handle = int(qint64(length) * page / (range + page));
        // The inner min keeps the lower bound from passing the upper one on a bar shorter than 32
        // px, which std::clamp does not allow.
        handle = std::clamp(handle, std::min(kHandleMinLength, length), length);
    }
    // Uses sliderPosition, not the value, so the handle follows a drag even when tracking is off.
    // For the 50 px handle above, position 150 of 300 gives offset 75 in the 150 px left over.
    const int offset = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - handle,
                                                       bar.upsideDown);
    return horizontal ? QRect(r.x() + offset, r.y(), handle, r.height())
                      : QRect(r.x(), r.y() + offset, r.width(), handle);
}

} // namespace

AppStyle::AppStyle(QStyle *base)
    : QProxyStyle(base)
{
}

void AppStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // The handle lights up under the pointer.
    if (qobject_cast<QScrollBar *>(widget))
        widget->setAttribute(Qt::WA_Hover);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kBarExtent;
    case PM_ScrollBarSliderMin:
        return kHandleMinLength;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// The three parts tile the bar without gap or overlap: a handle at 75 with length 50 on a 200 px
// bar leaves 75 px before it and 199 - 124 = 75 px after it, as QRect::right() is the last pixel
// inside.
QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                               const QWidget *widget) const
{
    const QStyleOptionSlider *bar = asScrollBar(control, option);
    if (!bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect r = bar->rect;
    const QRect handle = handleRect(*bar);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    QRect result;
    switch (sub) {
    case SC_ScrollBarGroove:
        result = r;
        break;
    case SC_ScrollBarSlider:
        result = handle;
        break;
    case SC_ScrollBarSubPage:
        result = horizontal ? QRect(r.left(), r.top(), handle.left() - r.left(), r.height())
                            : QRect(r.left(), r.top(), r.width(), handle.top() - r.top());
        break;
    case SC_ScrollBarAddPage:
        result = horizontal ? QRect(handle.right() + 1, r.top(), r.right() - handle.right(), r.height())
                            : QRect(r.left(), handle.bottom() + 1, r.width(), r.bottom() - handle.bottom());
        break;
    default:
        return {}; // no arrow buttons
    }
    // The rectangles so far are laid out left to right; this mirrors them for right-to-left
    // widgets.
    return visualRect(bar->direction, r, result);
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                                   const QPoint &pos, const QWidget *widget) const
{
    if (!asScrollBar(control, option))
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        const QRect r = subControlRect(control, option, sub, widget);
        // A page area has zero length when the handle sits at that end; isValid skips it.
        if (r.isValid() && r.contains(pos))
            return sub;
    }
    return option->rect.contains(pos) ? SC_ScrollBarGroove : SC_None;
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const QStyleOptionSlider *bar = asScrollBar(control, option);
    if (!bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const ScrollBarColors colors = scrollBarColors(AppPalette::of(widget));
    painter->save();
    painter->fillRect(bar->rect, colors.track);
    // A bar with nothing to scroll shows its track without a handle.
    if (bar->maximum > bar->minimum) {
        const bool active = (bar->state & State_Enabled) && (bar->activeSubControls & SC_ScrollBarSlider)
            && (bar->state & (State_MouseOver | State_Sunken));
        const QRectF handle = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget))
                                  .adjusted(kHandleInset, kHandleInset, -kHandleInset, -kHandleInset);
        // Half the shorter side rounds the ends fully: 3 px for a 6 px thick handle.
        const qreal radius = std::min(handle.width(), handle.height()) / 2;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(active ? colors.handleActive : colors.handle);
        painter->drawRoundedRect(handle, radius, radius);
    }
    painter->restore();
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    // Filled with the track colour, so the corner joins the two bars.
    if (element == PE_PanelScrollAreaCorner) {
        painter->fillRect(option->rect, scrollBarColors(AppPalette::of(widget)).track);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Does nothing without a QApplication or when the style is already in place, so repeated calls
// neither nest styles nor set the font again. The base is a new instance created by name, because
// setStyle deletes the style it replaces.
void installAppStyle()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (qobject_cast<AppStyle *>(QApplication::style()))
        return;
    // Around the style the desktop (or -style) chose, not a fixed one.
    QApplication::setStyle(new AppStyle(QStyleFactory::create(QApplication::style()->name())));
    // Starts from the current font so that its size and weight stay and just the families change.
    QFont font = QApplication::font();
    font.setFamilies(appFontFamilies());
    QApplication::setFont(font);
}

} // namespace corvana

#include "moc_app_style.cpp"
