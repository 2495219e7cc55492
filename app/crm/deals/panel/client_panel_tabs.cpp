/*
 * Draws the strip of three tabs with icons, labels and count pills, and reports clicks on them.
 * Painting, hit testing and size hints share layoutCells, which computes the rectangles anew from
 * the counts and the selected index, so what is drawn and what can be clicked agree. A click only
 * calls the callback; the owner has to answer with setSelectedIndex to move the highlight.
 */
#include "app/crm/deals/panel/client_panel_tabs.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {
constexpr qreal kCellGap = 8;
constexpr qreal kCellPadH = 10;
constexpr qreal kIcon = 16;
constexpr qreal kIconGap = 6;
constexpr qreal kPillGap = 6;
constexpr qreal kPillH = 16;
constexpr int kHeight = 40;
constexpr qreal kUnderline = 2;

struct CellSpec
{
    Glyph icon;
    const char16_t *label;
};
// The order is the tab index. It has to match the counts in setCounts and the cases in accentOf.
constexpr CellSpec kCells[] = {
    {Glyph::folder, u"商机"},
    {Glyph::document, u"合同"},
    {Glyph::inventory, u"资产"},
};
constexpr int kCellCount = int(std::size(kCells));

// The selected label is heavier and can be wider, so measuring and painting must both ask for the
// font with the same flag.
QFont labelFont(bool selected)
{
    return textStyle(13, selected ? QFont::DemiBold : QFont::Medium, {}).font;
}
QFont pillFont()
{
    return textStyle(11, QFont::DemiBold, {}).font;
}
} // namespace

ClientPanelTabs::ClientPanelTabs(std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setAccessibleName(labels().join(QLatin1Char('|')));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ClientPanelTabs::setCounts(int dealCount, int contractCount, int assetCount)
{
    const QList<int> counts{dealCount, contractCount, assetCount};
    if (counts == m_counts)
        return;
    m_counts = counts;
    // Pills appear, vanish or grow with the counts, which changes the size hint as well as the
    // picture.
    updateGeometry();
    update();
}

void ClientPanelTabs::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QStringList ClientPanelTabs::labels() const
{
    QStringList out;
    for (const CellSpec &spec : kCells)
        out.append(QString::fromUtf16(spec.label));
    return out;
}

QString ClientPanelTabs::badgeText(int index) const
{
    // A zero count, or counts not set yet, gives an empty text, and layoutCells then leaves out
    // the pill.
    if (index < 0 || index >= m_counts.size() || m_counts.at(index) < 1)
        return {};
    return QString::number(m_counts.at(index));
}

QColor ClientPanelTabs::accentOf(int index, const AppPalette &palette)
{
    switch (index) {
    case contracts:
        return palette.warning;
    case assets:
        return palette.info;
    // Covers the deals tab and any index outside the strip.
    default:
        return palette.accent;
    }
}

QList<ClientPanelTabs::CellRects> ClientPanelTabs::layoutCells() const
{
    QList<CellRects> out;
    const QFontMetricsF pm(pillFont());
    qreal x = 0;
    const qreal h = kHeight;
    for (int i = 0; i < kCellCount; ++i) {
        const QFontMetricsF fm(labelFont(i == m_selected));
        // The pill rectangle stays null unless it is set below; paintEvent relies on that.
        CellRects r;
        qreal cx = x + kCellPadH;
        r.icon = QRectF(cx, (h - kIcon) / 2, kIcon, kIcon);
        cx += kIcon + kIconGap;
        const qreal lw = fm.horizontalAdvance(QString::fromUtf16(kCells[i].label));
        r.label = QRectF(cx, 0, lw + 1, h);
        cx += lw + 1;
        const QString pill = badgeText(i);
        if (!pill.isEmpty()) {
            // The pill is at least 20 wide. Digits measuring 7 need 19 and get 20; digits
            // measuring 15 get 27.
            const qreal pw = qMax<qreal>(kPillH + 4, pm.horizontalAdvance(pill) + 12);
            cx += kPillGap;
            r.pill = QRectF(cx, (h - kPillH) / 2, pw, kPillH);
            cx += pw;
        }
        cx += kCellPadH;
        // The cell includes its padding but not the gap. With a label 26 wide and no pill it takes
        // 10 + 16 + 6 + 27 + 10 = 69, and the next cell starts at 77.
        r.cell = QRectF(x, 0, cx - x, h);
        out.append(r);
        x = cx + kCellGap;
    }
    return out;
}

QRect ClientPanelTabs::segmentRect(int index) const
{
    const auto cells = layoutCells();
    return index >= 0 && index < cells.size() ? cells.at(index).cell.toAlignedRect() : QRect();
}

QSize ClientPanelTabs::sizeHint() const
{
    const auto cells = layoutCells();
    // Rounded up so the last cell is not cut; the extra pixel of height is for the bottom border.
    return {cells.isEmpty() ? 0 : qCeil(cells.last().cell.right()), kHeight + 1};
}

QSize ClientPanelTabs::minimumSizeHint() const
{
    // Narrower than the cells usually need, so a layout may squeeze the strip below its size hint.
    return {80, kHeight + 1};
}

bool ClientPanelTabs::event(QEvent *event)
{
    // Colours are looked up while painting, so a theme change needs just a repaint.
    if (event->type() == themeChangeEventType())
        update();
    return QWidget::event(event);
}

void ClientPanelTabs::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The strip's bottom border runs the whole width; the selected underline sits on it.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), p.border);
    const auto cells = layoutCells();
    for (int i = 0; i < cells.size(); ++i) {
        const CellRects &r = cells.at(i);
        const bool selected = i == m_selected;
        const QColor accent = accentOf(i, p);
        // Painted after the border, so the underline covers it below the selected cell.
        if (selected)
            painter.fillRect(QRectF(r.cell.left(), height() - kUnderline, r.cell.width(), kUnderline), accent);
        paintGlyph(painter, kCells[i].icon, r.icon, selected ? accent : p.textTertiary);
        painter.setFont(labelFont(selected));
        painter.setPen(selected ? accent : p.textSecondary);
        painter.drawText(r.label, Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf16(kCells[i].label));
        if (!r.pill.isNull()) {
            QPainterPath pill;
            pill.addRoundedRect(r.pill, kPillH / 2, kPillH / 2);
            painter.fillPath(pill, selected ? withAlpha(accent, 0.15) : p.surfaceHover);
            painter.setFont(pillFont());
            painter.setPen(selected ? accent : p.textSecondary);
            painter.drawText(r.pill, Qt::AlignCenter, badgeText(i));
        }
    }
}

void ClientPanelTabs::mouseReleaseEvent(QMouseEvent *event)
{
    const auto cells = layoutCells();
    for (int i = 0; i < cells.size(); ++i) {
        // Only the release position counts, and the gaps between cells hit nothing. A click on the
        // selected tab is reported too.
        if (cells.at(i).cell.contains(event->position())) {
            if (m_onSelect)
                m_onSelect(i);
            break;
        }
    }
    event->accept();
}

} // namespace corvana

#include "moc_client_panel_tabs.cpp"
