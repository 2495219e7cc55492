#pragma once

#include "app/insights/funnel/sales_funnel.h"

#include <QPolygonF>
#include <QWidget>

class QPainter;

namespace corvana {

struct AppPalette;

// Draws the active stages as stacked rows, each narrowing towards the next
// stage; a row's width runs from 30 % of the maximum (no deals) to all of it.
class FunnelChartPainter
{
public:
    FunnelChartPainter(QList<FunnelStageStat> stages, const AppPalette &palette);

    void paint(QPainter &painter, const QSizeF &size) const;
    // Row i's four corners on a canvas of `size`; empty when nothing is drawn.
    [[nodiscard]] QPolygonF rowShape(int index, const QSizeF &size) const;
    [[nodiscard]] QColor stageColor(int index) const;

private:
    [[nodiscard]] qreal rowWidth(int index, qreal canvasWidth) const;

    QList<FunnelStageStat> m_stages;
    const AppPalette *m_palette;
    qint64 m_total = 0;
};

// The chart card's content: the drawing and its legend, or the chart's own
// empty view when no deal is active.
class FunnelChart : public QWidget
{
    Q_OBJECT
public:
    explicit FunnelChart(SalesFunnel data, QWidget *parent = nullptr);

    // The active stages in the data's order.
    [[nodiscard]] const QList<FunnelStageStat> &activeStages() const { return m_active; }
    [[nodiscard]] bool showsEmpty() const { return m_empty; }
    [[nodiscard]] QWidget *canvas() const { return m_canvas; }

private:
    QList<FunnelStageStat> m_active;
    bool m_empty = false;
    QWidget *m_canvas = nullptr;
};

// The centred "暂无销售数据" column of the page and of the chart.
[[nodiscard]] QWidget *funnelEmptyView(int height, int titleSize, QWidget *parent);

} // namespace corvana
