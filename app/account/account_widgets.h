#pragma once

#include "app/ui_kit/busy_ring.h"

#include "app/ui_kit/app_palette.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace corvana {

// Line icons of the account screens that the shared glyph set does not have.
enum class AccountIcon { lock, externalLink, person, company, login, info, folderOff, settings, logout, arrowForward, chip, checkCircle, refresh };

void paintAccountIcon(QPainter &painter, AccountIcon icon, const QRectF &rect, const QColor &color);
[[nodiscard]] QIcon accountIcon(AccountIcon icon);

// An icon on a tinted rounded box (or a circle), coloured from a palette role.
class IconTile : public QWidget
{
    Q_OBJECT
public:
    IconTile(AccountIcon icon, int size, QColor AppPalette::*role, bool round = false, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    AccountIcon m_icon;
    QColor AppPalette::*m_role;
    bool m_round;
};

} // namespace corvana
