#pragma once

#include "app/ui_kit/app_palette.h"

#include <QWidget>

namespace corvana {

// The spinning progress arc in the accent colour (or another palette role);
// it turns only while shown.
class BusyRing : public QWidget
{
    Q_OBJECT
public:
    explicit BusyRing(int size = 24, QWidget *parent = nullptr);

    void setColorRole(QColor AppPalette::*role);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor AppPalette::*m_role = &AppPalette::accent;
    int m_timer = 0;
    int m_angle = 0;
};

// A view that shows only a ring in its middle: the loading state of a page.
QWidget *centredBusyView(QWidget *parent, int ringSize = 28);

} // namespace corvana
