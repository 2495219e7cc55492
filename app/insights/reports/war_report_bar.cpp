/*
 * Shows for one timeline group whether its report is being generated, ready to open, impossible
 * for lack of follow-ups, or waiting to be generated. The constructor reads the TimelineState
 * once, settles on one kind and builds the icon, texts and click action for it; paintEvent then
 * draws the frame in that kind's tone. Nothing here subscribes to changes, so a later state needs
 * a new bar.
 */
#include "app/insights/reports/war_report_bar.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The role is a pointer to a palette member, so the colour is looked up in whichever palette the
// label passes in, not fixed when the label is made.
StyledLabel *barLabel(const QString &text, QColor AppPalette::*role, int size, int weight, QWidget *parent)
{
    return new StyledLabel(text, [role, size, weight](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                           parent);
}

} // namespace

WarReportBar::WarReportBar(TimelineState &state, const TimelinePeriodGroup &group, QWidget *parent)
    : Clickable({}, parent)
{
    const QString x = periodLabel(state.periodIndex());
    const QString key = state.reportKeyOf(group);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    // A click can come after the state is destroyed. The QPointer is null by then and the actions
    // below do nothing; they also hold their own copy of the group, since the parameter is only a
    // reference.
    QPointer<TimelineState> s(&state);
    // The order of the tests matters. Generating comes first, so a report being rewritten shows as
    // in progress even while its old text is stored. Ready comes before the follow-up count, so a
    // stored report can be opened even at a count of 0.
    if (state.generatingKeys().contains(key)) {
        m_kind = Kind::generating;
        m_text = x + QStringLiteral("报生成中...");
        auto *ring = new BusyRing(12, this);
        row->addWidget(ring);
        row->addWidget(barLabel(m_text, &AppPalette::textSecondary, 12, 600, this));
    } else if (!state.reports().value(key).trimmed().isEmpty()) {
        m_kind = Kind::ready;
        m_text = QStringLiteral("已生成") + x + QStringLiteral("报");
        m_update = state.hasReportUpdate(group);
        row->addWidget(IconButton::mark(Glyph::checkCircle, 14, &AppPalette::success, this));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        first->addWidget(barLabel(m_text, &AppPalette::success, 12, 600, this));
        if (m_update) {
            const AppPalette &palette = AppPalette::of(this);
            first->addWidget(new SmallTag(QStringLiteral("有更新"), withAlpha(palette.warning, 0.15), palette.warning, {}, this));
        }
        first->addStretch(1);
        lines->addLayout(first);
        // The cache allows a report without a time; such a bar has no second line and m_detail
        // stays unset.
        if (state.reportTimes().contains(key)) {
            const DateTime t = state.reportTimes().value(key).toLocal();
            m_detail = QStringLiteral("点击查看 · ") + twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute());
            lines->addWidget(barLabel(m_detail, &AppPalette::textTertiary, 11, 400, this));
        }
        row->addLayout(lines);
        setAction([s, group] {
            if (s)
                (void)s->openReport(group);
        });
    } else if (group.followupCount < 1) {
        // No action is set here, as for generating; the tooltip tells the user what has to happen
        // first.
        m_kind = Kind::unavailable;
        m_text = QStringLiteral("无可生成") + x + QStringLiteral("报");
        setToolTip(QStringLiteral("该时段仅有新线索或尚无已汇总跟进，请先在识别列表归档并生成摘要"));
        row->addWidget(IconButton::mark(Glyph::infoOutline, 14, &AppPalette::textTertiary, this));
        row->addWidget(barLabel(m_text, &AppPalette::textTertiary, 12, 600, this));
    } else {
        m_kind = Kind::generate;
        m_text = QStringLiteral("生成") + x + QStringLiteral("报");
        row->addWidget(IconButton::mark(Glyph::sparkle, 14, &AppPalette::accent, this));
        row->addWidget(barLabel(m_text, &AppPalette::accent, 12, 600, this));
        setAction([s, group] {
            if (s)
                (void)s->confirmGenerateReport(group);
        });
    }
    setAccessibleName(m_text);
}

void WarReportBar::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    // Generating and unavailable share the muted tone.
    const QColor tone = m_kind == Kind::ready      ? palette.success
                        : m_kind == Kind::generate ? palette.accent
                                                   : palette.textTertiary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(tone, 0.3), 1));
    // The fill doubles under the pointer only when there is an action, so a bar that cannot be
    // clicked does not look clickable.
    p.setBrush(withAlpha(tone, isHovered() && hasAction() ? 0.16 : 0.08));
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the line inside the
    // widget: at width 100 the path runs from 0.5 to 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace corvana

#include "moc_war_report_bar.cpp"
