/*
 * Turns the stages of a SalesFunnel into a drawn funnel with a legend, or into an empty view when
 * no deal is active. FunnelChart keeps the stages listed by funnelActiveStages() and hands the
 * same list to the canvas and the legend. The canvas builds a FunnelChartPainter at each paint;
 * the painter sums the counts in its constructor and derives the row widths from that sum. Both
 * drawing widgets look up the palette while painting, so a repaint is enough for them to follow a
 * new theme.
 */
#include "app/insights/funnel/funnel_chart.h"

#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The painter's canvas: repaints with the palette of its place.
class FunnelCanvas : public QWidget
{
public:
    FunnelCanvas(QList<FunnelStageStat> stages, QWidget *parent)
        : QWidget(parent)
        , m_stages(std::move(stages))
    {
        setObjectName(QStringLiteral("funnelCanvas"));
        setFixedHeight(280);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter object lives for this one paint: it keeps a pointer to the palette, not a
        // copy, so the palette must outlive it.
        FunnelChartPainter(m_stages, AppPalette::of(this)).paint(painter, size());
    }

private:
    QList<FunnelStageStat> m_stages;
};

// The legend, one column per stage spread evenly: swatch and label, the
// count, the average stay. Painted in one pass: the chart is drawn often.
class FunnelLegend : public QWidget
{
public:
    FunnelLegend(QList<FunnelStageStat> stages, QWidget *parent)
        : QWidget(parent)
        , m_stages(std::move(stages))
    {
        setObjectName(QStringLiteral("funnelLegend"));
        setFixedHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The widget draws its text itself, so assistive tools find no labels in it; the same
        // strings go into the accessible name instead.
        QStringList names;
        for (const FunnelStageStat &s : m_stages)
            names.append(s.label + u' ' + countText(s) + u' ' + stayText(s));
        setAccessibleName(names.join(QStringLiteral("；")));
    }

    [[nodiscard]] static QString countText(const FunnelStageStat &s)
    {
        return QString::number(s.count) + QStringLiteral(" 个");
    }
    // The test is for presence, not value: a stay of 0 days reads 0.0, while a missing one shows
    // the dash. LocalFunnelCalculator leaves the field unset, so funnels from local data show the
    // dash.
    [[nodiscard]] static QString stayText(const FunnelStageStat &s)
    {
        return s.avgDurationDays
            ? QStringLiteral("平均停留 ") + QString::number(*s.avgDurationDays, 'f', 1) + QStringLiteral(" 天")
            : QStringLiteral("平均停留 —");
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_stages.isEmpty())
            return;
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const TextStyle label = textStyle(12, QFont::Normal, p.textSecondary);
        const TextStyle count = textStyle(14, QFont::DemiBold, p.textPrimary);
        const TextStyle stay = textStyle(10, QFont::Normal, p.textTertiary);
        const QFontMetricsF labelMetrics(label.font);
        const qreal column = qreal(width()) / m_stages.size();
        for (int i = 0; i < m_stages.size(); ++i) {
            const FunnelStageStat &s = m_stages.at(i);
            const qreal left = i * column;
            // Swatch (12) and gap (6) take 18 px, and 12 more stay free as margin. In a 100 px
            // column a 40 px label puts its swatch 21 px in; a long label is cut to 70 px and its
            // swatch starts 6 px in.
            const qreal textWidth = std::min(labelMetrics.horizontalAdvance(s.label), column - 30);
            const qreal start = left + (column - (12 + 6 + textWidth)) / 2;
            const qreal lineHeight = labelMetrics.height();
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(stageBadgeStyle(s.stage, p).foreground, 0.8));
            painter.drawRoundedRect(QRectF(start, (lineHeight - 12) / 2, 12, 12), 2, 2);
            painter.setFont(label.font);
            painter.setPen(label.color);
            painter.drawText(QRectF(start + 18, 0, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             labelMetrics.elidedText(s.label, Qt::ElideRight, textWidth));
            painter.setFont(count.font);
            painter.setPen(count.color);
            painter.drawText(QRectF(left, lineHeight + 4, column, 22), Qt::AlignCenter, countText(s));
            painter.setFont(stay.font);
            painter.setPen(stay.color);
            painter.drawText(QRectF(left, lineHeight + 28, column, 16), Qt::AlignCenter, stayText(s));
        }
    }

private:
    QList<FunnelStageStat> m_stages;
};

} // namespace

// ---------------------------------------------------------------- painter

FunnelChartPainter::FunnelChartPainter(QList<FunnelStageStat> stages, const AppPalette &palette)
    : m_stages(std::move(stages))
    , m_palette(&palette)
{
    for (const FunnelStageStat &s : m_stages)
        m_total += s.count;
}

// Linear between 30 % and 100 % of the canvas less 40 px, by the row's share of the sum, not of
// the largest stage. At 440 px the range is 120 to 400, so 5 of 20 deals give 120 + 280 * 0.25 =
// 190. Callers must rule out an empty list and a zero sum first, as rowShape() does.
qreal FunnelChartPainter::rowWidth(int index, qreal canvasWidth) const
{
    const qreal maxWidth = canvasWidth - 40;
    const qreal minWidth = 0.3 * maxWidth;
    // Past the last stage the last one's count: the last row keeps its width.
    const int i = std::min(index, int(m_stages.size()) - 1);
    return minWidth + (maxWidth - minWidth) * qreal(m_stages.at(i).count) / qreal(m_total);
}

// The bottom edge takes the next row's width, so neighbouring rows meet without a step; if the
// next stage holds more deals, the row widens downwards. On a 280 px canvas with four stages a row
// is (280 - 20) / 4 = 65 px high and the second starts at y = 75.
QPolygonF FunnelChartPainter::rowShape(int index, const QSizeF &size) const
{
    const int n = int(m_stages.size());
    if (n == 0 || m_total == 0 || index < 0 || index >= n)
        return {};
    const qreal h = (size.height() - 20) / n;
    const qreal y = 10 + index * h;
    const qreal cx = size.width() / 2;
    const qreal top = rowWidth(index, size.width()) / 2;
    const qreal bottom = rowWidth(index + 1, size.width()) / 2;
    return QPolygonF({QPointF(cx - top, y), QPointF(cx + top, y), QPointF(cx + bottom, y + h),
                      QPointF(cx - bottom, y + h)});
}

QColor FunnelChartPainter::stageColor(int index) const
{
    return stageBadgeStyle(m_stages.at(index).stage, *m_palette).foreground;
}

void FunnelChartPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const int n = int(m_stages.size());
    // Same condition as in rowShape(): without it the numbers would be written over rows that have
    // no shape.
    if (n == 0 || m_total == 0)
        return;
    QFont font = textStyle(14, QFont::DemiBold, Qt::white).font;
    const qreal h = (size.height() - 20) / n;
    for (int i = 0; i < n; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(stageColor(i), 0.7));
        painter.drawPolygon(rowShape(i, size));
        const qreal y = 10 + i * h;
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The text box spans the canvas, not the row, so a narrow row does not clip its number.
        painter.drawText(QRectF(0, y, size.width(), h), Qt::AlignCenter, QString::number(m_stages.at(i).count));
    }
}

// ---------------------------------------------------------------- chart

QWidget *funnelEmptyView(int height, int titleSize, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("funnelEmpty"));
    box->setFixedHeight(height);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(IconButton::mark(Glyph::chart, 48, &AppPalette::textTertiary, box), 0, Qt::AlignHCenter);
    // The size also picks the colour: the chart passes 16 and gets the tertiary tone, the page
    // passes 14 and gets the secondary one.
    auto *title = new StyledLabel(QStringLiteral("暂无销售数据"), [titleSize](const AppPalette &p) {
        return textStyle(titleSize, QFont::Normal, titleSize >= 16 ? p.textTertiary : p.textSecondary);
    }, box);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *hint = new StyledLabel(QStringLiteral("推进客户销售阶段后可查看销售漏斗"), [](const AppPalette &p) {
        return textStyle(12, QFont::Normal, p.textTertiary);
    }, box);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    column->addStretch(1);
    return box;
}

FunnelChart::FunnelChart(SalesFunnel data, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("funnelChart"));
    for (const FunnelStageStat &s : data.stages) {
        if (funnelActiveStages().contains(s.stage))
            m_active.append(s);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // With totalActive at 0 the stage list can still be filled, so showsEmpty() tells which view
    // is up, not activeStages(). In the empty case canvas() stays null.
    m_empty = m_active.isEmpty() || data.totalActive == 0;
    if (m_empty) {
        column->addWidget(funnelEmptyView(280, 16, this));
        return;
    }
    m_canvas = new FunnelCanvas(m_active, this);
    column->addWidget(m_canvas);
    column->addWidget(new FunnelLegend(m_active, this));
}

} // namespace corvana

#include "moc_funnel_chart.cpp"
