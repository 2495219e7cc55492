/*
 * Turns a JSON card from the agent into a read-only widget and draws the row of suggested prompts.
 * buildOutputDataCard reads "type" and hands the card to one builder, which lays out a named
 * column of titles, hints and list tiles. The builders keep no state: data is read once, and what
 * a later click needs is copied into its closure, because the card and the actions are references
 * that may be gone by then. User input leaves through the callbacks in OutputCardActions, and an
 * empty callback leaves the tap or press empty. The three text helpers near the end work on JSON
 * alone and create no widgets.
 */
#include "app/agent/workspace/cards/output_data_cards.h"

#include "app/agent/workspace/cards/card_blocks.h"
#include "app/core/date_time.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

using namespace cards;

namespace {

// Pads with zeros to a width of two: 7 becomes "07" and 12 stays "12". The width is a minimum, so
// longer numbers are not cut.
QString twoDigitsOutput(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A nested column, so that the rows can have their own spacing inside a view whose outer column
// uses another one.
QWidget *outputRows(QWidget *parent, int spacing)
{
    auto *box = new QWidget(parent);
    plainColumn(box, spacing);
    return box;
}

StyledLabel *rowTitleLabel(const QString &text)
{
    auto *label = styledText(text, 14, 500, &AppPalette::textPrimary);
    label->setWordWrap(true);
    return label;
}

// Wraps but stops at two lines, so a long subtitle cannot stretch its row without limit; row
// titles have no such cap.
StyledLabel *rowSubtitleLabel(const QString &text)
{
    auto *label = styledText(text, 13, 400, &AppPalette::textSecondary);
    label->setWordWrap(true);
    label->setMaxLines(2);
    return label;
}

QWidget *chevronMark()
{
    auto *mark = IconButton::mark(Glyph::chevronRight, 18, &AppPalette::textTertiary, nullptr);
    mark->setObjectName(QStringLiteral("output_row_chevron"));
    return mark;
}

QWidget *errorTrailing(const QString &text)
{
    auto *label = styledText(text, 12, 500, &AppPalette::danger);
    label->setObjectName(QStringLiteral("output_row_overdue"));
    return label;
}

// The name becomes the view's object name, by which the finished card can be found in the widget
// tree. It has to be Latin-1, as fromLatin1 converts it.
QWidget *outputColumnCard(const char *name, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QString::fromLatin1(name));
    return card;
}

QWidget *followupReminders(const Json &card, const OutputCardActions &actions, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_followup_reminders", parent);
    QVBoxLayout *column = plainColumn(view);
    const Json items = listAt(card, "items");
    if (items.empty()) {
        column->addWidget(emptyHint(QStringLiteral("暂无待跟进提醒，可说「帮我给某某记一条跟进」并写上下一步行动日期"), view));
        return view;
    }
    // The summary uses the counts stored in the card, not the number of rows below it, so the two
    // can differ when entries are skipped.
    auto *summary = secondaryText(reminderSummaryLine(card), view);
    summary->setObjectName(QStringLiteral("output_reminder_summary"));
    column->addWidget(summary);
    column->addSpacing(8);
    QWidget *rows = outputRows(view, 8);
    for (const Json &item : items) {
        if (!item.is_object())
            continue;
        const QString name = anyText(item, "client_name").value_or(QStringLiteral("未知客户"));
        const QString clientId = anyText(item, "client_id").value_or(QString());
        const bool overdue = equalsTrue(item, "is_overdue");
        // The overdue mark takes the place of the chevron. An overdue row with a client id can
        // still be tapped; it just shows no arrow.
        QWidget *trailing = overdue ? errorTrailing(QStringLiteral("逾期"))
                                    : (clientId.isEmpty() ? nullptr : chevronMark());
        std::function<void()> tap;
        // The target has the form "client:<id>:<name>". With id 42 and no name the fallback goes
        // in as well, giving "client:42:未知客户". The id comes before the name, so a colon inside the
        // name does not move it.
        if (!clientId.isEmpty() && actions.openTarget)
            tap = [open = actions.openTarget, clientId, name] {
                open(QStringLiteral("client:") + clientId + QStringLiteral(":") + name);
            };
        rows->layout()->addWidget(new CorvanaListTile(nullptr, rowTitleLabel(name), rowSubtitleLabel(reminderSubtitle(item)),
                                                      trailing, std::move(tap), rows));
    }
    column->addWidget(rows);
    return view;
}

QWidget *actionList(const Json &card, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_action_list", parent);
    QVBoxLayout *column = plainColumn(view, 8);
    const Json items = listAt(card, "items");
    if (items.empty()) {
        column->addWidget(emptyHint(QStringLiteral("暂无行动，可说「帮我记一条下周三拜访华为」来创建"), view));
        return view;
    }
    for (const Json &item : items) {
        if (!item.is_object())
            continue;
        // Each row ends in one mark: the days overdue in the danger colour, or else the score,
        // where a missing score reads "0 分". The rows get an empty tap, as this list leads
        // nowhere.
        QWidget *trailing = nullptr;
        if (equalsTrue(item, "is_overdue"))
            trailing = errorTrailing(QStringLiteral("逾期 ") + anyText(item, "overdue_days").value_or(QString())
                                     + QStringLiteral(" 天"));
        else
            trailing = captionText(QString::number(json::intAt(item, "score").value_or(0)) + QStringLiteral(" 分"));
        column->addWidget(new CorvanaListTile(nullptr, rowTitleLabel(anyText(item, "title").value_or(QString())),
                                              rowSubtitleLabel(actionItemSubtitle(item)), trailing, {}, view));
    }
    return view;
}

QWidget *clientList(const Json &card, const OutputCardActions &actions, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_client_list", parent);
    QVBoxLayout *column = plainColumn(view, 8);
    const Json clients = listAt(card, "clients");
    if (clients.empty()) {
        column->addWidget(emptyHint(QStringLiteral("暂无客户，可说「帮我添加客户」或截图识别来创建"), view));
        return view;
    }
    for (const Json &client : clients) {
        if (!client.is_object())
            continue;
        // Without an id there is nothing to open, so the row drops both the chevron and the tap
        // but still shows the name.
        const QString id = anyText(client, "client_id").value_or(QString());
        const QString name = anyText(client, "name").value_or(QString());
        std::function<void()> tap;
        if (!id.isEmpty() && actions.openTarget)
            tap = [open = actions.openTarget, id, name] { open(QStringLiteral("client:") + id + QStringLiteral(":") + name); };
        column->addWidget(new CorvanaListTile(nullptr, rowTitleLabel(name), nullptr, id.isEmpty() ? nullptr : chevronMark(),
                                              std::move(tap), view));
    }
    return view;
}

QWidget *singleFigure(const Json &card, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_stat", parent);
    QVBoxLayout *column = plainColumn(view);
    const QString metric = json::stringAt(card, "metric").value_or(QString());
    // Only "client_count" has a translated heading; any other metric is shown under its raw key.
    auto *label = sectionTitleText(metric == u"client_count" ? QStringLiteral("客户总数") : metric, view);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    column->addSpacing(12);
    // anyText is used here instead of an integer read, so the figure appears in the text form the
    // card gives it; a missing value shows as "0".
    auto *value = styledText(anyText(card, "value").value_or(QStringLiteral("0")), 48, 700, &AppPalette::textPrimary, view);
    value->setAlignment(Qt::AlignCenter);
    value->setObjectName(QStringLiteral("output_stat_value"));
    column->addWidget(value);
    return view;
}

QWidget *clientSummary(const Json &card, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_client_summary", parent);
    QVBoxLayout *column = plainColumn(view, 4);
    const Json data = mapAt(card, "data");
    column->addWidget(sectionTitleText(anyText(data, "name").value_or(QStringLiteral("客户")), view));
    // A missing stage and an empty one are treated alike: the stage line is left out instead of
    // showing a bare prefix.
    const QString stage = anyText(data, "sales_stage").value_or(QString());
    if (!stage.isEmpty())
        column->addWidget(secondaryText(QStringLiteral("阶段：") + salesStageLabel(stage), view));
    // The total comes from "followup_count", not from the length of the recent list, so "共 12 条跟进"
    // may well stand above three rows.
    column->addWidget(secondaryText(QStringLiteral("共 ") + QString::number(json::intAt(data, "followup_count").value_or(0))
                                        + QStringLiteral(" 条跟进"),
                                    view));
    column->addSpacing(12);
    const Json recent = listAt(data, "recent_followups");
    if (recent.empty()) {
        column->addWidget(secondaryText(QStringLiteral("暂无跟进记录"), view));
        return view;
    }
    // Entries that are not objects are skipped. If the list holds nothing else, no row appears and
    // no hint either, since the hint depends on the list being empty.
    for (const Json &followup : recent)
        if (followup.is_object())
            column->addWidget(new CorvanaListTile(nullptr, rowTitleLabel(anyText(followup, "summary").value_or(QString())),
                                                  nullptr, nullptr, {}, view));
    return view;
}

QWidget *salesFunnel(const Json &card, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_funnel", parent);
    QVBoxLayout *column = plainColumn(view, 4);
    const Json data = mapAt(card, "data");
    column->addWidget(sectionTitleText(QStringLiteral("销售漏斗"), view));
    // Captures data by reference, which is fine because the lambda is used only while this
    // function runs. A missing total counts as 0, so the line always has its three figures.
    const auto count = [&data](const char *key) { return QString::number(json::intAt(data, key).value_or(0)); };
    column->addWidget(secondaryText(QStringLiteral("进行中 ") + count("total_active") + QStringLiteral(" · 已成交 ")
                                        + count("total_won") + QStringLiteral(" · 已流失 ") + count("total_lost"),
                                    view));
    column->addSpacing(12);
    QWidget *rows = outputRows(view, 6);
    for (const Json &stage : listAt(data, "stages")) {
        if (!stage.is_object())
            continue;
        // Count and percentage are shown as delivered; nothing is computed from the totals. Count
        // 4 with percentage 25 gives "4（25%）".
        const QString subtitle = anyText(stage, "count").value_or(QStringLiteral("0")) + QStringLiteral("（")
            + anyText(stage, "percentage").value_or(QStringLiteral("0")) + QStringLiteral("%）");
        rows->layout()->addWidget(new CorvanaListTile(nullptr, rowTitleLabel(anyText(stage, "label").value_or(QString())),
                                                      rowSubtitleLabel(subtitle), nullptr, {}, rows));
    }
    column->addWidget(rows);
    return view;
}

// The equal stretches on both sides keep the button at its natural width in the middle. The button
// may arrive without a parent: the view becomes its parent here and from then on deletes it.
QWidget *centredButton(const char *name, CorvanaButton *button, QWidget *parent)
{
    QWidget *view = outputColumnCard(name, parent);
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    button->setParent(view);
    row->addWidget(button);
    row->addStretch(1);
    return view;
}

QWidget *linkButton(const Json &card, const OutputCardActions &actions, QWidget *parent)
{
    const QString target = json::stringAt(card, "target").value_or(QString());
    const QString label = json::stringAt(card, "label").value_or(QStringLiteral("打开页面"));
    std::function<void()> press;
    if (!target.isEmpty() && actions.openTarget)
        press = [open = actions.openTarget, target] { open(target); };
    auto *button = new CorvanaButton(QStringLiteral("前往") + label, std::move(press), CorvanaButtonVariant::primary,
                                     CorvanaButtonSize::small);
    // The enabled state looks at the target only. A card without a target keeps its label, but the
    // button is greyed out.
    button->setEnabled(!target.isEmpty());
    button->setObjectName(QStringLiteral("output_link_button"));
    return centredButton("output_deep_link", button, parent);
}

QWidget *cannotDo(const Json &card, const OutputCardActions &actions, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_cannot_do", parent);
    QVBoxLayout *column = plainColumn(view);
    column->addWidget(sectionTitleText(QStringLiteral("该操作暂不支持"), view));
    column->addSpacing(12);
    const Json suggestions = listAt(card, "suggestions");
    // Without suggestions the card ends after its title, so the "你可以试试" line never introduces an
    // empty list.
    if (suggestions.empty())
        return view;
    column->addWidget(secondaryText(QStringLiteral("你可以试试："), view));
    column->addSpacing(8);
    auto *flowBox = new QWidget(view);
    auto *flow = new ChipFlowLayout(flowBox, 8);
    for (const Json &suggestion : suggestions) {
        if (suggestion.is_null())
            continue;
        // The text on the button is also the text sent back as the answer, so a suggestion has to
        // read as something the user could say. Values that are not strings are turned into text
        // first; nulls were skipped above.
        const QString text = json::textOf(suggestion);
        std::function<void()> press;
        if (actions.answer)
            press = [answer = actions.answer, text] { answer(text); };
        auto *button = new CorvanaButton(text, std::move(press), CorvanaButtonVariant::secondary, CorvanaButtonSize::small,
                                         flowBox);
        button->setObjectName(QStringLiteral("output_cannot_do_suggestion"));
        flow->addWidget(button);
    }
    column->addWidget(flowBox);
    return view;
}

QWidget *pendingRecognition(const Json &card, const OutputCardActions &actions, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_pending_context", parent);
    QVBoxLayout *column = plainColumn(view, 4);
    const Json data = mapAt(card, "data");
    column->addWidget(sectionTitleText(QStringLiteral("待确认识别"), view));
    // The heading falls back from company to customer name to "待确认". Missing values are first
    // turned into empty strings, so a company that is present but empty also moves on to the next
    // choice.
    QString who = anyText(data, "company").value_or(QString());
    if (who.isEmpty())
        who = anyText(data, "customer_name").value_or(QString());
    column->addWidget(secondaryText(who.isEmpty() ? QStringLiteral("待确认") : who, view));
    QStringList needs;
    for (const Json &need : listAt(data, "needs"))
        if (!need.is_null())
            needs.append(json::textOf(need));
    if (!needs.isEmpty())
        column->addWidget(bodyText(QStringLiteral("需求：") + needs.join(QStringLiteral("、")), view));
    // The same fallback for the body: the AI summary first, then the excerpt of the raw text. If
    // both are empty, the paragraph and its spacing are left out.
    QString summary = anyText(data, "ai_summary").value_or(QString());
    if (summary.isEmpty())
        summary = anyText(data, "raw_text_excerpt").value_or(QString());
    if (!summary.isEmpty()) {
        column->addSpacing(12);
        auto *text = bodyText(summary, view);
        text->setLineHeight(1.5);
        column->addWidget(text);
    }
    column->addSpacing(8);
    std::function<void()> press;
    // This button goes through openTarget with the fixed target "pending", while the "navigate"
    // card in buildOutputDataCard calls openPending for a button with the same label.
    if (actions.openTarget)
        press = [open = actions.openTarget] { open(QStringLiteral("pending")); };
    auto *button = new CorvanaButton(QStringLiteral("前往识别列表"), std::move(press), CorvanaButtonVariant::primary,
                                     CorvanaButtonSize::small, view);
    column->addWidget(button, 0, Qt::AlignLeft);
    return view;
}

QWidget *warReportView(const Json &card, const OutputCardActions &actions, QWidget *parent)
{
    QWidget *view = outputColumnCard("output_war_report", parent);
    QVBoxLayout *column = plainColumn(view);
    const QString report = anyText(card, "report").value_or(QString());
    // Created without a parent because it is handed to the scroll area below; the text needs this
    // inner widget so that the stretch can keep a short report at the top.
    auto *inner = new QWidget;
    QVBoxLayout *innerColumn = plainColumn(inner);
    auto *text = bodyText(report, inner);
    text->setLineHeight(1.5);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("output_war_report_text"));
    innerColumn->addWidget(text);
    innerColumn->addStretch(1);
    QScrollArea *scroll = bareScrollArea(inner, Qt::Vertical, view);
    scroll->setMaximumHeight(360);
    // The minimum follows the text but never passes the maximum of 360. A text hint of 100 gives a
    // minimum of 108, so a short report keeps its area small; a hint of 500 gives 360, which
    // equals the maximum and fixes the height, and the rest scrolls.
    scroll->setMinimumHeight(qMin(360, text->sizeHint().height() + 8));
    column->addWidget(scroll);
    column->addSpacing(8);
    std::function<void()> press;
    // Copies the whole report into the closure, so the button delivers the full text whatever part
    // of it is scrolled into view or selected.
    if (actions.copyReport)
        press = [copy = actions.copyReport, report] { copy(report); };
    auto *copy = new CorvanaButton(QStringLiteral("复制全文"), std::move(press), CorvanaButtonVariant::primary,
                                   CorvanaButtonSize::small, view);
    copy->setObjectName(QStringLiteral("output_war_report_copy"));
    // The busy flag is read once, at construction. A change of state therefore reaches this button
    // only through a newly built card.
    copy->setLoading(actions.busy);
    copy->setEnabled(!actions.busy);
    column->addWidget(copy, 0, Qt::AlignLeft);
    return view;
}

// One prompt chip: sparkle and text, in the accent colour while tappable.
class SuggestionChip : public Clickable
{
public:
    SuggestionChip(const QString &text, std::function<void()> action, QWidget *parent)
        : Clickable(std::move(action), parent), m_text(text)
    {
        setObjectName(QStringLiteral("suggestion_chip"));
        setAccessibleName(text);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Only the font is taken from the style, so the colour passed in does not matter. It must
        // match the font used in paintEvent, or the measured width no longer fits the drawn text.
        const QFontMetrics metrics(textStyle(11, 400, QColor()).font);
        // Left margin 10, glyph 14, gap 4, the text, right margin 10. A text 60 wide gives a chip
        // of 98 by 26.
        return {10 + 14 + 4 + metrics.horizontalAdvance(m_text) + 10, 26};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        // Both conditions count, because a chip can be enabled as a widget and still have no
        // action. Colour, border and hover fill all follow this one value.
        const bool on = isActive() && isEnabled();
        const QColor ink = on ? palette.accent : palette.textTertiary;
        p.setPen(QPen(on ? withAlpha(palette.accent, 0.25) : palette.border, 1));
        p.setBrush(on && isHovered() ? QBrush(withAlpha(palette.accent, 0.08)) : QBrush(Qt::NoBrush));
        // The half-pixel inset puts the 1 px pen on whole pixels and inside the widget. Radius 13
        // is half the hinted height of 26, which makes the ends round.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        paintGlyph(p, Glyph::sparkle, QRectF(10, (height() - 14) / 2.0, 14, 14), ink);
        p.setFont(textStyle(11, 400, ink).font);
        p.setPen(ink);
        // The text starts at 28, which is 10 + 14 + 4 from sizeHint. The right margin is 8 here
        // against 10 there, so a chip at its hinted width has 2 px to spare and rounding does not
        // clip the last character.
        p.drawText(QRect(28, 0, width() - 28 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

} // namespace

QString reminderSummaryLine(const Json &card)
{
    const qint64 overdue = json::intAt(card, "overdue_count").value_or(0);
    const qint64 upcoming = json::intAt(card, "upcoming_count").value_or(0);
    QStringList parts;
    // The additions bind tighter than the conditional, so the number and "家" belong to the second
    // branch alone. An overdue count of 2 gives "逾期 2 家"; zero, a missing count or a negative one
    // gives "无逾期".
    parts.append(overdue < 1 ? QStringLiteral("无逾期") : QStringLiteral("逾期 ") + QString::number(overdue) + QStringLiteral(" 家"));
    // The upcoming part is dropped when there is nothing to report, while the overdue part is
    // always present. The joined line is therefore never empty.
    if (upcoming > 0)
        parts.append(QStringLiteral("未来 ") + anyText(card, "within_days").value_or(QStringLiteral("7"))
                     + QStringLiteral(" 天内 ") + QString::number(upcoming) + QStringLiteral(" 家"));
    return parts.join(QStringLiteral(" · "));
}

QString reminderSubtitle(const Json &item)
{
    QString text = anyText(item, "next_action").value_or(QStringLiteral("（未写下一步）"));
    std::optional<QString> date;
    // The overdue flag wins over the date: such an item shows the days from the card and its
    // "next_action_date" is not read.
    if (equalsTrue(item, "is_overdue")) {
        date = QStringLiteral("已逾期 ") + QString::number(json::intAt(item, "overdue_days").value_or(0))
            + QStringLiteral(" 天");
    } else if (const auto raw = anyText(item, "next_action_date")) {
        // A date that cannot be parsed is left out without notice, and the subtitle then holds the
        // next action alone.
        if (const auto at = tryParseDateTime(*raw)) {
            // Month and day have to be read after the change to local time. Late evening in UTC is
            // already the next day at UTC+8, so reading them earlier would show the wrong day.
            const DateTime local = at->toLocal();
            date = QString::number(local.month()) + QStringLiteral("月") + QString::number(local.day()) + QStringLiteral("日");
        }
    }
    if (date)
        text += QStringLiteral(" · ") + *date;
    return text;
}

QString actionItemSubtitle(const Json &item)
{
    QStringList parts;
    const QString client = anyText(item, "client_name").value_or(QString());
    if (!client.isEmpty())
        parts.append(client);
    parts.append(anyText(item, "action_type").value_or(QString()));
    // Compares two optionals, so a missing status is simply unequal to "draft" and needs no check
    // of its own.
    if (json::stringAt(item, "status") == std::optional<QString>(QStringLiteral("draft")))
        parts.append(QStringLiteral("待确认"));
    if (const auto raw = anyText(item, "due_at")) {
        if (const auto at = tryParseDateTime(*raw)) {
            const DateTime local = at->toLocal();
            // Unlike the reminders, the parts are padded to two digits and include the time: month
            // 3, day 5, 9:07 becomes "03-05 09:07". The year is not shown.
            parts.append(twoDigitsOutput(local.month()) + QStringLiteral("-") + twoDigitsOutput(local.day())
                         + QStringLiteral(" ") + twoDigitsOutput(local.hour()) + QStringLiteral(":")
                         + twoDigitsOutput(local.minute()));
        }
    }
    return parts.join(QStringLiteral(" · "));
}

// A null result means the card is not one of this view's kinds, so callers have to check before
// adding it to a layout. The comparison is exact and case-sensitive.
QWidget *buildOutputDataCard(const Json &card, const OutputCardActions &actions, QWidget *parent)
{
    if (!card.is_object())
        return nullptr;
    const auto typeIt = card.find("type");
    // The type has to be known to be a string before it is read as one below; a card with a
    // numeric or missing type is turned away here instead of failing in the conversion.
    if (typeIt == card.end() || !typeIt->is_string())
        return nullptr;
    const QString type = json::toQString(typeIt->get<std::string>());
    if (type == u"followup_reminders")
        return followupReminders(card, actions, parent);
    if (type == u"action_list")
        return actionList(card, parent);
    if (type == u"client_list")
        return clientList(card, actions, parent);
    if (type == u"stat")
        return singleFigure(card, parent);
    if (type == u"client_summary")
        return clientSummary(card, parent);
    if (type == u"funnel")
        return salesFunnel(card, parent);
    if (type == u"deep_link")
        return linkButton(card, actions, parent);
    if (type == u"cannot_do")
        return cannotDo(card, actions, parent);
    if (type == u"pending_context")
        return pendingRecognition(card, actions, parent);
    if (type == u"war_report")
        return warReportView(card, actions, parent);
    // "navigate" is the one type that also depends on its target. Any other target falls through
    // to the null at the end.
    if (type == u"navigate" && json::stringAt(card, "target") == std::optional<QString>(QStringLiteral("pending"))) {
        auto *button = new CorvanaButton(QStringLiteral("前往识别列表"), actions.openPending, CorvanaButtonVariant::primary,
                                         CorvanaButtonSize::small);
        button->setObjectName(QStringLiteral("output_pending_button"));
        return centredButton("output_navigate_pending", button, parent);
    }
    return nullptr;
}

SuggestionChips::SuggestionChips(const QStringList &suggestions, bool enabled,
                                 std::function<void(const QString &)> onTap, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("suggestion_chips"));
    QVBoxLayout *outer = plainColumn(this);
    // With no suggestions the widget exists but stays empty: no scroll area is made and chips()
    // returns an empty list.
    if (suggestions.isEmpty())
        return;
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const QString &text : suggestions) {
        std::function<void()> tap;
        // Disabled chips get no action and are disabled as widgets as well, so they neither react
        // nor show the accent colour. The callback is copied into every chip, which is why it is
        // not moved.
        if (enabled && onTap)
            tap = [onTap, text] { onTap(text); };
        auto *chip = new SuggestionChip(text, std::move(tap), strip);
        chip->setEnabled(enabled);
        m_chips.append(chip);
        row->addWidget(chip);
    }
    // Takes up the spare width, so a few chips stay on the left at their own size instead of
    // spreading over the row.
    row->addStretch(1);
    QScrollArea *scroll = bareScrollArea(strip, Qt::Horizontal, this);
    // Has to come after the loop, because the strip's hint depends on the chips in it. Chips of 26
    // give a height of 38; the extra 12 leaves space below the row.
    scroll->setFixedHeight(strip->sizeHint().height() + 12);
    outer->addWidget(scroll);
}

} // namespace corvana

#include "moc_output_data_cards.cpp"
