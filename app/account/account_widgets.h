#pragma once

#include "app/ui_kit/busy_ring.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace corvana {

// An icon on a tinted rounded box (or a circle), coloured from a palette role.
class IconTile : public QWidget
{
    Q_OBJECT
public:
    IconTile(Glyph icon, int size, QColor AppPalette::*role, bool round = false, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    Glyph m_icon;
    QColor AppPalette::*m_role;
    bool m_round;
};

} // namespace corvana
