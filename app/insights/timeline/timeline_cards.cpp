/*
 * Builds the work log's widgets from the inside out: a group card holds a badge column, a row of
 * summary chips with the report bar, and one company card per merged company, which in turn holds
 * one tile per entry that has a summary. The constructors lay everything out once from the group
 * they are given; the paint handlers then draw backgrounds behind the child labels, finding them
 * by object name. Clicks leave through the callbacks in TimelineCardActions. The accessors at the
 * end of each class read shown texts and geometry back from the child widgets, so object names and
 * parents matter as much as the layouts.
 */
#include "app/insights/timeline/timeline_cards.h"

#include "app/crm/deals/stages/sales_stage.h"
#include "app/data/local_db/local_query.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/insights/reports/war_report_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace corvana {

namespace {

// Hands the label a function of the palette instead of a finished style, so the colour is looked
// up in whichever palette the label passes in.
StyledLabel *cardText(const QString &text, int size, int weight, QColor AppPalette::*role, QWidget *parent)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                           parent);
}

// One palette role gives both the text colour and its 12 % tint behind. The colours are read from
// the parent's palette here, once, when the chip is built.
InfoChip *toneChip(const QString &label, QColor AppPalette::*role, QWidget *parent, Glyph glyph)
{
    const AppPalette &palette = AppPalette::of(parent);
    return new InfoChip(glyphIcon(glyph), label, withAlpha(palette.*role, 0.12), palette.*role, parent);
}

InfoChip *plainChip(const QString &label, QWidget *parent)
{
    const AppPalette &palette = AppPalette::of(parent);
    return new InfoChip({}, label, withAlpha(palette.textSecondary, 0.08), palette.textSecondary, parent);
}

// summaryTexts leaves these marks out by comparing with the same arrow text, so both must change
// together.
QLabel *arrowMark(QWidget *parent)
{
    return cardText(QStringLiteral("→"), 12, 400, &AppPalette::textTertiary, parent);
}

} // namespace

// Tab (9), line feed (10) and carriage return (13) are kept; the other codes below 32 and 127 are
// dropped, so "a", code 7, "b", line feed, "c" keeps its line break and loses only code 7.
QString stripControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u <= 8) || u == 11 || u == 12 || (u >= 14 && u <= 31) || u == 127)
            continue;
        out.append(c);
    }
    return out;
}

// Only the exact letters A to D get the suffix; another text, such as "VIP" or "a", is shown as it
// stands.
QString customerLevelLabel(const QString &level)
{
    static const QStringList known{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    return known.contains(level) ? level + QStringLiteral("级客户") : level;
}

// One concern word in one entry marks the whole card. Entries without a summary are searched as
// well, although they get no tile, so a card can be marked for a text it does not show. Needs and
// amounts are not searched.
bool isRiskCard(const TimelineDayGroup &card)
{
    for (const TimelineEntry &e : card.entries) {
        const QString joined =
            e.summary.value_or(QString()) + e.nextAction.value_or(QString()) + e.notes.value_or(QString());
        for (const QString &word : concernWords()) {
            if (joined.contains(word))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- entry tile

TimelineEntryTile::TimelineEntryTile(const TimelineEntry &entry, const QString &companyName,
                                     const TimelineCardActions &actions, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    // Every source other than "manual" is labelled AI.
    const bool manual = entry.source == QStringLiteral("manual");
    first->addWidget(toneChip(manual ? QStringLiteral("手动") : QStringLiteral("AI"),
                              manual ? &AppPalette::textSecondary : &AppPalette::accent, this,
                              manual ? Glyph::edit : Glyph::robot));
    if (entry.screenshotCount > 0) {
        const QString label = QString::number(entry.screenshotCount) + QStringLiteral("张");
        // The chip opens screenshots only when the flag is set and a callback exists; otherwise it
        // is a grey chip whose tooltip gives the reason.
        if (actions.screenshotsOpen && actions.openScreenshots) {
            // The callback and the name are captured by value because the constructor's references
            // need not live until the click.
            auto *button = new Clickable([open = actions.openScreenshots, companyName] { open(companyName); }, this);
            auto *inner = new QHBoxLayout(button);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(toneChip(label, &AppPalette::info, button, Glyph::photo));
            button->setAccessibleName(label);
            button->setCursor(Qt::PointingHandCursor);
            m_shots = button;
        } else {
            auto *chip = toneChip(label, &AppPalette::textTertiary, this, Glyph::photo);
            chip->setToolTip(QStringLiteral("本地模式下需开启截图本地化后才能查看原图"));
            m_shots = chip;
        }
        m_shots->setObjectName(QStringLiteral("screenshotChip"));
        first->addWidget(m_shots);
    }
    first->addStretch(1);
    column->addLayout(first);
    auto *summary = cardText(stripControlCharacters(entry.summary.value_or(QString())), 13, 400,
                             &AppPalette::textPrimary, this);
    summary->setWordWrap(true);
    summary->setLineHeight(1.55);
    column->addWidget(summary);
    // Needs are joined into one chip, so an entry has at most three chips, in the order needs,
    // amount, next action. Texts left empty after cleaning are skipped, and without any the
    // container is not created, which would otherwise add a spacing gap.
    QStringList infos;
    const QString needs = stripControlCharacters(entry.needs.join(QStringLiteral("、")));
    for (const QString &text : {needs, stripControlCharacters(entry.amount.value_or(QString())),
                                stripControlCharacters(entry.nextAction.value_or(QString()))}) {
        if (!text.isEmpty())
            infos.append(text);
    }
    if (!infos.isEmpty()) {
        auto *chips = new QWidget(this);
        auto *flow = new ChipFlowLayout(chips, 6);
        for (const QString &text : infos)
            flow->addWidget(plainChip(text, chips));
        column->addWidget(chips);
    }
}

// ---------------------------------------------------------------- company card

TimelineCompanyCard::TimelineCompanyCard(const TimelineDayGroup &card, const TimelineCardActions &actions,
                                         QWidget *parent)
    : QWidget(parent)
    , m_card(card)
    , m_open(actions.openCompany)
    , m_companyId(card.companyId)
    , m_risk(isRiskCard(card))
{
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    // A risk card gets 4 more pixels on the left, the width of the red bar that paintEvent draws
    // there.
    column->setContentsMargins(m_risk ? 16 : 12, 12, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    const QString name = stripControlCharacters(card.companyName);
    // An empty name still gets a mark, so the tinted square is not left blank. The object name set
    // below is how paintEvent finds where to draw that square.
    auto *initial = cardText(name.isEmpty() ? QStringLiteral("?") : name.left(1), 16, 700, &AppPalette::accent, this);
    initial->setFixedSize(40, 40);
    initial->setAlignment(Qt::AlignCenter);
    initial->setObjectName(QStringLiteral("companyInitial"));
    header->addWidget(initial);
    auto *title = cardText(name, 15, 600, &AppPalette::textPrimary, this);
    title->setMaxLines(1);
    // The title takes the header's spare width but keeps at least 60 pixels when many tags compete
    // for it.
    title->setMinimumWidth(60);
    header->addWidget(title, 1);
    const AppPalette &palette = AppPalette::of(this);
    // Tags must be direct children of the card, since tagTexts searches only one level down.
    auto tag = [&](const QString &text, const QColor &tone, QIcon icon = {}) {
        header->addWidget(new SmallTag(text, withAlpha(tone, 0.12), tone, std::move(icon), this));
    };
    // A single follow-up is not tagged; the count appears from two on.
    if (card.followupCount > 1)
        tag(QString::number(card.followupCount) + QStringLiteral("条"), palette.textSecondary);
    if (!card.mergedContactNames.isEmpty()) {
        QStringList names;
        // At most two contacts are named; further ones are left out without a sign.
        for (const QString &n : card.mergedContactNames.mid(0, 2))
            names.append(stripControlCharacters(n));
        tag(names.join(QStringLiteral("、")), palette.info, glyphIcon(Glyph::person));
    }
    if (card.customerLevel && !card.customerLevel->isEmpty())
        tag(customerLevelLabel(*card.customerLevel), palette.warning);
    if (card.salesStage && !card.salesStage->isEmpty()) {
        // The stage brings its own background and foreground, so it bypasses the `tag` helper,
        // which derives the background from one tone.
        const StageBadgeStyle style = stageBadgeStyle(*card.salesStage, palette);
        header->addWidget(new SmallTag(salesStageLabel(*card.salesStage), style.background, style.foreground, {}, this));
    }
    column->addLayout(header);
    bool anyShown = false;
    // The entries are filtered first so that the loop below knows the last tile and puts no
    // divider after it: two shown entries give divider, tile, divider, tile. The pointers refer to
    // the caller's card and are used only inside this constructor.
    std::vector<const TimelineEntry *> shown;
    for (const TimelineEntry &e : card.entries) {
        if (e.summary && !e.summary->isEmpty())
            shown.push_back(&e);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!anyShown) {
            column->addWidget(new DividerLine(Qt::Horizontal, this));
            anyShown = true;
        }
        // The tile gets the cleaned name, so that is also what openScreenshots receives.
        column->addWidget(new TimelineEntryTile(*shown[i], name, actions, this));
        if (i + 1 < shown.size())
            column->addWidget(new DividerLine(Qt::Horizontal, this));
    }
    setAccessibleName(name);
}

QStringList TimelineCompanyCard::tagTexts() const
{
    QStringList out;
    for (auto *t : findChildren<SmallTag *>(Qt::FindDirectChildrenOnly))
        out.append(t->label());
    return out;
}

void TimelineCompanyCard::tap()
{
    if (m_open)
        m_open(m_card);
}

void TimelineCompanyCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still be inside the card, so pressing and then dragging off it cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void TimelineCompanyCard::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on pixel centres; on the widget's edge half
    // of it would be cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_risk ? withAlpha(palette.danger, 0.45) : palette.border, 1));
    p.setBrush(palette.surfaceRaised);
    p.drawRoundedRect(r, 10, 10);
    // Drawn after the background, which would otherwise cover it. Child labels are painted after
    // this handler, so the initial's letter lands on top of its square.
    if (m_risk) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.danger);
        p.drawRoundedRect(QRectF(0, 0, 4, height()), 2, 2);
    }
    // The initial's square.
    if (auto *initial = findChild<QLabel *>(QStringLiteral("companyInitial"))) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accentTint);
        p.drawRoundedRect(QRectF(initial->geometry()), 8, 8);
    }
}

// ---------------------------------------------------------------- group card

TimelineGroupCard::TimelineGroupCard(TimelineState &state, const TimelinePeriodGroup &group,
                                     const TimelineCardActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_key(group.key)
    , m_label(group.label)
    , m_onlyLeads(group.followupCount == 0 && group.cards.empty())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(12);
    m_badgeColumn = new QWidget(this);
    auto *left = new QVBoxLayout(m_badgeColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    // A week label has a line break and gets the 10 size; day and month labels without one get 12.
    const bool twoLines = group.label.contains(QLatin1Char('\n'));
    auto *badge = cardText(group.label, twoLines ? 10 : 12, 700, &AppPalette::onAccent, m_badgeColumn);
    badge->setObjectName(QStringLiteral("groupBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setContentsMargins(6, 6, 6, 6);
    left->addWidget(badge);
    // 80 wide, unless the label needs more: a week across the new year carries
    // a year on its second line, which 80 would clip.
    const QMargins padding = badge->contentsMargins();
    // Font and margins must be set before this point, as both enter the width. A measured 95.2
    // becomes 96 + 6 + 6 = 108 and widens the column; a measured 50 gives 62 and stays at 80.
    const UnbrokenWidths measured = unbrokenLineWidths(group.label, badge->font());
    const int labelWidth = qCeil(std::max(measured.natural, qreal(measured.advance))) + padding.left() + padding.right();
    m_badgeColumn->setFixedWidth(std::max(80, labelWidth));
    // With no follow-ups and no cards, zero companies and zero entries would say nothing, so the
    // new leads are counted instead.
    if (m_onlyLeads) {
        left->addWidget(cardText(QString::number(group.newLeadsCount) + QStringLiteral("条新线索"), 11, 500,
                                 &AppPalette::textSecondary, m_badgeColumn),
                        0, Qt::AlignHCenter);
    } else {
        left->addWidget(cardText(QString::number(group.companyCount) + QStringLiteral("家"), 11, 500,
                                 &AppPalette::textSecondary, m_badgeColumn),
                        0, Qt::AlignHCenter);
        left->addWidget(cardText(QString::number(group.followupCount) + QStringLiteral("条"), 11, 500,
                                 &AppPalette::textSecondary, m_badgeColumn),
                        0, Qt::AlignHCenter);
    }
    left->addStretch(1);
    row->addWidget(m_badgeColumn);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    auto *summary = new QHBoxLayout;
    auto *chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("summaryChips"));
    auto *flow = new ChipFlowLayout(chips, 6);
    // The chips read as a funnel. The leads chip adds an arrow only if the follow-up chip comes
    // next, and each later chip brings its own arrow in front, so a zero count drops out together
    // with its arrow. With 2 leads, 3 companies, 1 with needs, no amounts and 2 next actions, the
    // row is leads → 3 → 1 → 2.
    if (group.newLeadsCount > 0) {
        flow->addWidget(toneChip(QStringLiteral("🎯 ") + QString::number(group.newLeadsCount) + QStringLiteral(" 条新线索"),
                                 &AppPalette::success, chips, Glyph::personAdd));
        if (m_onlyLeads) {
            auto *only = cardText(QStringLiteral("仅新线索"), 12, 500, &AppPalette::textTertiary, chips);
            only->setToolTip(QStringLiteral("该时段只新建了客户，还没有已汇总的跟进"));
            flow->addWidget(only);
        } else {
            flow->addWidget(arrowMark(chips));
        }
    }
    if (!m_onlyLeads)
        flow->addWidget(plainChip(QStringLiteral("跟进 ") + QString::number(group.companyCount) + QStringLiteral(" 家"), chips));
    if (group.needsCount > 0) {
        flow->addWidget(arrowMark(chips));
        flow->addWidget(toneChip(QString::number(group.needsCount) + QStringLiteral(" 家有需求"), &AppPalette::info,
                                 chips, Glyph::lightbulb));
    }
    if (group.amountCount > 0) {
        flow->addWidget(arrowMark(chips));
        flow->addWidget(toneChip(QString::number(group.amountCount) + QStringLiteral(" 家报价"), &AppPalette::warning,
                                 chips, Glyph::payment));
    }
    if (group.nextActionCount > 0) {
        flow->addWidget(arrowMark(chips));
        flow->addWidget(toneChip(QStringLiteral("📝 ") + QString::number(group.nextActionCount) + QStringLiteral(" 项待办"),
                                 &AppPalette::accent, chips, Glyph::checklist));
    }
    summary->addWidget(chips, 1);
    summary->addWidget(new WarReportBar(state, group, this), 0, Qt::AlignTop);
    right->addLayout(summary);
    for (const TimelineDayGroup &card : group.cards)
        right->addWidget(new TimelineCompanyCard(card, actions, this));
    // Takes up spare height, so the company cards are not pulled taller when the badge column is
    // the higher side.
    right->addStretch(1);
    row->addLayout(right, 1);
}

int TimelineGroupCard::badgePixelSize() const
{
    auto *badge = findChild<QLabel *>(QStringLiteral("groupBadge"));
    return badge ? badge->font().pixelSize() : 0;
}

// The badge sits inside m_badgeColumn, so its own geometry would be relative to that column; mapTo
// gives card coordinates. Without a badge the rectangle is invalid, and paintEvent then draws
// nothing.
QRect TimelineGroupCard::badgeRect() const
{
    auto *badge = findChild<QLabel *>(QStringLiteral("groupBadge"));
    return badge ? QRect(badge->mapTo(this, QPoint(0, 0)), badge->size()) : QRect();
}

// Chips come first and plain labels after them, which need not be the order on screen.
QStringList TimelineGroupCard::summaryTexts() const
{
    QStringList out;
    if (auto *chips = findChild<QWidget *>(QStringLiteral("summaryChips"))) {
        for (auto *chip : chips->findChildren<InfoChip *>(Qt::FindDirectChildrenOnly))
            out.append(chip->label());
        for (auto *label : chips->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (label->text() != QStringLiteral("→"))
                out.append(label->text());
        }
    }
    return out;
}

// The cards are direct children even though a nested layout places them, because the constructor
// gives them this widget as parent.
QList<TimelineCompanyCard *> TimelineGroupCard::companyCards() const
{
    return findChildren<TimelineCompanyCard *>(Qt::FindDirectChildrenOnly);
}

// Chips and summaries wrap, so the height depends on the width and is asked of the layout.
int TimelineGroupCard::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

void TimelineGroupCard::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect badge = badgeRect();
    if (badge.isValid()) {
        // The gradient lies behind the badge label, whose own text is drawn on top in the onAccent
        // colour.
        QLinearGradient fill(badge.topLeft(), badge.bottomRight());
        fill.setColorAt(0, palette.accent);
        fill.setColorAt(1, palette.accentStrong);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(badge), 8, 8);
        if (!m_onlyLeads) {
            // The line down the card, under the counts.
            const int x = m_badgeColumn->geometry().center().x();
            // The column may be stretched to the card's full height, so the layout's size hint is
            // used to find where the counts end. With the column at 0, a hint of 70 and a card 200
            // high, the line runs from 70 to 192, stopping at the row's bottom margin of 8.
            const int top = m_badgeColumn->geometry().top() + m_badgeColumn->layout()->sizeHint().height();
            p.setPen(QPen(palette.border, 2));
            p.drawLine(x, top, x, height() - 8);
        }
    }
}

} // namespace corvana

#include "moc_timeline_cards.cpp"
