#include "app/insights/funnel/funnel_chart.h"

#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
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
        FunnelChartPainter(m_stages, AppPalette::of(this)).paint(painter, size());
    }

private:
    QList<FunnelStageStat> m_stages;
};

// One legend column: swatch and label, the count, the average stay.
class FunnelLegendItem : public QWidget
{
public:
    FunnelLegendItem(const FunnelStageStat &stage, QWidget *parent)
        : QWidget(parent)
        , m_stage(stage.stage)
    {
        setObjectName(QStringLiteral("funnelLegendItem"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addStretch(1);
        m_swatch = new QWidget(this);
        m_swatch->setFixedSize(12, 12);
        head->addWidget(m_swatch);
        head->addWidget(new StyledLabel(stage.label, [](const AppPalette &p) {
            return textStyle(12, QFont::Normal, p.textSecondary);
        }, this));
        head->addStretch(1);
        column->addLayout(head);
        auto *count = new StyledLabel(QString::number(stage.count) + QStringLiteral(" 个"), [](const AppPalette &p) {
            return textStyle(14, QFont::DemiBold, p.textPrimary);
        }, this);
        count->setAlignment(Qt::AlignHCenter);
        column->addWidget(count);
        const QString stay = stage.avgDurationDays
            ? QStringLiteral("平均停留 ") + QString::number(*stage.avgDurationDays, 'f', 1) + QStringLiteral(" 天")
            : QStringLiteral("平均停留 —");
        auto *stayLabel = new StyledLabel(stay, [](const AppPalette &p) {
            return textStyle(10, QFont::Normal, p.textTertiary);
        }, this);
        stayLabel->setAlignment(Qt::AlignHCenter);
        column->addWidget(stayLabel);
        m_swatch->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_swatch && event->type() == QEvent::Paint) {
            QPainter painter(m_swatch);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(stageBadgeStyle(m_stage, AppPalette::of(this)).foreground, 0.8));
            painter.drawRoundedRect(QRectF(0, 0, 12, 12), 2, 2);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QString m_stage;
    QWidget *m_swatch = nullptr;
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

qreal FunnelChartPainter::rowWidth(int index, qreal canvasWidth) const
{
    const qreal maxWidth = canvasWidth - 40;
    const qreal minWidth = 0.3 * maxWidth;
    // Past the last stage the last one's count: the last row keeps its width.
    const int i = std::min(index, int(m_stages.size()) - 1);
    return minWidth + (maxWidth - minWidth) * qreal(m_stages.at(i).count) / qreal(m_total);
}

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
    m_empty = m_active.isEmpty() || data.totalActive == 0;
    if (m_empty) {
        column->addWidget(funnelEmptyView(280, 16, this));
        return;
    }
    m_canvas = new FunnelCanvas(m_active, this);
    column->addWidget(m_canvas);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(8);
    for (const FunnelStageStat &s : m_active)
        legend->addWidget(new FunnelLegendItem(s, this), 1);
    column->addLayout(legend);
}

} // namespace corvana

#include "moc_funnel_chart.cpp"
