#pragma once

#include <QWidget>

namespace corvana {

// The spinning progress arc in the accent colour; it turns only while shown.
class BusyRing : public QWidget
{
    Q_OBJECT
public:
    explicit BusyRing(int size = 24, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

} // namespace corvana
