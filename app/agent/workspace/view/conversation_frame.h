#pragma once

#include "app/ui_kit/app_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace corvana {

// A box of the conversation views painted from the palette at each paint
// (fill, border, corner shape), so a theme switch recolours it untold.
class ConversationFrame : public QWidget
{
public:
    using Painter = std::function<void(QPainter &, const AppPalette &, const QRectF &)>;

    explicit ConversationFrame(Painter painter, QWidget *parent = nullptr)
        : QWidget(parent), m_painter(std::move(painter))
    {
    }

    // A rounded box filled and bordered with palette roles at the given strengths.
    static Painter rounded(double radius, QColor AppPalette::*fill, double fillAlpha, QColor AppPalette::*border = nullptr,
                           double borderAlpha = 0, double borderWidth = 1);

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_painter(p, AppPalette::of(this), QRectF(rect()));
    }

private:
    Painter m_painter;
};

} // namespace corvana
