/*
 * Builds the short texts and widgets for a write operation that is being confirmed, was cancelled
 * or is already history. The text functions read the card's JSON, and the widgets show what they
 * return. buildConfirmBarPlanState chooses between the confirming line, the cancelled line and the
 * full plan card. Texts and glyphs are set while a widget is built, so a changed status calls for
 * building a new one.
 */
#include "app/agent/workspace/cards/confirm_lines.h"

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/cards/card_parts.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/agent/workspace/session/tool_texts.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>

namespace corvana {

namespace {

// The separator is added together with the preview, so a card without one ends at the tool's name.
// With neither tool nor preview the confirming line reads 已确认 · 写操作.
QString namedWithPreview(const QString &head, const Json &json, int cut)
{
    const CardMap card(json);
    QString text = head + confirmToolName(card.text("tool"));
    const QString preview = truncateWithEllipsis(card.text("preview"), cut);
    if (!preview.isEmpty())
        text += QStringLiteral(" · ") + preview;
    return text;
}

} // namespace

QString confirmToolName(const QString &tool)
{
    return tool.isEmpty() ? QStringLiteral("写操作") : toolDisplayName(tool);
}

QString confirmingLineText(const Json &card)
{
    return namedWithPreview(QStringLiteral("已确认 · "), card, 30);
}

QString confirmHistoryText(const Json &card)
{
    return namedWithPreview(QStringLiteral("写操作确认（历史） · "), card, 40);
}

QString confirmTraceText(const Json &json)
{
    const CardMap card(json);
    const QString action = card.text("action");
    // Any action but the two named, a missing one included, reads as cancelled. A modified one
    // with label X gives 已修改并确认 · X, and without a label 已修改并确认该操作.
    const QString status = action == u"confirmed" ? QStringLiteral("已确认")
        : action == u"modified"                   ? QStringLiteral("已修改并确认")
                                                  : QStringLiteral("已取消");
    const QString label = card.text("label");
    return label.isEmpty() ? status + QStringLiteral("该操作") : status + QStringLiteral(" · ") + label;
}

QWidget *buildConfirmingLine(const Json &card, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("confirm_bar_confirming"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *ring = new BusyRing(14, line);
    ring->setColorRole(&AppPalette::accent);
    row->addWidget(ring);
    auto *label = new CardTextView(confirmingLineText(card), &cardLineStyle, line);
    label->setObjectName(QStringLiteral("card_line_text"));
    label->setMaxLines(1);
    // The stretch gives the text all the width the ring leaves.
    row->addWidget(label, 1);
    return line;
}

QWidget *buildCancelSentLine(QWidget *parent)
{
    QWidget *line = cardGlyphLine(Glyph::cancel, &AppPalette::textSecondary, 6,
                                  QStringLiteral("已取消该操作，如需继续可以重新提问"), 1, parent);
    line->setObjectName(QStringLiteral("confirm_bar_cancel_sent"));
    return line;
}

// Confirming is tested first, so it wins if both flags are set. The callbacks, the busy flag and
// the footnote reach only the plan card.
QWidget *buildConfirmBarPlanState(const ConfirmBarInputs &inputs, QWidget *parent)
{
    if (inputs.confirming)
        return buildConfirmingLine(inputs.card, parent);
    if (inputs.cancelled)
        return buildCancelSentLine(parent);
    return PlanConfirmCard::fromCardMap(inputs.card, inputs.cancel, inputs.confirm, inputs.modify, inputs.busy,
                                        inputs.footnote, parent);
}

ConfirmHistoryLine::ConfirmHistoryLine(const Json &card, QWidget *parent)
    : CardTextView(confirmHistoryText(card), &cardLineStyle, parent)
{
    setObjectName(QStringLiteral("confirm_history_line"));
    setMaxLines(2);
    setLeadingGlyph(Glyph::history, &AppPalette::textSecondary, 14, 6);
}

ConfirmTraceLine::ConfirmTraceLine(const Json &json, QWidget *parent)
    : CardTextView(confirmTraceText(json), &cardLineStyle, parent)
{
    setObjectName(QStringLiteral("confirm_trace_line"));
    const QString action = CardMap(json).text("action");
    // Glyph and colour follow the same three cases as confirmTraceText, with cancelled as the
    // fallback. A new action has to be added there and to both choices here, or words and icon
    // would disagree.
    const Glyph glyph = action == u"confirmed" ? Glyph::checkCircle
        : action == u"modified"                ? Glyph::edit
                                               : Glyph::cancel;
    // Points to a palette member instead of holding a colour, so the line is given a role and not
    // one fixed value.
    QColor AppPalette::*role = action == u"confirmed" ? &AppPalette::success
        : action == u"modified"                       ? &AppPalette::accent
                                                      : &AppPalette::textSecondary;
    setMaxLines(1);
    setLeadingGlyph(glyph, role, 14, 6);
}

} // namespace corvana

#include "moc_confirm_lines.cpp"
