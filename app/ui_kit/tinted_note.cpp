/*
 * Draws a rounded, tinted box with a glyph at the left, while a child label lays out the wrapping
 * text beside it. The tint is stored as a pointer to a palette member and looked up at paint time,
 * so the box takes the palette in force then.
 */
#include "app/ui_kit/tinted_note.h"

#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {
constexpr int iconSize = 16;
}

TintedNote::TintedNote(Glyph glyph, QString text, QColor AppPalette::*tint, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_tint(tint)
{
    auto *row = new QHBoxLayout(this);
    // The left margin is 12 + 16 + 8 = 36: the painted glyph spans 12 to 28, then comes a gap of
    // 8.
    row->setContentsMargins(12 + iconSize + 8, 10, 12, 10);
    m_text = new StyledLabel(std::move(text), [](const AppPalette &p) { return textStyle(13, QFont::Normal, p.textPrimary); },
                             this);
    m_text->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("tintedNoteText"));
    row->addWidget(m_text, 1);
    setAccessibleName(m_text->plainText());
}

void TintedNote::setText(const QString &text)
{
    m_text->setPlainText(text);
    setAccessibleName(text);
}

QString TintedNote::text() const
{
    return m_text->plainText();
}

QColor TintedNote::tint() const
{
    return AppPalette::of(this).*m_tint;
}

void TintedNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint();
    QPainterPath shape;
    // The half-pixel inset keeps the 1-wide outline, centred on the path, inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, withAlpha(color, 0.10));
    p.setPen(QPen(withAlpha(color, 0.35), 1));
    p.drawPath(shape);
    paintGlyph(p, m_glyph, QRectF(12, 12, iconSize, iconSize), color);
}

} // namespace corvana

#include "moc_tinted_note.cpp"
