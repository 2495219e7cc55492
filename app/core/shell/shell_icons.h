#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace corvana {

// Line icons of the main window's sidebar and title bar, drawn in one colour.
enum class ShellIcon {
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
};

void paintShellIcon(QPainter &painter, ShellIcon icon, const QRectF &rect, const QColor &color);

} // namespace corvana
