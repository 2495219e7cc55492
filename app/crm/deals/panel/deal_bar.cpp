/*
 * Lays out and paints the strip of deals above the selected deal, and the placeholder for a client
 * with none. DealBar splits the deal list once, in its constructor: open deals become chips in a
 * scrolling row, the others go to the history menu, and both report a choice through the same
 * callback as an index into the full list. The bar has no setters, so a new selection, default or
 * name needs a new bar. The pill widgets repeat in paintEvent the paddings they sum up in
 * sizeHint, so the two must change together.
 */
#include "app/crm/deals/panel/deal_bar.h"

#include "app/crm/deals/panel/project_selection.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int barHeight = 32;

QFont nameFont(bool selected)
{
    // The empty colour goes unused, as only the font is taken. A selected name is heavier and may
    // be wider, so measuring and painting must pass the same flag.
    return textStyle(13, selected ? QFont::DemiBold : QFont::Medium, {}).font;
}

QFont tagFont()
{
    return textStyle(10, QFont::DemiBold, {}).font;
}

const QString defaultTag = QStringLiteral("默认");

void paintPill(QPainter &painter, const QRectF &box, const QColor &fill, const QColor &border)
{
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A pen 1 wide is centred on its path, so the half pixel inset keeps the border sharp and
    // inside the box. A box 32 high gets a radius of 16, which rounds the ends fully.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
}

} // namespace

// ---------------------------------------------------------------- new deal

NewDealButton::NewDealButton(std::function<void()> onCreate, QWidget *parent)
    : Clickable(std::move(onCreate), parent)
{
    setObjectName(QStringLiteral("newDealButton"));
    setAccessibleName(QStringLiteral("新建"));
}

QSize NewDealButton::sizeHint() const
{
    // Icon 14, gap 4 and two side margins of 12; paintEvent starts the text at 12 + 14 + 4 = 30.
    return {QFontMetrics(nameFont(false)).horizontalAdvance(QStringLiteral("新建")) + 14 + 4 + 24, barHeight};
}

void NewDealButton::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintPill(painter, box, isHovered() ? withAlpha(p.accent, 0.16) : p.accentTint, withAlpha(p.accent, 0.4));
    paintGlyph(painter, Glyph::add, QRectF(12, (height() - 14) / 2.0, 14, 14), p.accent);
    painter.setFont(nameFont(false));
    painter.setPen(p.accent);
    painter.drawText(box.adjusted(12 + 14 + 4, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("新建"));
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
        paintFocusRing(painter, ring, this);
    }
}

// ---------------------------------------------------------------- chip

DealChip::DealChip(Project deal, bool selected, bool isDefault, std::function<void()> onSelect, QWidget *parent)
    : Clickable(std::move(onSelect), parent)
    , m_deal(std::move(deal))
    , m_selected(selected)
    , m_default(isDefault)
{
    setObjectName(QStringLiteral("dealChip"));
    setAccessibleName(m_deal.name);
    setToolTip(m_deal.name);
}

QSize DealChip::sizeHint() const
{
    // The name is measured in the weight it is drawn in and capped: a name 300 wide gives 240 + 24
    // = 264. The default tag adds its text, 4 of padding on either side and a gap of 6.
    int w = std::min(QFontMetrics(nameFont(m_selected)).horizontalAdvance(m_deal.name), maxNameWidth) + 24;
    if (m_default)
        w += QFontMetrics(tagFont()).horizontalAdvance(defaultTag) + 8 + 6;
    return {w, barHeight};
}

void DealChip::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QColor ink = m_selected ? p.accent : p.textSecondary;
    const QColor fill = m_selected ? p.accentTint : isHovered() ? p.surfaceHover : p.surface;
    paintPill(painter, box, fill, m_selected ? p.accent : p.border);
    const QFont font = nameFont(m_selected);
    const QFontMetrics metrics(font);
    const QString name = metrics.elidedText(m_deal.name, Qt::ElideRight, maxNameWidth);
    painter.setFont(font);
    painter.setPen(ink);
    // The tag follows the capped width of the full name, not that of the elided text, so it lands
    // where sizeHint reserved room: for a capped name at 12 + 240 + 6 = 258.
    const int nameWidth = std::min(metrics.horizontalAdvance(m_deal.name), maxNameWidth);
    painter.drawText(QRectF(12, 0, nameWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (m_default) {
        const QFontMetrics tm(tagFont());
        const QRectF tag(12 + nameWidth + 6, (height() - 16) / 2.0, tm.horizontalAdvance(defaultTag) + 8, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(p.success, 0.15));
        painter.drawRoundedRect(tag, 4, 4);
        painter.setFont(tagFont());
        painter.setPen(p.success);
        painter.drawText(tag, Qt::AlignCenter, defaultTag);
    }
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
        paintFocusRing(painter, ring, this);
    }
}

// ---------------------------------------------------------------- history

DealHistoryMenu::DealHistoryMenu(std::vector<std::pair<int, Project>> history, std::function<void(int)> onSelect,
                                 QWidget *parent)
    : Clickable({}, parent)
    , m_history(std::move(history))
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("dealHistoryMenu"));
    if (m_history.empty())
        return;
    setToolTip(QStringLiteral("历史商机"));
    setAccessibleName(QStringLiteral("历史"));
    // Clickable was given an empty action, and one is set only here, past the early return, so a
    // widget without history has none.
    setAction([this] { (void)openMenu(); });
}

AnchoredMenu *DealHistoryMenu::openMenu()
{
    if (m_history.empty())
        return nullptr;
    QList<MenuEntry> entries;
    for (const auto &[index, deal] : m_history) {
        // Any stage other than "won" is shown as lost; DealBar passes in only deals that are not
        // open.
        const bool won = deal.salesStage == u"won";
        MenuEntry entry;
        // The value is the deal's place in the full list, not in this menu: deals that are open,
        // won, open, lost give entries 1 and 3.
        entry.value = index;
        entry.label = deal.name;
        entry.icon = glyphIcon(won ? Glyph::checkCircle : Glyph::cancel);
        entry.iconRole = won ? &AppPalette::success : &AppPalette::danger;
        entry.tag = won ? QStringLiteral("成交") : QStringLiteral("流失");
        entry.tagRole = won ? &AppPalette::success : &AppPalette::danger;
        entries.append(entry);
    }
    // A copy for the menu's callback, which then needs nothing from this widget, whose bar may be
    // replaced while the menu is up.
    auto select = m_onSelect;
    m_menu = showAnchoredMenu(this, std::move(entries), [select](const QVariant &value) {
        if (select)
            select(value.toInt());
    });
    m_menu->setWidthRange(menuMinWidth, menuMaxWidth);
    return m_menu;
}

QSize DealHistoryMenu::sizeHint() const
{
    // Takes no width when there is nothing to list. Otherwise the fixed parts sum to 62, the same
    // ones paintEvent steps through.
    if (m_history.empty())
        return {0, barHeight};
    return {QFontMetrics(nameFont(false)).horizontalAdvance(QStringLiteral("历史")) + 12 + 16 + 4 + 4 + 14 + 12, barHeight};
}

void DealHistoryMenu::paintEvent(QPaintEvent *)
{
    if (m_history.empty())
        return;
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintPill(painter, box, isHovered() ? p.surfaceHover : p.surface, p.border);
    paintGlyph(painter, Glyph::history, QRectF(12, (height() - 16) / 2.0, 16, 16), p.textSecondary);
    painter.setFont(nameFont(false));
    painter.setPen(p.textSecondary);
    const int textLeft = 12 + 16 + 4;
    const int textWidth = QFontMetrics(nameFont(false)).horizontalAdvance(QStringLiteral("历史"));
    painter.drawText(QRectF(textLeft, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("历史"));
    paintGlyph(painter, Glyph::arrowDown, QRectF(textLeft + textWidth + 4, (height() - 14) / 2.0, 14, 14), p.textTertiary);
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
        paintFocusRing(painter, ring, this);
    }
}

// ---------------------------------------------------------------- bar

DealBar::DealBar(const std::vector<Project> &deals, int selectedIndex, const std::optional<QString> &defaultProjectId,
                 Actions actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dealBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(8);
    m_new = new NewDealButton(actions.startCreateProject, this);
    row->addWidget(m_new);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dealChipScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(barHeight + 6);
    // Has no parent yet; setWidget below hands it to the scroll area.
    m_chipRow = new QWidget;
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    std::vector<std::pair<int, Project>> history;
    for (size_t i = 0; i < deals.size(); ++i) {
        const Project &deal = deals[i];
        // Counted over the whole list, so chips and history entries both report a position that
        // selectProjectAt can use, however many closed deals were left out before it. A
        // selectedIndex of -1 matches no chip, and a selected closed deal highlights none either.
        const int index = int(i);
        if (!isOpenProject(deal)) {
            history.emplace_back(index, deal);
            continue;
        }
        const bool isDefault = defaultProjectId && deal.id == *defaultProjectId;
        auto select = actions.selectProjectAt;
        chips->addWidget(new DealChip(deal, index == selectedIndex, isDefault, [select, index] {
            if (select)
                select(index);
        }, m_chipRow));
    }
    // The resizable row grows to the width of the viewport; the stretch takes the spare part, so a
    // few chips stay at the left.
    chips->addStretch();
    scroll->setWidget(m_chipRow);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns on background filling for its widget, so this has to come after
    // it for the bar's own background to show through.
    m_chipRow->setAutoFillBackground(false);
    row->addWidget(scroll, 1);
    m_history = new DealHistoryMenu(std::move(history), actions.selectProjectAt, this);
    row->addWidget(m_history);
}

QList<DealChip *> DealBar::chips() const
{
    // Found by type under the chip row, so closed deals are absent and a place in this list can
    // differ from the index a chip reports: after one closed deal, chip 0 reports 1.
    return m_chipRow->findChildren<DealChip *>();
}

// ---------------------------------------------------------------- no deals

NoDealsState::NoDealsState(std::function<void()> onCreate, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noDealsState"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch();
    // An empty widget that only holds a place in the layout. The parent's paintEvent draws the
    // tile at its geometry, which is in the parent's coordinates.
    m_tile = new QWidget(this);
    m_tile->setFixedSize(56, 56);
    column->addWidget(m_tile, 0, Qt::AlignCenter);
    auto *title = new StyledLabel(QStringLiteral("暂无商机"),
                                  [](const AppPalette &p) { return textStyle(15, QFont::DemiBold, p.textSecondary); }, this);
    column->addWidget(title, 0, Qt::AlignCenter);
    m_create = new CorvanaButton(QStringLiteral("创建第一个商机"), std::move(onCreate), CorvanaButtonVariant::primary,
                                 CorvanaButtonSize::medium, this);
    m_create->setObjectName(QStringLiteral("createFirstDealButton"));
    m_create->setIcon(glyphIcon(Glyph::add));
    column->addWidget(m_create, 0, Qt::AlignCenter);
    column->addStretch();
}

void NoDealsState::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(m_tile->geometry());
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.accentTint);
    painter.drawRoundedRect(tile, 14, 14);
    paintGlyph(painter, Glyph::folder, tile.adjusted(14, 14, -14, -14), p.accent);
}

} // namespace corvana

#include "moc_deal_bar.cpp"
