/*
 * Lists a header, up to two watch cards and the sales actions as rows of one flat model, and lets
 * one delegate size, paint and hit-test them. The model derives each row's kind from which card
 * lists are empty, so no row table has to be kept in step. The delegate keeps measured text widths
 * by row and works out heights from them, laying text out for a height only where a width cannot
 * tell. Painting and clicks share layoutCard() and hitAreas(), so what is drawn is what reacts. A
 * change of content goes out as dataChanged for the repaint and rowHeightChanged for the height,
 * and the view relies on the two being separate.
 */
#include "app/crm/deals/actions/action_list_view.h"

#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace corvana {

namespace {

constexpr int kListSide = 12;   // list edge to card
// The gap is part of the row's height and cardRectIn() takes it off again, so heights returned by
// rowHeight() must include it.
constexpr int kItemGap = 8;     // below every item
constexpr int kCardPad = 12;
constexpr int kButtonHeight = 28;
// At 260 wide the card is 236 and its inside 212. Three buttons with two gaps of 6 take 156, which
// leaves 56 for the link, 18 of them for its gap and icon.
constexpr int kButtonWidth = 48; // three and the link fit a 260-wide side panel
constexpr int kHeaderHeight = 32;
constexpr int kWatchHeader = 36;
constexpr int kWatchRow = 44;
constexpr int kLinkIcon = 14;

// Measuring and painting both take their fonts from here. A size or weight changed at one call
// must change at its counterpart, or text is measured in one font and drawn in another.
QFont listFont(int size, int weight)
{
    return textStyle(size, weight, {}).font;
}

// Text, a gap of 4 and the icon. paintLink() takes the same 4 and icon off the rectangle to find
// the text's width, so the two sums belong together.
int linkWidth(const QString &text)
{
    return QFontMetrics(listFont(12, 500)).horizontalAdvance(text) + 4 + kLinkIcon;
}

void paintLink(QPainter &p, const QRect &rect, const QString &text, Glyph glyph, const QColor &color)
{
    p.setFont(listFont(12, 500));
    p.setPen(color);
    const int textWidth = rect.width() - 4 - kLinkIcon;
    p.drawText(QRect(rect.left(), rect.top(), textWidth, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1 that
    // puts the icon flush with the edge.
    paintGlyph(p, glyph, QRectF(rect.right() - kLinkIcon + 1, rect.center().y() - kLinkIcon / 2.0, kLinkIcon, kLinkIcon),
               color);
}

void paintButton(QPainter &p, const QRect &rect, const QString &text, bool primary, const AppPalette &palette)
{
    QPainterPath shape;
    // Moved in by half a pixel so that the one-pixel outline falls on whole pixels under
    // antialiasing instead of blurring over two.
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (primary) {
        p.fillPath(shape, palette.accent);
        p.setPen(palette.onAccent);
    } else {
        p.setPen(palette.border);
        p.drawPath(shape);
        p.setPen(palette.textSecondary);
    }
    p.setFont(listFont(12, 500));
    p.drawText(rect, Qt::AlignCenter, text);
}

// Turns a row's rectangle into its card's. A row at 0 that is 260 wide and 130 high gives a card
// at 12, 236 wide and 122 high.
QRect cardRectIn(const QRect &item)
{
    return QRect(item.left() + kListSide, item.top(), item.width() - 2 * kListSide, item.height() - kItemGap);
}

} // namespace

// ---- model ----

ActionListModel::ActionListModel(QObject *parent) : QAbstractListModel(parent) {}

// The header is always there and a card has a row only while its list holds something, so this is
// 1, 2 or 3. The conversions between rows and action indexes use it, so it must be read again
// after a card list changes.
int ActionListModel::firstActionRow() const
{
    return 1 + (m_cooling.empty() ? 0 : 1) + (m_countdowns.empty() ? 0 : 1);
}

int ActionListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children. The header counts, so the model has at least
    // one row even without actions.
    return parent.isValid() ? 0 : firstActionRow() + int(m_actions.size());
}

QVariant ActionListModel::data(const QModelIndex &index, int role) const
{
    // Only the accessible text is served here, because the delegate reads the model's own
    // accessors to size and paint a row.
    if (!index.isValid() || role != Qt::AccessibleTextRole)
        return {};
    if (const SalesAction *a = actionAt(index.row()))
        return a->title;
    switch (kindAt(index.row())) {
    case ActionRowKind::header: return QStringLiteral("作战清单");
    case ActionRowKind::coolingRisks: return coolingRiskHeaderText(m_cooling);
    case ActionRowKind::dealCountdowns: return dealCountdownHeaderText(m_countdowns);
    case ActionRowKind::action: break;
    }
    return {};
}

// With countdowns but no cooling risks the first action row is 2, so row 1 fails the cooling test
// and falls through to the countdowns. A row past the end also reports `action`, which is why
// callers still test actionAt() for null.
ActionRowKind ActionListModel::kindAt(int row) const
{
    if (row <= 0)
        return ActionRowKind::header;
    if (row >= firstActionRow())
        return ActionRowKind::action;
    if (row == 1 && !m_cooling.empty())
        return ActionRowKind::coolingRisks;
    return ActionRowKind::dealCountdowns;
}

// With both cards shown, row 3 is action 0. The pointer leads into m_actions and holds only until
// that vector changes.
const SalesAction *ActionListModel::actionAt(int row) const
{
    const int i = row - firstActionRow();
    return i >= 0 && i < int(m_actions.size()) ? &m_actions[size_t(i)] : nullptr;
}

int ActionListModel::rowOfAction(const QString &id) const
{
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (m_actions[i].id == id)
            return firstActionRow() + int(i);
    return -1;
}

int ActionListModel::rowOfKind(ActionRowKind kind) const
{
    // The search stops before the actions, so asking for the `action` kind gives -1.
    for (int row = 0; row < firstActionRow(); ++row)
        if (kindAt(row) == kind)
            return row;
    return -1;
}

void ActionListModel::setShowTeam(bool on)
{
    // The tab sets this on its render passes, mostly to the value it already has, and those calls
    // should not repaint anything. The header's height is fixed, so a real change needs no
    // rowHeightChanged.
    if (m_showTeam == on)
        return;
    m_showTeam = on;
    Q_EMIT dataChanged(index(0), index(0));
}

void ActionListModel::setActions(std::vector<SalesAction> actions)
{
    // A reset also makes the delegate forget its measures, which belonged to the old rows. The
    // expanded flags are not touched, so an open card stays open over a reload.
    beginResetModel();
    m_actions = std::move(actions);
    endResetModel();
}

void ActionListModel::changeCards(const std::function<void()> &apply)
{
    // A card appearing or going shifts every action row: a reset is the
    // honest signal, and the view lays out only what is on screen.
    beginResetModel();
    // The lists must change between the begin and end calls, because rowCount() is derived from
    // them and changes in the same moment.
    apply();
    endResetModel();
}

// Going from some rows to some rows keeps the card's row and updates it in place. From none to
// none does nothing. The other two cases make the card appear or go, which moves the actions and
// takes the reset.
void ActionListModel::setCoolingRisks(std::vector<CoolingRisk> rows)
{
    if (rows.empty() == m_cooling.empty() && !rows.empty()) {
        m_cooling = std::move(rows);
        const QModelIndex at = index(rowOfKind(ActionRowKind::coolingRisks));
        Q_EMIT dataChanged(at, at);
        // An open card grows with its list: from 3 risks to 5 it needs two more rows of 44.
        Q_EMIT rowHeightChanged(at);
        return;
    }
    if (rows.empty() && m_cooling.empty())
        return;
    changeCards([&] { m_cooling = std::move(rows); });
}

void ActionListModel::setDealCountdowns(std::vector<DealCountdown> rows)
{
    if (rows.empty() == m_countdowns.empty() && !rows.empty()) {
        m_countdowns = std::move(rows);
        // The countdown card sits at row 1 or 2 depending on the cooling card, so its row is
        // looked up.
        const QModelIndex at = index(rowOfKind(ActionRowKind::dealCountdowns));
        Q_EMIT dataChanged(at, at);
        Q_EMIT rowHeightChanged(at);
        return;
    }
    if (rows.empty() && m_countdowns.empty())
        return;
    changeCards([&] { m_countdowns = std::move(rows); });
}

// Puts the new content in the entry's own place and keeps the order. False means no entry has that
// id, for example after a reload dropped it; nothing is added then.
bool ActionListModel::replaceAction(const SalesAction &action)
{
    const int row = rowOfAction(action.id);
    if (row < 0)
        return false;
    m_actions[size_t(row - firstActionRow())] = action;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
    Q_EMIT rowHeightChanged(at);
    return true;
}

void ActionListModel::removeAction(const QString &id)
{
    // Entries sharing the id all go. The row is searched again after each removal because the rows
    // behind it have moved up. `id` must not refer to an entry of m_actions, since it is read
    // again after the erase.
    for (int row = rowOfAction(id); row >= 0; row = rowOfAction(id)) {
        beginRemoveRows(QModelIndex(), row, row);
        m_actions.erase(m_actions.begin() + (row - firstActionRow()));
        endRemoveRows();
    }
}

bool ActionListModel::isExpanded(ActionRowKind kind) const
{
    return kind == ActionRowKind::coolingRisks ? m_coolingExpanded
                                               : kind == ActionRowKind::dealCountdowns && m_countdownExpanded;
}

void ActionListModel::toggleExpanded(ActionRowKind kind)
{
    // The header and the actions have nothing to open, so they return before a signal is sent. The
    // flags sit apart from the card lists and survive a card going away.
    if (kind == ActionRowKind::coolingRisks)
        m_coolingExpanded = !m_coolingExpanded;
    else if (kind == ActionRowKind::dealCountdowns)
        m_countdownExpanded = !m_countdownExpanded;
    else
        return;
    const QModelIndex at = index(rowOfKind(kind));
    Q_EMIT dataChanged(at, at);
    Q_EMIT rowHeightChanged(at);
}

// ---- view ----

ActionListView::ActionListView(QWidget *parent) : QListView(parent) {}

void ActionListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // QListView lays every row out again on any change; this model says
    // rowHeightChanged when a height may change, and the delegate asks for a
    // layout then only if it did. A change alone repaints its rows.
    if (viewMode() == ListMode && qobject_cast<ActionListModel *>(model())) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // With another model or in icon mode nobody sends rowHeightChanged, so QListView's own
    // handling, with its layout, has to stay.
    QListView::dataChanged(topLeft, bottomRight, roles);
}

// ---- delegate ----

struct ActionListDelegate::CardLayout
{
    // The rectangles and points share the coordinates of the rectangle given to layoutCard(): the
    // viewport for painting and clicks, a row starting at y 0 for a height.
    QRect card;
    QRect badge;
    QStringList titleLines;
    // The top left corner of the first line, not its baseline; paint() adds the font's ascent. The
    // same holds for reasonAt.
    QPoint titleAt;
    QRect meta;
    QStringList reasonLines;
    QPoint reasonAt;
    std::vector<ActionHitArea> buttons;
    int height = 0;
};

// m_measures is indexed by model row, header and cards included, so the connections below must
// follow the changes that move rows.
ActionListDelegate::ActionListDelegate(ActionListModel *model, HitHandler onHit, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_onHit(std::move(onHit))
{
    connect(model, &ActionListModel::rowHeightChanged, this, &ActionListDelegate::onRowHeightChanged);
    // The metrics are dropped along with the widths, so the next measurement builds its fonts
    // anew.
    auto forget = [this] {
        m_measures.clear();
        m_measureFonts.reset();
    };
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(model, &QAbstractItemModel::rowsMoved, this, forget);
    // Inserting blanks keeps the measures of the other rows: first 3 and last 4 put two unmeasured
    // entries at index 3. If the vector is too short for that position it is emptied, and
    // rowHeight() sizes it again on the next call.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        if (size_t(first) <= m_measures.size())
            m_measures.insert(m_measures.begin() + first, size_t(last - first + 1), RowMeasure{});
        else
            m_measures.clear();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (size_t(last) < m_measures.size())
            m_measures.erase(m_measures.begin() + first, m_measures.begin() + last + 1);
        else
            m_measures.clear();
    });
}

void ActionListDelegate::onRowHeightChanged(const QModelIndex &index)
{
    const size_t row = size_t(index.row());
    if (m_lastWidth > 0 && row < m_measures.size() && m_measures[row].measured
        && m_model->kindAt(index.row()) == ActionRowKind::action) {
        const int before = rowHeight(index.row(), m_lastWidth);
        // Stored before the second rowHeight(), which reads it. A title that grows from 100 to 120
        // wide in a line of 164 stays one line, so the heights agree and the costly layout is
        // skipped.
        m_measures[row] = measureRow(index.row());
        if (rowHeight(index.row(), m_lastWidth) == before)
            return; // the row's dataChanged repaints it; no layout of every row
    } else if (row < m_measures.size()) {
        // Blanked rather than measured here; rowHeight() measures an action row when its height is
        // next asked for.
        m_measures[row] = {};
    }
    Q_EMIT sizeHintChanged(index);
}

// Runs down the card with y as a cursor: badge and title, meta line, reason, buttons. The height
// of `rect` is not used, as the height is a result. rowHeight() repeats these sums from cached
// widths, so a changed distance here must change there too.
ActionListDelegate::CardLayout ActionListDelegate::layoutCard(const ActionCard &card, const QRect &rect) const
{
    CardLayout l;
    l.card = QRect(rect.left(), rect.top(), rect.width(), 0);
    const int left = rect.left() + kCardPad;
    // The floor keeps a very narrow panel from handing a zero or negative width to the wrapping.
    const int inner = std::max(40, rect.width() - 2 * kCardPad);
    int y = rect.top() + kCardPad;
    int titleLeft = left;
    if (card.badge) {
        const int w = QFontMetrics(listFont(12, 600)).horizontalAdvance(card.badge->text) + 12;
        l.badge = QRect(left, y, w, 20);
        // The title starts 8 after the badge and its wrapped lines keep that indent, so a badge
        // narrows both lines.
        titleLeft += w + 8;
    }
    const QFont titleFont = listFont(14, 500);
    const QFontMetrics tm(titleFont);
    const int titleWidth = std::max(20, left + inner - titleLeft);
    l.titleLines = elideTextLines(wrapTextLines(card.title, titleFont, titleWidth), titleFont, titleWidth, 2);
    l.titleAt = QPoint(titleLeft, y);
    // At least 20, the badge's height. With a line of 17, one line counts as 20 and two as 34.
    y += std::max(20, int(l.titleLines.size()) * tm.height()) + 6;
    const QFontMetrics sm(listFont(12, 400));
    l.meta = QRect(left, y, inner, sm.height());
    y += sm.height();
    // Without a reason neither its gap nor its lines take room, and reasonLines stays empty so
    // paint() draws none.
    if (!card.reason.isEmpty()) {
        y += 4;
        const QFont f = listFont(12, 400);
        l.reasonLines = elideTextLines(wrapTextLines(card.reason, f, inner), f, inner, 2);
        l.reasonAt = QPoint(left, y);
        y += int(l.reasonLines.size()) * sm.height();
    }
    y += 10;
    int x = left;
    // The buttons close up to the left: with the confirm button they start at 0, 54 and 108,
    // without it at 0 and 54.
    if (card.withConfirm) {
        l.buttons.push_back({QStringLiteral("确认"), QRect(x, y, kButtonWidth, kButtonHeight)});
        x += kButtonWidth + 6;
    }
    l.buttons.push_back({QStringLiteral("完成"), QRect(x, y, kButtonWidth, kButtonHeight)});
    x += kButtonWidth + 6;
    l.buttons.push_back({QStringLiteral("跳过"), QRect(x, y, kButtonWidth, kButtonHeight)});
    // The link's text is the same on all cards, so its width is measured once; a negative value
    // means not yet.
    if (m_packLinkWidth < 0)
        m_packLinkWidth = linkWidth(QStringLiteral("作战包"));
    const int pack = m_packLinkWidth;
    // Set from the right edge, so the link keeps its place whether two or three buttons stand on
    // the left.
    l.buttons.push_back({QStringLiteral("作战包"), QRect(left + inner - pack, y, pack, kButtonHeight)});
    y += kButtonHeight + kCardPad;
    l.height = y - rect.top();
    l.card.setHeight(l.height);
    return l;
}

int ActionListDelegate::rowHeight(int row, int width) const
{
    switch (m_model->kindAt(row)) {
    case ActionRowKind::header: return kHeaderHeight + kItemGap;
    case ActionRowKind::coolingRisks:
    case ActionRowKind::dealCountdowns: {
        const auto kind = m_model->kindAt(row);
        const int rows = kind == ActionRowKind::coolingRisks ? int(m_model->coolingRisks().size())
                                                             : int(m_model->dealCountdowns().size());
        // Closed, a card takes 36 + 8 = 44. Open with three entries it takes 36 + 3 × 44 + 8 + 8 =
        // 184. paint() draws the entries at the same step of 44.
        return kWatchHeader + (m_model->isExpanded(kind) ? rows * kWatchRow + 8 : 0) + kItemGap;
    }
    case ActionRowKind::action: break;
    }
    const SalesAction *a = m_model->actionAt(row);
    if (!a)
        return 0;
    const int rows = m_model->rowCount();
    // One slot for each model row, so a row number is the index without conversion; the slots of
    // the header and cards stay unused. A size that differs from the row count means the cache is
    // stale as a whole.
    if (m_measures.size() != size_t(rows))
        m_measures.assign(size_t(rows), RowMeasure{});
    // A reference into the vector, which is fine because measureRow() does not resize m_measures.
    RowMeasure &m = m_measures[size_t(row)];
    if (!m.measured)
        m = measureRow(row);
    // Set when a width alone cannot tell the number of lines, as with a line break in the title.
    // The whole card is then laid out on each call.
    if (m.exact) {
        // The palette only colours the card; any one measures it.
        const QRect rect(kListSide, 0, width - 2 * kListSide, 0);
        return layoutCard(ActionCard::of(*a, AppPalette::dark()), rect).height + kItemGap;
    }
    // The same sums as layoutCard: a text of one line fits when its width
    // does, else wraps and is cut to two lines.
    const int inner = std::max(40, width - 2 * kListSide - 2 * kCardPad);
    // At 260 wide `inner` is 212. A badge of 40 leaves 164 for the title, so a title 150 wide
    // takes one line and one of 170 takes two.
    const int titleWidth = std::max(20, inner - (m.badge > 0 ? m.badge + 8 : 0));
    const int titleLines = m.title <= titleWidth ? 1 : 2;
    int y = kCardPad + std::max(20, titleLines * m.titleLine) + 6 + m.smallLine;
    // A negative width can only mean no reason here, since a reason that could not be measured has
    // already returned through the exact layout.
    if (m.reason >= 0)
        y += 4 + (m.reason <= inner ? 1 : 2) * m.smallLine;
    // With small lines of 15, a one-line title and a one-line reason: 12 + 20 + 6 + 15 is 53, the
    // reason makes it 72, and the rest 130.
    return y + 10 + kButtonHeight + kCardPad + kItemGap;
}

namespace {

// The width of `text` as one line, trailing spaces left out as the wrapping
// does; -1 when only a real layout tells (a line break, a tab, other
// trailing white space, or U+009C, where the metrics stop).
qreal actionLineWidth(const QString &text, const QFontMetricsF &metrics)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QLatin1Char('\t') || c == QChar(0x9c))
            return -1;
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    // Empty text, or nothing but spaces, has width 0, which rowHeight() counts as one line.
    if (end == 0)
        return 0;
    if (text.at(end - 1).isSpace())
        return -1;
    // Shaped with its spaces as the laid-out line is, without breaking it.
    return metrics.horizontalAdvance(text, int(end));
}

} // namespace

// Takes what a height needs and does not depend on the panel's width. While the panel is resized,
// rowHeight() therefore only compares numbers, except for rows marked exact.
ActionListDelegate::RowMeasure ActionListDelegate::measureRow(int row) const
{
    RowMeasure m;
    // Set before the null test, so a row without an action also counts as measured.
    m.measured = true;
    const SalesAction *a = m_model->actionAt(row);
    if (!a)
        return m;
    // Built on the first measurement and kept until the model is reset, which spares making three
    // fonts for each row.
    if (!m_measureFonts) {
        const QFont title = listFont(14, 500), small = listFont(12, 400), badge = listFont(12, 600);
        // Text widths are taken in fractions for the comparison with the line width. The badge
        // width and the line heights use the integer metrics because layoutCard() adds up those.
        m_measureFonts.emplace(MeasureFonts{QFontMetricsF(title), QFontMetricsF(small),
                                            QFontMetrics(badge), QFontMetrics(title).height(),
                                            QFontMetrics(small).height()});
    }
    const MeasureFonts &f = *m_measureFonts;
    // Only what layoutCard's height reads; the palette only colours the badge.
    if (const auto badge = ActionScoreBadge::of(a->score, AppPalette::dark()))
        m.badge = f.badge.horizontalAdvance(badge->text) + 12;
    m.titleLine = f.titleLine;
    m.smallLine = f.smallLine;
    m.title = actionLineWidth(a->title, f.titleMetrics);
    // An empty reason counts as none, just as layoutCard() skips it; otherwise the height would
    // include a line that is not drawn.
    const bool withReason = a->reason && !a->reason->isEmpty();
    if (withReason)
        m.reason = actionLineWidth(*a->reason, f.smallMetrics);
    // `withReason` is part of the test because a negative m.reason also stands for a missing
    // reason, which needs no exact layout.
    m.exact = m.title < 0 || (withReason && m.reason < 0);
    return m;
}

QSize ActionListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Before the first layout the option can have no width, so the widget's width stands in, and
    // 400 when there is no widget either.
    const int width = option.rect.width() > 0 ? option.rect.width()
                                              : (option.widget ? option.widget->width() : 400);
    // Kept for onRowHeightChanged(), whose signal brings a row but no width to compare heights at.
    m_lastWidth = width;
    return QSize(width, rowHeight(index.row(), width));
}

// The names serve three ends: paint() draws them as labels, the click handler receives them, and
// the tab compares them to choose a flow. A renamed area must be renamed in all of these places.
// The card toggle's name is the exception that is not drawn.
std::vector<ActionHitArea> ActionListDelegate::hitAreas(int row, const QRect &rect, const QWidget *widget) const
{
    std::vector<ActionHitArea> out;
    const QRect card = cardRectIn(rect);
    switch (m_model->kindAt(row)) {
    case ActionRowKind::header: {
        const int weights = linkWidth(QStringLiteral("权重设置"));
        // The + 1 makes the link end on the card's last pixel. With a card ending at 247 and a
        // link 66 wide it runs from 182 to 247, and the team link ends at 165, leaving 16 between
        // them.
        QRect r(card.right() - weights + 1, card.top(), weights, kHeaderHeight);
        out.push_back({QStringLiteral("权重设置"), r});
        if (m_model->showTeam()) {
            const int team = linkWidth(QStringLiteral("团队"));
            out.push_back({QStringLiteral("团队"), QRect(r.left() - 16 - team, card.top(), team, kHeaderHeight)});
        }
        return out;
    }
    case ActionRowKind::coolingRisks:
    case ActionRowKind::dealCountdowns:
        // Only the heading strip toggles; a click on the entries of an open card hits nothing.
        out.push_back({QStringLiteral("toggle"), QRect(card.left(), card.top(), card.width(), kWatchHeader)});
        return out;
    case ActionRowKind::action: break;
    }
    // The palette affects colours alone, so these rectangles match the painted ones whichever
    // widget is given.
    if (const SalesAction *a = m_model->actionAt(row))
        return layoutCard(ActionCard::of(*a, AppPalette::of(widget)), card).buttons;
    return out;
}

bool ActionListDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // Acts on release of the left button. Other events return false and stay with the view's usual
    // handling.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    for (const ActionHitArea &hit : hitAreas(index.row(), option.rect, option.widget)) {
        if (hit.rect.contains(at)) {
            // The handler may change the model, so `index` is not used after it and the loop is
            // left at once. `hit` belongs to the vector the loop holds, so its name stays valid
            // during the call.
            if (m_onHit)
                m_onHit(index.row(), hit.name);
            return true;
        }
    }
    return false;
}

void ActionListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppPalette &palette = AppPalette::of(option.widget);
    QPainter &p = *painter;
    // The view uses one painter for many rows, so each way out of this method has to restore it,
    // the early returns included.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const int row = index.row();
    const QRect card = cardRectIn(option.rect);
    const ActionRowKind kind = m_model->kindAt(row);
    if (kind == ActionRowKind::header) {
        p.setFont(listFont(14, 500));
        p.setPen(palette.textPrimary);
        p.drawText(QRect(card.left(), card.top(), card.width(), kHeaderHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("作战清单"));
        // Drawn from the hit areas, so the team link shows exactly when it can be clicked.
        for (const ActionHitArea &hit : hitAreas(row, option.rect, option.widget))
            paintLink(p, hit.rect, hit.name, hit.name == QStringLiteral("团队") ? Glyph::people : Glyph::gear,
                      palette.accent);
        p.restore();
        return;
    }
    if (kind == ActionRowKind::coolingRisks || kind == ActionRowKind::dealCountdowns) {
        const bool cooling = kind == ActionRowKind::coolingRisks;
        const QColor tone = cooling ? palette.warning : palette.accent;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, withAlpha(tone, 0.08));
        p.setPen(withAlpha(tone, 0.40));
        p.drawPath(shape);
        const QRect head(card.left() + 12, card.top(), card.width() - 24, kWatchHeader);
        paintGlyph(p, cooling ? Glyph::warning : Glyph::clock, QRectF(head.left(), head.center().y() - 8, 16, 16), tone);
        p.setFont(listFont(12, 600));
        p.setPen(palette.textPrimary);
        const QString text = cooling ? coolingRiskHeaderText(m_model->coolingRisks())
                                     : dealCountdownHeaderText(m_model->dealCountdowns());
        // 22 leaves room for the 16-wide icon and a gap of 6, and 20 keeps the text clear of the
        // arrow on the right.
        const QRect textRect(head.left() + 22, head.top(), head.width() - 22 - 20, head.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(text, Qt::ElideRight, textRect.width()));
        const bool open = m_model->isExpanded(kind);
        paintGlyph(p, open ? Glyph::arrowUp : Glyph::arrowDown, QRectF(head.right() - 15, head.center().y() - 8, 16, 16),
                   palette.textSecondary);
        if (open) {
            int y = card.top() + kWatchHeader;
            // Captures y by reference and moves it on by one row per call, so the third entry
            // starts 36 + 2 × 44 = 124 below the card's top. The order of the calls is the order
            // on screen.
            auto paintRow = [&](bool high, const QString &line, const QString &suggestion) {
                p.setPen(Qt::NoPen);
                p.setBrush(high ? palette.danger : palette.warning);
                p.drawEllipse(QPointF(head.left() + 4, y + 10), 3, 3);
                // Without this the dot's colour would stay set as the brush and fill shapes drawn
                // later with this painter.
                p.setBrush(Qt::NoBrush);
                const QRect lineRect(head.left() + 14, y + 2, head.width() - 14, 18);
                p.setFont(listFont(12, 600));
                p.setPen(palette.textPrimary);
                p.drawText(lineRect, Qt::AlignVCenter | Qt::AlignLeft,
                           QFontMetrics(p.font()).elidedText(line, Qt::ElideRight, lineRect.width()));
                p.setFont(listFont(12, 400));
                p.setPen(palette.textTertiary);
                // The first line covers y + 2 to y + 19 and this one y + 21 to y + 38, which fits
                // the row step of 44.
                const QRect sRect = lineRect.translated(0, 19);
                p.drawText(sRect, Qt::AlignVCenter | Qt::AlignLeft,
                           QFontMetrics(p.font()).elidedText(suggestion, Qt::ElideRight, sRect.width()));
                y += kWatchRow;
            };
            // A level other than exactly "high" gets the warning colour, an unknown one included.
            if (cooling)
                for (const CoolingRisk &r : m_model->coolingRisks())
                    paintRow(r.riskLevel == QLatin1String("high"), watchRowName(r.clientName, r.customerLevel),
                             r.suggestedAction);
            else
                for (const DealCountdown &r : m_model->dealCountdowns())
                    paintRow(r.urgencyLevel == QLatin1String("high"),
                             watchRowName(r.clientName, r.customerLevel) + QStringLiteral(" · ")
                                 + countdownDaysText(r.daysLeft),
                             r.suggestedAction);
        }
        p.restore();
        return;
    }
    const SalesAction *action = m_model->actionAt(row);
    if (!action) {
        p.restore();
        return;
    }
    const ActionCard c = ActionCard::of(*action, palette);
    // The same call with the same card rectangle as in hitAreas(), which keeps the painted buttons
    // and the clickable ones together.
    const CardLayout l = layoutCard(c, card);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, palette.surface);
    p.setPen(palette.border);
    p.drawPath(shape);
    if (c.badge) {
        QPainterPath chip;
        chip.addRoundedRect(QRectF(l.badge), 6, 6);
        p.fillPath(chip, withAlpha(c.badge->color, 0.12));
        p.setFont(listFont(12, 600));
        p.setPen(c.badge->color);
        p.drawText(l.badge, Qt::AlignCenter, c.badge->text);
    }
    const QFont titleFont = listFont(14, 500);
    const QFontMetrics tm(titleFont);
    p.setFont(titleFont);
    p.setPen(palette.textPrimary);
    int y = l.titleAt.y();
    for (const QString &line : l.titleLines) {
        // drawText() with a point places the baseline there, so the ascent is added to the line's
        // top.
        p.drawText(QPoint(l.titleAt.x(), y + tm.ascent()), line);
        y += tm.height();
    }
    const QFont small = listFont(12, 400);
    const QFontMetrics sm(small);
    p.setFont(small);
    p.setPen(palette.textSecondary);
    // The meta text is cut to a single line, so its length does not affect the height and
    // measureRow() can leave it out.
    p.drawText(l.meta, Qt::AlignVCenter | Qt::AlignLeft, sm.elidedText(c.meta, Qt::ElideRight, l.meta.width()));
    p.setPen(palette.textTertiary);
    y = l.reasonAt.y();
    for (const QString &line : l.reasonLines) {
        p.drawText(QPoint(l.reasonAt.x(), y + sm.ascent()), line);
        y += sm.height();
    }
    // The battle pack entry is drawn as a link and the rest as buttons. Skip alone gets the
    // outlined style; confirm and complete are both filled.
    for (const ActionHitArea &b : l.buttons) {
        if (b.name == QStringLiteral("作战包"))
            paintLink(p, b.rect, b.name, Glyph::chevronRight, palette.accent);
        else
            paintButton(p, b.rect, b.name, b.name != QStringLiteral("跳过"), palette);
    }
    p.restore();
}

} // namespace corvana

#include "moc_action_list_view.cpp"
