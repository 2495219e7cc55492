/*
 * Chooses the widget for a card by its "type" text: three types are built here, each with the
 * callbacks it needs, and every other text type goes to buildOutputDataCard with the data actions.
 */
#include "app/agent/workspace/cards/agent_output_views.h"

#include "app/agent/workspace/cards/card_blocks.h"
#include "app/agent/workspace/cards/status_cards.h"
#include "app/agent/workspace/cards/structured_output_card.h"

namespace corvana {

QWidget *buildAgentOutputView(const Json &card, const AgentOutputViewActions &actions, QWidget *parent)
{
    // A card that is no map or has no text "type" gives null, and buildAgentOutputCard turns that
    // into its notice.
    if (!card.is_object())
        return nullptr;
    const auto type = card.find("type");
    if (type == card.end() || !type->is_string())
        return nullptr;
    const QString name = json::toQString(type->get<std::string>());
    if (name == u"credit_exhausted")
        return new CreditStopCard(card, actions.dismiss, parent);
    if (name == u"error_boundary")
        return new ErrorBoundaryCard(card, actions.retry, actions.dismiss, parent);
    if (name == u"structured_output")
        return new StructuredOutputCard(json::stringAt(card, "scenario").value_or(QString()), cards::mapAt(card, "data"),
                                        actions.partnerKind, actions.enhancedPartners, actions.deepen, parent);
    return buildOutputDataCard(card, actions.data, parent);
}

} // namespace corvana
