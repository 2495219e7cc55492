#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace corvana {

// The line icons the shared widgets draw themselves (no icon theme on the
// desktop is assumed).
enum class Glyph {
    checkCircle,
    warning,
    errorOutline,
    infoOutline,
    close,
    search,
    eye,
    eyeOff,
    arrowBack,
    refresh,
    brokenImage,
    check,
    arrowDown,
    arrowUp,
    inbox,
    // Sidebar and title bar of the main window.
    robot,
    people,
    inventory,
    timeline,
    calendar,
    puzzle,
    hub,
    gear,
    moon,
    sun,
    chat,
    bell,
    workspaces,
    // Record rows: edit, delete, call, mail, add.
    edit,
    trash,
    phone,
    mail,
    add,
    personAdd,
    person,
    badge,
    cloudOff,
};

void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &rect, const QColor &color);
// A monochrome QIcon of the glyph, drawn at whatever size is asked.
[[nodiscard]] QIcon glyphIcon(Glyph glyph);
// Draws a monochrome icon recoloured to `color` (icons follow the palette).
void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRectF &rect, const QColor &color);

} // namespace corvana
