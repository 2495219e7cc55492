/*
 * Paints deal stages in several forms: a bar of progress steps or a pill for a closed deal, a
 * small badge, a chip from an older to a newer stage, and a banner that holds such a chip. The
 * widgets keep stage keys, or the change type for the banner, and look up labels and colours when
 * they measure or paint. Each size is summed from the same paddings and fonts that the painting
 * code uses, so the two have to change together. The helpers at the top supply the fonts, text
 * heights and rounded shapes.
 */
#include "app/crm/deals/widgets/stage_marks.h"

#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {

constexpr int kStepGap = 8;
constexpr int kBarHeight = 4;
constexpr int kLabelGap = 4;

// textStyle() asks for a colour, but only its font is kept, so the black has no effect; the
// painting code sets its own pen.
QFont fontOf(int size, int weight)
{
    return textStyle(size, weight, Qt::black).font;
}

// Han glyphs come from a fallback font that stands taller than the base font's metrics.
int textHeight(const QFont &font)
{
    // With a metrics height of 12 and a measured box 13 high the result is max(12, 13 + 2) = 15.
    const QFontMetrics metrics(font);
    return std::max(metrics.height(), metrics.boundingRect(QStringLiteral("阶段")).height() + 2);
}

// The first stages of the shared order, cut to stepCount and built once on first use. Step numbers
// in the bar are indexes into this list.
const QStringList &openSteps()
{
    static const QStringList steps = salesStageOrder().mid(0, ProjectStageBar::stepCount);
    return steps;
}

// The inset of half the pen width keeps the whole stroke inside `rect`. With a width of 0.5 the
// path moves in by 0.25 and the stroke's outer edge meets the edge of `rect`, so the widget does
// not clip it.
void paintPill(QPainter &p, const QRectF &rect, qreal radius, const QBrush &fill, const QColor &border, qreal width)
{
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, width));
    p.drawPath(shape);
}

// Pill of the stage bar: 12 × 6 inside, a 16 icon, 6 of gap and the text.
struct StagePill
{
    Glyph icon;
    QString text;
};

// Decides between pill and steps for the whole bar: its size, name, policy and painting all ask
// here. A key other than these two, even an unknown one, gets no pill and is drawn as steps.
std::optional<StagePill> pillOf(const QString &stage)
{
    if (stage == u"won")
        return StagePill{Glyph::checkCircleFilled, salesStageLabel(stage)};
    if (stage == u"lost")
        return StagePill{Glyph::cancel, salesStageLabel(stage)};
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- ProjectStageBar

ProjectStageBar::ProjectStageBar(QString stage, QWidget *parent)
    : QWidget(parent)
    , m_stage(std::move(stage))
{
    // Name and size policy are read from the stage once, here. A pill stays as wide as its text,
    // while the steps stretch with the layout.
    setAccessibleName(isPill() ? pillText() : QStringLiteral("当前商机阶段"));
    setSizePolicy(isPill() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool ProjectStageBar::isPill() const
{
    return pillOf(m_stage).has_value();
}

QString ProjectStageBar::pillText() const
{
    const auto pill = pillOf(m_stage);
    return pill ? pill->text : QString();
}

QColor ProjectStageBar::pillColor(const AppPalette &palette) const
{
    // The steps have no single colour, so they give an invalid QColor.
    return isPill() ? stepColor(m_stage, palette) : QColor();
}

std::optional<int> ProjectStageBar::currentStep() const
{
    // A key outside the open steps gives none; then no bar counts as reached and no label is bold,
    // so the whole bar looks muted.
    const int index = int(openSteps().indexOf(m_stage));
    return index < 0 ? std::nullopt : std::optional<int>(index);
}

QString ProjectStageBar::stepLabel(int step) const
{
    // value() gives an empty key for a step out of range, where at() would assert.
    return salesStageLabel(openSteps().value(step));
}

bool ProjectStageBar::isReached(int step) const
{
    // The current stage's own bar counts as reached.
    const auto current = currentStep();
    // With the current step at 1, steps 0 and 1 are reached and 2 is not.
    return current && step <= *current;
}

QColor ProjectStageBar::barColor(int step, const AppPalette &palette) const
{
    // A reached bar takes the colour of its own stage, not of the current one, so it keeps that
    // colour as the deal moves on.
    return isReached(step) ? stepColor(openSteps().value(step), palette) : withAlpha(palette.border, 0.3);
}

QColor ProjectStageBar::labelColor(int step, const AppPalette &palette) const
{
    // Only the current step has a coloured label; a step already passed shows a coloured bar over
    // a muted label.
    return isLabelBold(step) ? stepColor(openSteps().value(step), palette) : palette.textTertiary;
}

bool ProjectStageBar::isLabelBold(int step) const
{
    // An empty optional never equals an int, so a bar with no current step needs no extra check.
    return currentStep() == step;
}

// A key without a branch here falls through to the muted text colour, so a new stage needs its own
// branch to stand out.
QColor ProjectStageBar::stepColor(const QString &key, const AppPalette &palette)
{
    if (key == u"qualifying")
        return palette.accent;
    if (key == u"proposing")
        return palette.warning;
    if (key == u"negotiating")
        return palette.violet;
    if (key == u"won")
        return palette.success;
    if (key == u"lost")
        return palette.danger;
    return palette.textTertiary;
}

QSize ProjectStageBar::sizeHint() const
{
    if (const auto pill = pillOf(m_stage)) {
        const int text = QFontMetrics(fontOf(12, 600)).horizontalAdvance(pill->text);
        // Padding, icon, gap, text, padding: a text 48 wide gives 12 + 16 + 6 + 48 + 12 = 94, with
        // a height of 28.
        return {12 + 16 + 6 + text + 12, 6 + 16 + 6};
    }
    // Room for 4 steps of 64 and 3 gaps of 8, so 280 wide. The height is measured in the bold
    // weight that the current label uses.
    return {4 * 64 + 3 * kStepGap, kBarHeight + kLabelGap + textHeight(fontOf(10, 700))};
}

QSize ProjectStageBar::minimumSizeHint() const
{
    // The steps may shrink to 40 each, 184 in all; a pill may not shrink below its text.
    return isPill() ? sizeHint() : QSize(4 * 40 + 3 * kStepGap, sizeHint().height());
}

void ProjectStageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    if (const auto pill = pillOf(m_stage)) {
        const QColor color = pillColor(palette);
        const QSize size = sizeHint();
        // The pill keeps its hinted size at the left edge and is centred in a taller widget: at a
        // height of 40 the 28 high box starts at 6.
        const QRectF box(0, (height() - size.height()) / 2.0, size.width(), size.height());
        paintPill(p, box, 6, withAlpha(color, 0.15), withAlpha(color, 0.3), 1);
        paintGlyph(p, pill->icon, QRectF(box.left() + 12, box.top() + 6, 16, 16), color);
        p.setFont(fontOf(12, 600));
        p.setPen(color);
        p.drawText(box.adjusted(12 + 16 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, pill->text);
        return;
    }
    // The gaps come off before the division, and dividing as qreal keeps the fraction, so the last
    // bar ends at the right edge.
    const qreal stepWidth = (width() - (stepCount - 1) * kStepGap) / qreal(stepCount);
    const int labelHeight = height() - kBarHeight - kLabelGap;
    for (int step = 0; step < stepCount; ++step) {
        const qreal left = step * (stepWidth + kStepGap);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(left, 0, stepWidth, kBarHeight), 2, 2);
        p.fillPath(bar, barColor(step, palette));
        p.setFont(fontOf(10, isLabelBold(step) ? 700 : 400));
        p.setPen(labelColor(step, palette));
        p.drawText(QRectF(left, kBarHeight + kLabelGap, stepWidth, labelHeight), Qt::AlignLeft | Qt::AlignTop,
                   stepLabel(step));
    }
}

// ---------------------------------------------------------------- ProjectStageBadge

ProjectStageBadge::ProjectStageBadge(QString stage, QWidget *parent)
    : QWidget(parent)
    , m_stage(std::move(stage))
{
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Accessible name, measuring and painting all take the label from here, so the reserved width fits
// what is drawn.
QString ProjectStageBadge::text() const
{
    return stageLabelOrUnknown(m_stage);
}

QSize ProjectStageBadge::sizeHint() const
{
    const QFont font = fontOf(9, 500);
    return {6 + QFontMetrics(font).horizontalAdvance(text()) + 6, 2 + textHeight(font) + 2};
}

void ProjectStageBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StageBadgeStyle style = stageBadgeStyle(m_stage, AppPalette::of(this));
    paintPill(p, rect(), 4, style.background, withAlpha(style.foreground, 0.2), 0.5);
    p.setFont(fontOf(9, 500));
    p.setPen(style.foreground);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------- StageTransitionChip

StageTransitionChip::StageTransitionChip(QString older, QString newer, QWidget *parent)
    : QWidget(parent)
    , m_older(std::move(older))
    , m_newer(std::move(newer))
{
    // The texts are read through the members, because the parameters were moved from above and may
    // now be empty.
    setAccessibleName(olderText() + QStringLiteral(" → ") + newerText());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString StageTransitionChip::olderText() const
{
    return stageLabelOrUnknown(m_older);
}

QString StageTransitionChip::newerText() const
{
    return stageLabelOrUnknown(m_newer);
}

QSize StageTransitionChip::sizeHint() const
{
    const QFontMetrics older(fontOf(9, 400));
    const QFontMetrics newer(fontOf(9, 600));
    // Texts 20 and 30 wide give 6 + 20 + 3 + 8 + 3 + 30 + 6 = 76, where the 8 is the arrow. Each
    // text is measured in its own weight.
    const int width = 6 + older.horizontalAdvance(olderText()) + 3 + 8 + 3 + newer.horizontalAdvance(newerText()) + 6;
    return {width, 2 + textHeight(fontOf(9, 600)) + 2};
}

void StageTransitionChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    const QColor from = stageForeground(m_older, palette);
    const QColor to = stageForeground(m_newer, palette);
    // The tint runs from the older stage's colour at the left edge to a slightly stronger one of
    // the newer stage at the right.
    QLinearGradient fill(0, 0, width(), 0);
    fill.setColorAt(0, withAlpha(from, 0.1));
    fill.setColorAt(1, withAlpha(to, 0.15));
    paintPill(p, rect(), 4, fill, withAlpha(to, 0.3), 0.5);
    const QFont olderFont = fontOf(9, 400);
    // Measured with the same font as in sizeHint(), so the arrow lands in its reserved place: an
    // older text 20 wide puts the arrow at 29 and the newer text at 40.
    const int olderWidth = QFontMetrics(olderFont).horizontalAdvance(olderText());
    p.setFont(olderFont);
    p.setPen(from);
    p.drawText(QRectF(6, 0, olderWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, olderText());
    const qreal arrowLeft = 6 + olderWidth + 3;
    paintGlyph(p, Glyph::arrowForward, QRectF(arrowLeft, (height() - 8) / 2.0, 8, 8), palette.textTertiary);
    p.setFont(fontOf(9, 600));
    p.setPen(to);
    // The rectangle reaches past the widget's right edge, which does no harm to left-aligned text:
    // only its left side sets the position.
    p.drawText(QRectF(arrowLeft + 8 + 3, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, newerText());
}

// ---------------------------------------------------------------- StageChangeBanner

StageChangeBanner::Look StageChangeBanner::lookFor(StageChangeType type, const AppPalette &palette)
{
    const QString label = stageChangeLabel(type);
    // With no default label the compiler can warn about a type that has no case. The none type
    // breaks out to the neutral look after the switch.
    switch (type) {
    case StageChangeType::closed:
    // Both types share the success colours and differ only in the icon.
    case StageChangeType::advance: {
        const Glyph icon = type == StageChangeType::closed ? Glyph::checkCircleFilled : Glyph::trendingUp;
        return {icon, label, palette.success, withAlpha(palette.success, 0.08), withAlpha(palette.success, 0.3)};
    }
    case StageChangeType::lost:
        return {Glyph::cancel, label, palette.textTertiary, palette.surface, palette.border};
    case StageChangeType::reactivate:
        return {Glyph::refresh, label, palette.accent, withAlpha(palette.accent, 0.08), withAlpha(palette.accent, 0.3)};
    case StageChangeType::rollback:
        return {Glyph::trendingDown, label, palette.warning, withAlpha(palette.warning, 0.08),
                withAlpha(palette.warning, 0.3)};
    case StageChangeType::none:
        break;
    }
    return {Glyph::remove, label, palette.textTertiary, withAlpha(palette.border, 0.1), palette.border};
}

StageChangeBanner::StageChangeBanner(const QString &kind, QString older, QString newer, QWidget *parent)
    : QWidget(parent)
    , m_type(stageChangeTypeFromText(kind))
{
    setAccessibleName(labelText());
    auto *row = new QHBoxLayout(this);
    // Uses the font that paintEvent() draws the label with. A label 40 wide makes the left margin
    // 10 + 12 + 6 + 40 + 8 = 76, where the chip starts. The bottom margin is one more than the top
    // one to leave room for the line.
    const int labelWidth = QFontMetrics(fontOf(10, 600)).horizontalAdvance(labelText());
    // Icon, label and their gaps are painted in the left margin.
    row->setContentsMargins(10 + 12 + 6 + labelWidth + 8, 6, 10, 7);
    m_chip = new StageTransitionChip(std::move(older), std::move(newer), this);
    row->addWidget(m_chip);
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString StageChangeBanner::labelText() const
{
    return stageChangeLabel(m_type);
}

void StageChangeBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = lookFor(m_type, AppPalette::of(this));
    p.fillRect(rect(), look.background);
    p.fillRect(QRectF(0, height() - 1, width(), 1), look.line);
    // The last pixel row belongs to the line, so the content is centred in the rest: at a height
    // of 31 the middle is 15 and the icon runs from 9 to 21.
    const qreal middle = (height() - 1) / 2.0;
    paintGlyph(p, look.icon, QRectF(10, middle - 6, 12, 12), look.foreground);
    p.setFont(fontOf(10, 600));
    p.setPen(look.foreground);
    p.drawText(QRectF(10 + 12 + 6, 0, width(), height() - 1), Qt::AlignLeft | Qt::AlignVCenter, look.label);
}

} // namespace corvana

#include "moc_stage_marks.cpp"
