/*
 * Draws the editor's own controls: glyph, brush and chip buttons, the rounded surface, the
 * customer proposal list, and a drop shadow that reuses its blur. Setters store a value and ask
 * for a repaint; the paint handlers then draw from the stored state alone. In the proposal list,
 * painting, highlighting and clicking share one scroll offset, so they must agree on how a row
 * maps to a y position. A chosen row leaves through the onRowClicked callback. The shadow effect
 * keeps its last blurred image together with the inputs that made it and blurs again when one of
 * them differs.
 */
#include "host/editor/editor_widgets.h"

#include "host/editor/customer_suggestions.h"
#include "host/editor/editor_layout.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// Qt's own blur, the one its drop shadow uses (exported by QtWidgets).
QT_BEGIN_NAMESPACE
void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);
QT_END_NAMESPACE

namespace corvana::host {

namespace {

// Both values run from 0 to 1, not to 255.
QColor grey(qreal white, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

// Each glyph is built from fixed offsets around the centre of `box`, so a larger box moves it but
// does not enlarge it. The painter is left with the glyph's pen and brush; whatever is drawn next
// must set its own.
void drawGlyph(QPainter &p, ToolGlyph glyph, const QRectF &box, const QColor &ink)
{
    const QPointF c = box.center();
    QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case ToolGlyph::longCapture: {
        // A tall frame with arrows out of its top and bottom.
        const QRectF frame(c.x() - 5, c.y() - 4, 10, 8);
        p.drawRoundedRect(frame, 1.5, 1.5);
        p.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() - 6));
        p.drawLine(QPointF(c.x(), c.y() + 6), QPointF(c.x(), c.y() + 9));
        p.drawPolyline(QPolygonF{{c.x() - 2.5, c.y() - 7}, {c.x(), c.y() - 9.5}, {c.x() + 2.5, c.y() - 7}});
        p.drawPolyline(QPolygonF{{c.x() - 2.5, c.y() + 7}, {c.x(), c.y() + 9.5}, {c.x() + 2.5, c.y() + 7}});
        break;
    }
    case ToolGlyph::mosaic: {
        const QRectF frame(c.x() - 7, c.y() - 6, 14, 12);
        p.drawRoundedRect(frame, 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Four columns of 3 and three rows of 3.33 fill the 14 by 12 frame less a border of 1.
        // Cells with an even sum of row and column are filled, 6 of the 12.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                if ((row + col) % 2 == 0)
                    p.drawRect(QRectF(frame.left() + 1 + col * 3, frame.top() + 1 + row * 3.33, 3, 3.33));
        break;
    }
    case ToolGlyph::undo: {
        QPainterPath path;
        path.moveTo(c.x() - 5, c.y() - 2);
        path.lineTo(c.x() + 2, c.y() - 2);
        // Qt counts angles counter-clockwise, so a sweep of -180 from the top (90) runs clockwise
        // down the right side and ends at the bottom, where the last line goes back left.
        path.arcTo(QRectF(c.x() - 1, c.y() - 2, 8, 8), 90, -180);
        path.lineTo(c.x() - 3, c.y() + 6);
        p.drawPath(path);
        p.drawPolyline(QPolygonF{{c.x() - 2, c.y() - 5.5}, {c.x() - 5.5, c.y() - 2}, {c.x() - 2, c.y() + 1.5}});
        break;
    }
    case ToolGlyph::cancel:
        p.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
        p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
        break;
    case ToolGlyph::confirm:
        // setPen() took a copy, so the wider pen has to be set again to have an effect.
        pen.setWidthF(2.0);
        p.setPen(pen);
        p.drawPolyline(QPolygonF{{c.x() - 6, c.y()}, {c.x() - 2, c.y() + 4.5}, {c.x() + 6.5, c.y() - 5}});
        break;
    case ToolGlyph::directionVertical:
    case ToolGlyph::directionHorizontal: {
        // The long-capture frame, its arrows along the stitching axis.
        const bool vertical = glyph == ToolGlyph::directionVertical;
        // Both directions share one drawing around the origin, turned by 90 degrees for the
        // horizontal one. save() and restore() keep the moved axes from leaking into the caller's
        // painting.
        p.save();
        p.translate(c);
        if (!vertical)
            p.rotate(90);
        p.drawRoundedRect(QRectF(-5, -4, 10, 8), 1.5, 1.5);
        p.drawLine(QPointF(0, -9), QPointF(0, -6));
        p.drawLine(QPointF(0, 6), QPointF(0, 9));
        p.drawPolyline(QPolygonF{{-2.5, -7}, {0, -9.5}, {2.5, -7}});
        p.drawPolyline(QPolygonF{{-2.5, 7}, {0, 9.5}, {2.5, 7}});
        p.restore();
        break;
    }
    case ToolGlyph::play: {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{{c.x() - 3.5, c.y() - 5.5}, {c.x() + 5.5, c.y()}, {c.x() - 3.5, c.y() + 5.5}});
        break;
    }
    case ToolGlyph::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(c.x() - 4.5, c.y() - 5.5, 3.2, 11), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + 1.3, c.y() - 5.5, 3.2, 11), 1, 1);
        break;
    }
}

} // namespace

// Sizes are in pixels, not points, so text keeps its proportion to the fixed pixel boxes that
// chips and rows draw it in.
QFont pixelFont(int size, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

ToolGlyphButton::ToolGlyphButton(ToolGlyph glyph, const QString &tip, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_tint(grey(0.35))
{
    setToolTip(tip);
    setAccessibleName(tip);
    // Keeps a click or Tab from moving the keyboard focus to the button. The button has no text,
    // so its tip also serves as the accessible name.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ToolGlyphButton::setGlyph(ToolGlyph glyph)
{
    // A repaint under a drop shadow blurs the whole bar again: only on change.
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    update();
}

// An unchanged tint causes no repaint, for the same reason as in setGlyph.
void ToolGlyphButton::setTint(const QColor &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

void ToolGlyphButton::setBackdrop(const QColor &backdrop)
{
    m_backdrop = backdrop;
    update();
}

void ToolGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pressed shade goes into a copy, so m_backdrop stays as set. It shows only over a fully
    // transparent backdrop; a button with a visible one looks the same while pressed.
    QColor back = m_backdrop;
    if (isDown() && back.alpha() == 0)
        back = grey(0.0, 0.08);
    if (back.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    drawGlyph(p, m_glyph, QRectF(rect()), m_tint);
}

BrushDotButton::BrushDotButton(int tag, int diameter, const QString &tip, QWidget *parent)
    : QAbstractButton(parent)
    , m_tag(tag)
{
    setToolTip(tip);
    setAccessibleName(tip);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(diameter, diameter);
}

void BrushDotButton::setRingWidth(qreal width)
{
    m_ring = width;
    update();
}

void BrushDotButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(grey(0.22));
    p.drawEllipse(QRectF(rect()));
    if (m_ring > 0) {
        p.setPen(QPen(QColor(0, 122, 255), m_ring));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half of its width would fall outside the widget and be
        // cut off. For a ring of 2 the ellipse moves in by 1 and the ring covers the outer 2
        // pixels.
        const qreal inset = m_ring / 2;
        p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

ChipButton::ChipButton(int tag, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_tag(tag)
    , m_title(title)
{
    setToolTip(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(chipFont());
    // A title 60 wide gives a chip of 84; from 156 on, the width stays at 180.
    const int width = std::min(QFontMetrics(chipFont()).horizontalAdvance(title) + 24, 180);
    setFixedSize(width, 24);
}

QFont ChipButton::chipFont()
{
    return pixelFont(12);
}

QString ChipButton::shownTitle() const
{
    // The text area is 20 narrower than the chip while the constructor added 24, so a title is
    // shortened only once the cap of 180 applies. The tooltip still has it in full.
    return QFontMetrics(font()).elidedText(m_title, Qt::ElideRight, width() - 20);
}

void ChipButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(grey(0.78), 0.5));
    p.setBrush(isDown() ? grey(0.88) : grey(0.95));
    // Inset by half of the 0.5 outline so that it stays inside the widget. The radius of 12 is
    // half the fixed height, which makes the ends full half circles.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
    p.setPen(grey(0.25));
    p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignCenter, shownTitle());
}

EditorSurface::EditorSurface(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    // Without this the corners outside the rounded shape would not be see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

// Runs whenever the source is repainted, so the costly blur is kept apart from the drawing: the
// shadow is rebuilt only if its inputs changed, while the source itself is drawn afresh.
void CachedDropShadowEffect::draw(QPainter *painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    // Device coordinates, padded to the shadow: what the stock effect draws from.
    QPoint origin;
    // The padding leaves room around the source for the offset and the blur, which would otherwise
    // be cut at its edge. `origin` receives the padded pixmap's top-left corner.
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &origin, PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    // Only the alpha decides the shadow, so a repaint that changes colours but no alpha finds the
    // same shape and skips the blur.
    QImage shape = source.toImage().convertToFormat(QImage::Format_Alpha8);
    if (m_shadow.isNull() || shape != m_shape || shape.devicePixelRatio() != m_shape.devicePixelRatio()
        || blurRadius() != m_shadowRadius || offset() != m_shadowOffset || color() != m_shadowColour) {
        // The stock filter's steps: the source moved by the offset, its alpha
        // blurred, then filled with the colour.
        QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
        moved.setDevicePixelRatio(source.devicePixelRatio());
        moved.fill(0);
        QPainter mover(&moved);
        mover.setCompositionMode(QPainter::CompositionMode_Source);
        mover.drawPixmap(offset(), source);
        // Drawing at the offset here puts it into the image itself, so the finished shadow is
        // later drawn at the same origin as the source.
        mover.end();
        QImage blurred(moved.size(), QImage::Format_ARGB32_Premultiplied);
        blurred.setDevicePixelRatio(source.devicePixelRatio());
        blurred.fill(0);
        QPainter blurrer(&blurred);
        qt_blurImage(&blurrer, moved, blurRadius(), false, true, 0);
        blurrer.end();
        QPainter tinter(&blurred);
        // SourceIn keeps the blurred alpha and replaces the colour, so the fill appears only where
        // there is shadow, in proportion to its strength.
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(blurred.rect(), color());
        // The painter must let go of the image before it is moved into m_shadow.
        tinter.end();
        m_shadow = std::move(blurred);
        // The inputs are stored along with the image they produced. An input left out here would
        // make the comparison above fail on later draws or accept an outdated shadow.
        m_shape = std::move(shape);
        m_shadowRadius = blurRadius();
        m_shadowOffset = offset();
        m_shadowColour = color();
        ++m_blurCount;
    }
    const QTransform restore = painter->worldTransform();
    // Pixmap and origin are already in device coordinates, so the painter's transform would apply
    // twice if it stayed. The shadow goes first, to lie under the source, and then the transform
    // is put back.
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(origin), m_shadow);
    painter->drawPixmap(QPointF(origin), source, QRectF());
    painter->setWorldTransform(restore);
}

void EditorSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 18), 0.5));
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.97f));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
}

const QColor SuggestionDropdown::highlightColour = QColor::fromRgbF(0.90f, 0.94f, 1.0f);

SuggestionDropdown::SuggestionDropdown(const QList<CustomerSuggestion> &rows, QWidget *parent)
    : QWidget(parent)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("customerDropdown"));
    setAccessibleName(QStringLiteral("客户建议"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

// The row's place in the widget, after scrolling: with an offset of 64, row 5 starts at 5 * 44 -
// 64 = 156. It can lie partly or wholly outside; an index out of range gives an empty rectangle,
// which isRowVisible reports as not visible.
QRect SuggestionDropdown::rowRect(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    return QRect(0, index * kDropdownRowHeight - m_offset, width(), kDropdownRowHeight);
}

bool SuggestionDropdown::isRowVisible(int index) const
{
    const QRect row = rowRect(index);
    // bottom() is the last row of pixels, so a row from 156 to 199 is still whole in a list 200
    // high.
    return !row.isEmpty() && row.top() >= 0 && row.bottom() < height();
}

// An index outside the rows, such as -1, is stored too: no row is then highlighted and the scroll
// position stays.
void SuggestionDropdown::setHighlightedIndex(int index)
{
    m_highlighted = index;
    // Keep the highlighted row whole in view: Return picks what the user sees.
    if (index >= 0 && index < rowCount()) {
        // Scrolls by the least that is needed. In a list 200 high at offset 0, row 5 spans 220 to
        // 264, so the offset becomes 64; going back to row 0 sets it to 0.
        const int top = index * kDropdownRowHeight;
        const int bottom = top + kDropdownRowHeight;
        if (top < m_offset)
            m_offset = top;
        else if (bottom > m_offset + height())
            m_offset = bottom - height();
    }
    update();
}

void SuggestionDropdown::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // The rows are filled as plain rectangles; the clip is what keeps the list's corners round.
    p.setClipPath(shape);
    p.fillRect(rect(), Qt::white);
    for (int i = 0; i < rowCount(); ++i) {
        // Rows wholly out of view are skipped; one that shows in part is painted and cut by the
        // clip.
        const QRect box = rowRect(i);
        if (box.bottom() < 0 || box.top() >= height())
            continue;
        paintRow(p, m_rows.at(i), box, i == m_highlighted);
    }
}

void SuggestionDropdown::paintRow(QPainter &p, const CustomerSuggestion &row, const QRect &box, bool highlighted) const
{
    p.fillRect(box, highlighted ? highlightColour : QColor(Qt::white));
    const QRectF badge(box.left() + 10, box.top() + (box.height() - 28) / 2.0, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.87f, 0.92f, 1.0f));
    p.drawEllipse(badge);
    p.setPen(QColor(0, 100, 220));
    p.setFont(pixelFont(13, QFont::DemiBold));
    p.drawText(badge, Qt::AlignCenter, row.companyName.left(1));

    // Room for the time is taken from the text only if there is one. In a row 300 wide the names
    // get 192 and end at 238, and the time starts at 240; without a time they get 244.
    const int timeWidth = row.lastActiveAt ? 52 : 0;
    const QRect column(box.left() + 46, box.top(), box.width() - 46 - 10 - timeWidth, box.height());
    // A contact that is set but empty, as suggestionsFromCache can give, counts as none, so the
    // name is centred on a single line.
    const bool twoLines = row.contactName && !row.contactName->isEmpty();
    if (twoLines) {
        const QFont nameFont = pixelFont(13, QFont::Medium);
        p.setFont(nameFont);
        p.setPen(QColor(31, 35, 43));
        const QRect nameBox(column.left(), column.top() + 5, column.width(), 18);
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(nameFont).elidedText(row.companyName, Qt::ElideRight, column.width()));
        const QFont contactFont = pixelFont(11);
        p.setFont(contactFont);
        p.setPen(QColor(110, 115, 125));
        const QRect contactBox(column.left(), column.top() + 24, column.width(), 15);
        p.drawText(contactBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(contactFont).elidedText(*row.contactName, Qt::ElideRight, column.width()));
    } else {
        const QFont nameFont = pixelFont(13);
        p.setFont(nameFont);
        p.setPen(QColor(31, 35, 43));
        p.drawText(column, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(nameFont).elidedText(row.companyName, Qt::ElideRight, column.width()));
    }
    if (row.lastActiveAt) {
        p.setFont(pixelFont(10));
        p.setPen(QColor(150, 155, 165));
        const QRect timeBox(box.right() + 1 - 8 - 52, box.top(), 52, box.height());
        // Measured against the moment of painting, so the wording moves on only when the row is
        // repainted.
        p.drawText(timeBox, Qt::AlignRight | Qt::AlignVCenter, relativeTimeString(*row.lastActiveAt));
    }
}

void SuggestionDropdown::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release, so letting go outside the list drops
    // the choice.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The reverse of rowRect: at offset 64 a click at y 10 gives 74 / 44 = 1, the second row. A
    // click below the last row yields an index past the end and is ignored.
    const int index = (int(event->position().y()) + m_offset) / kDropdownRowHeight;
    if (index >= 0 && index < rowCount() && onRowClicked)
        onRowClicked(index);
}

} // namespace corvana::host

#include "moc_editor_widgets.cpp"
