#include "app/core/shell/shell_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace corvana {

void paintShellIcon(QPainter &painter, ShellIcon icon, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Icons are drawn on a 24-unit grid and scaled into `rect`.
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case ShellIcon::robot:
        painter.drawRoundedRect(QRectF(4, 8, 16, 12), 3, 3);
        painter.drawLine(QPointF(12, 8), QPointF(12, 4.5));
        painter.drawEllipse(QPointF(12, 3.5), 1.2, 1.2);
        painter.drawEllipse(QPointF(9, 13), 1.3, 1.3);
        painter.drawEllipse(QPointF(15, 13), 1.3, 1.3);
        painter.drawLine(QPointF(9.5, 17), QPointF(14.5, 17));
        break;
    case ShellIcon::people:
        painter.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        painter.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
        painter.drawEllipse(QPointF(16.5, 9), 2.6, 2.6);
        painter.drawArc(QRectF(13, 15, 9, 8), 0, 180 * 16);
        break;
    case ShellIcon::inventory:
        painter.drawRect(QRectF(3.5, 4, 17, 4.5));
        painter.drawRect(QRectF(5, 8.5, 14, 11.5));
        painter.drawLine(QPointF(10, 12), QPointF(14, 12));
        break;
    case ShellIcon::timeline:
        painter.drawLine(QPointF(3, 17), QPointF(8, 11));
        painter.drawLine(QPointF(8, 11), QPointF(13, 15));
        painter.drawLine(QPointF(13, 15), QPointF(21, 6));
        painter.drawEllipse(QPointF(8, 11), 1.6, 1.6);
        painter.drawEllipse(QPointF(13, 15), 1.6, 1.6);
        break;
    case ShellIcon::calendar:
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 15), 2, 2);
        painter.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        painter.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        painter.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        break;
    case ShellIcon::puzzle: {
        QPainterPath path;
        path.moveTo(5, 8);
        path.lineTo(9, 8);
        path.arcTo(QRectF(9, 5, 4, 4), 180, -180);
        path.lineTo(17, 8);
        path.lineTo(17, 12);
        path.arcTo(QRectF(17, 12, 4, 4), 90, -180);
        path.lineTo(17, 20);
        path.lineTo(5, 20);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case ShellIcon::hub:
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 6; ++i) {
            const double a = qDegreesToRadians(60.0 * i - 90);
            const QPointF tip(12 + 8 * qCos(a), 12 + 8 * qSin(a));
            painter.drawLine(QPointF(12 + 3 * qCos(a), 12 + 3 * qSin(a)), tip);
            painter.drawEllipse(tip, 1.4, 1.4);
        }
        break;
    case ShellIcon::gear:
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        painter.drawEllipse(QPointF(12, 12), 7, 7);
        for (int i = 0; i < 8; ++i) {
            const double a = qDegreesToRadians(45.0 * i);
            painter.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 9.5 * qCos(a), 12 + 9.5 * qSin(a)));
        }
        break;
    case ShellIcon::moon: {
        QPainterPath path;
        path.moveTo(15, 4);
        path.arcTo(QRectF(4, 4, 16, 16), 60, 240);
        path.arcTo(QRectF(9, 3, 12, 14), 250, -150);
        painter.drawPath(path);
        break;
    }
    case ShellIcon::sun:
        painter.drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            const double a = qDegreesToRadians(45.0 * i);
            painter.drawLine(QPointF(12 + 6.5 * qCos(a), 12 + 6.5 * qSin(a)), QPointF(12 + 9 * qCos(a), 12 + 9 * qSin(a)));
        }
        break;
    case ShellIcon::chat: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3.5, 4.5, 17, 12), 3, 3);
        painter.drawPath(path);
        painter.drawLine(QPointF(8, 16.5), QPointF(6.5, 20.5));
        painter.drawLine(QPointF(6.5, 20.5), QPointF(12, 16.5));
        break;
    }
    case ShellIcon::bell: {
        QPainterPath path;
        path.moveTo(6, 17);
        path.lineTo(6, 11);
        path.arcTo(QRectF(6, 4, 12, 14), 180, -180);
        path.lineTo(18, 17);
        painter.drawPath(path);
        painter.drawLine(QPointF(4.5, 17), QPointF(19.5, 17));
        painter.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
        break;
    }
    case ShellIcon::workspaces:
        painter.drawEllipse(QPointF(8, 8), 3, 3);
        painter.drawEllipse(QPointF(16, 8), 3, 3);
        painter.drawEllipse(QPointF(12, 16), 3, 3);
        break;
    }
    painter.restore();
}

} // namespace corvana
