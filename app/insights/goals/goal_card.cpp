/*
 * Paints one goal as a clickable card and runs its action menu. layoutFor() is the single source
 * of geometry: the height functions, the menu button's placement and paintEvent() call it with a
 * width, so a change there moves all of them together. The menu button is a child widget, while
 * the texts, the badge and the bar are drawn by hand. A menu pick comes back as a string key,
 * which pick() maps to one of the handlers given at construction.
 */
#include "app/insights/goals/goal_card.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvana {

namespace {

constexpr int kGoalCardPad = 16;
constexpr int kGoalMenuSize = 28;

QFont goalTitleFont(bool struck)
{
    QFont f = textStyle(15, QFont::DemiBold, QColor()).font;
    f.setStrikeOut(struck);
    return f;
}

QFont goalFont(int size, int weight = QFont::Normal)
{
    return textStyle(size, weight, QColor()).font;
}

QColor goalBadgeColor(const QString &priority, const AppPalette &p)
{
    if (priority == u"P1")
        return p.danger;
    if (priority == u"P2")
        return p.warning;
    // P3 and any unknown priority share this colour, as they share the "低" badge text.
    return p.textSecondary;
}

// Takes the unclamped progress: 0.49 gives info, 0.5 gives accent, 1.0 and above give success.
QColor goalBarColor(double progress, const AppPalette &p)
{
    if (progress >= 1.0)
        return p.success;
    if (progress >= 0.5)
        return p.accent;
    return p.info;
}

} // namespace

GoalCard::GoalCard(Goal goal, GoalCardHandlers handlers, QWidget *parent)
    : Clickable({}, parent)
    , m_goal(std::move(goal))
    , m_handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("goalCard"));
    setAccessibleName(m_goal.title);
    // An archived goal is read-only by tap; its menu still edits and deletes.
    if (m_goal.status != u"archived" && m_handlers.onTap)
        setAction(m_handlers.onTap);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_menuButton = new IconButton(Glyph::moreHorizontal, 18, &AppPalette::textSecondary, this);
    m_menuButton->setObjectName(QStringLiteral("goalMenuButton"));
    m_menuButton->setToolTip(QStringLiteral("操作"));
    m_menuButton->setAccessibleName(QStringLiteral("操作"));
    m_menuButton->setHitSize(QSize(kGoalMenuSize, kGoalMenuSize));
    // The callback holds a guarded pointer, which turns null when the card is destroyed, so a late
    // call does nothing.
    QPointer<GoalCard> self(this);
    m_menuButton->setOnTap([self] {
        if (self)
            self->openMenu();
    });
}

bool GoalCard::isOverdue() const
{
    // Reads the clock on each call, so a card left open past midnight can change its colours at
    // its next repaint.
    return isGoalOverdue(m_goal);
}

QString GoalCard::metaLine() const
{
    return goalMetaLine(m_goal);
}

QColor GoalCard::titleColor() const
{
    const AppPalette &p = AppPalette::of(this);
    if (m_goal.status == u"completed")
        return p.textTertiary;
    if (isOverdue())
        return p.danger;
    return p.textPrimary;
}

QColor GoalCard::borderColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return isOverdue() ? withAlpha(p.danger, 0.4) : p.border;
}

qreal GoalCard::borderWidth() const
{
    return isOverdue() ? 2 : 1;
}

QString GoalCard::badgeText() const
{
    if (m_goal.priority == u"P1")
        return QStringLiteral("高");
    if (m_goal.priority == u"P2")
        return QStringLiteral("中");
    return QStringLiteral("低");
}

QList<MenuEntry> GoalCard::menuEntries() const
{
    // The value strings must match the keys tested in pick(). Edit and delete are listed whatever
    // the handlers and the status are, while archive needs both a handler and an active goal.
    QList<MenuEntry> entries;
    MenuEntry edit;
    edit.value = QStringLiteral("edit");
    edit.label = QStringLiteral("编辑");
    edit.icon = glyphIcon(Glyph::edit);
    entries.append(edit);
    if (m_handlers.onArchive && m_goal.status == u"active") {
        MenuEntry archive;
        archive.value = QStringLiteral("archive");
        archive.label = QStringLiteral("归档");
        archive.icon = glyphIcon(Glyph::inventory);
        entries.append(archive);
    }
    MenuEntry remove;
    remove.value = QStringLiteral("delete");
    remove.label = QStringLiteral("删除");
    remove.icon = glyphIcon(Glyph::trash);
    remove.iconRole = &AppPalette::danger;
    entries.append(remove);
    return entries;
}

AnchoredMenu *GoalCard::openMenu()
{
    // A second call while the menu is open returns the same menu; one that is closing is replaced.
    // m_menu is a QPointer, so it reads as null after the menu is deleted.
    if (m_menu && !m_menu->isClosing())
        return m_menu;
    QPointer<GoalCard> self(this);
    m_menu = showAnchoredMenu(m_menuButton, menuEntries(), [self](const QVariant &value) {
        if (self)
            self->pick(value);
    });
    return m_menu;
}

void GoalCard::pick(const QVariant &value)
{
    const QString key = value.toString();
    // The handler may rebuild the list, and this card with it: copy it first.
    std::function<void()> run;
    if (key == u"edit")
        run = m_handlers.onEdit;
    else if (key == u"archive")
        run = m_handlers.onArchive;
    else if (key == u"delete")
        run = m_handlers.onDelete;
    // An unknown key or an unset handler leaves run empty, and calling an empty std::function
    // throws.
    if (run)
        run();
}

GoalCard::Layout GoalCard::layoutFor(int width) const
{
    Layout l;
    // At width 400 the inner width is 400 - 32 = 368. The floor of 40 leaves the meta text 40 - 28
    // - 8 = 4 even in a very narrow widget.
    const qreal inner = std::max(40, width - 2 * kGoalCardPad);
    qreal y = kGoalCardPad;

    const QFontMetricsF badgeMetrics(goalFont(11, QFont::DemiBold));
    const QSizeF badge(badgeMetrics.horizontalAdvance(badgeText()) + 12, badgeMetrics.height() + 4);
    const qreal titleWidth = std::max<qreal>(20, inner - badge.width() - 8);
    const QFontMetricsF titleMetrics(goalTitleFont(false));
    // The height of 10000 is just room to wrap in; the height that comes back is used, raised to
    // one line below for an empty title.
    const QRectF titleBox = titleMetrics.boundingRect(QRectF(0, 0, titleWidth, 10000), Qt::TextWordWrap, m_goal.title);
    const qreal titleHeight = std::max(titleMetrics.height(), titleBox.height());
    l.title = QRectF(kGoalCardPad, y, titleWidth, titleHeight);
    // Centred on the first line of the title, so the badge stays at the top when a long title
    // wraps.
    l.badge = QRectF(kGoalCardPad + inner - badge.width(), y + (titleMetrics.height() - badge.height()) / 2,
                     badge.width(), badge.height());
    y += titleHeight + 8;

    const QString description = m_goal.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        const QFont font = goalFont(13);
        // Wrapped to the inner width, then cut to at most two lines. paintEvent() draws these very
        // lines, so it has to use the same goalFont(13).
        l.descriptionLines = elideTextLines(wrapTextLines(description, font, int(inner)), font, int(inner), 2);
        const qreal h = QFontMetricsF(font).lineSpacing() * l.descriptionLines.size();
        l.description = QRectF(kGoalCardPad, y, inner, h);
        y += h + 8;
    }

    const qreal small = QFontMetricsF(goalFont(11)).height();
    l.progressText = QRectF(kGoalCardPad, y, inner, small);
    y += small + 6;
    l.track = QRectF(kGoalCardPad, y, inner, 6);
    y += 6 + 10;

    l.meta = QRectF(kGoalCardPad, y, inner - kGoalMenuSize - 8, kGoalMenuSize);
    l.menu = QRectF(kGoalCardPad + inner - kGoalMenuSize, y, kGoalMenuSize, kGoalMenuSize);
    y += kGoalMenuSize + kGoalCardPad - 4;
    // Example without a description, the title 20 high and the small text 14: title at 16,
    // progress text at 44, track at 64, menu row at 80, total 120. Rounding up keeps a fractional
    // height from clipping the bottom.
    l.height = int(std::ceil(y));
    return l;
}

int GoalCard::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize GoalCard::sizeHint() const
{
    // Falls back to 480 when the widget has no width, because the height depends on how the title
    // wraps.
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

QRectF GoalCard::progressTrackRect() const
{
    return layoutFor(width()).track;
}

void GoalCard::resizeEvent(QResizeEvent *event)
{
    Clickable::resizeEvent(event);
    // The button's y follows the wrapped title and description, so it has to be placed anew when
    // the width changes.
    m_menuButton->setGeometry(layoutFor(width()).menu.toRect());
}

void GoalCard::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    const Layout l = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal bw = borderWidth();
    // A pen straddles its path, so the frame is inset by half the pen width: 1 for an overdue
    // card's border of 2. Without this the outer half would be clipped at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    painter.setPen(QPen(borderColor(), bw));
    painter.setBrush(isHovered() && hasAction() ? p.surfaceHover : p.surface);
    painter.drawRoundedRect(frame, 12, 12);

    painter.setFont(goalTitleFont(m_goal.status == u"completed"));
    painter.setPen(titleColor());
    painter.drawText(l.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_goal.title);

    const QColor badge = goalBadgeColor(m_goal.priority, p);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(badge, 0.12));
    painter.drawRoundedRect(l.badge, 4, 4);
    painter.setFont(goalFont(11, QFont::DemiBold));
    painter.setPen(badge);
    painter.drawText(l.badge, Qt::AlignCenter, badgeText());

    if (!l.descriptionLines.isEmpty()) {
        painter.setFont(goalFont(13));
        painter.setPen(p.textSecondary);
        const qreal line = QFontMetricsF(painter.font()).lineSpacing();
        for (int i = 0; i < l.descriptionLines.size(); ++i)
            painter.drawText(QRectF(l.description.left(), l.description.top() + i * line, l.description.width(), line),
                             Qt::AlignLeft | Qt::AlignVCenter, l.descriptionLines.at(i));
    }

    painter.setFont(goalFont(11));
    painter.setPen(p.textSecondary);
    // The label isn't clamped but the bar is: progress 1.2 reads 120% above a full bar, and 0.456
    // reads 46%.
    const QString percent = QStringLiteral("进度：") + QString::number(std::lround(m_goal.progress * 100)) + u'%';
    painter.drawText(l.progressText, Qt::AlignLeft | Qt::AlignVCenter, percent);
    const QString plans = QString::number(m_goal.completedPlans) + u'/' + QString::number(m_goal.totalPlans)
        + QStringLiteral(" 计划");
    painter.drawText(l.progressText, Qt::AlignRight | Qt::AlignVCenter, plans);

    painter.setPen(Qt::NoPen);
    painter.setBrush(p.border);
    painter.drawRoundedRect(l.track, 3, 3);
    const double fraction = std::clamp(m_goal.progress, 0.0, 1.0);
    if (fraction > 0) {
        painter.setBrush(goalBarColor(m_goal.progress, p));
        painter.drawRoundedRect(QRectF(l.track.left(), l.track.top(), l.track.width() * fraction, l.track.height()), 3,
                                3);
    }

    const QString meta = metaLine();
    if (!meta.isEmpty()) {
        painter.setFont(goalFont(12));
        painter.setPen(p.textSecondary);
        painter.drawText(l.meta, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(meta, Qt::ElideRight, l.meta.width()));
    }

    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addRoundedRect(frame, 12, 12);
        paintFocusRing(painter, shape, this);
    }
}

} // namespace corvana

#include "moc_goal_card.cpp"
