#include "app/ui_kit/icon_text_row.h"

#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace corvana {

namespace {

class GlyphMark : public QWidget
{
public:
    GlyphMark(Glyph glyph, QColor color, QWidget *parent) : QWidget(parent), m_glyph(glyph), m_color(color)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, m_glyph, rect(), m_color);
    }

private:
    Glyph m_glyph;
    QColor m_color;
};

} // namespace

IconTextRow::IconTextRow(Glyph glyph, QString text, QColor iconColor, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_iconColor(iconColor)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(new GlyphMark(glyph, iconColor, this), 0, Qt::AlignTop);
    m_text = new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); }, this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

QString IconTextRow::text() const
{
    return m_text->plainText();
}

} // namespace corvana
