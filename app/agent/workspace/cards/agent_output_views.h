#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/workspace/cards/output_data_cards.h"
#include "app/core/json.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

// What the agent-output area hands the cards built here, beyond the data
// cards' actions.
struct AgentOutputViewActions
{
    OutputCardActions data;
    std::function<void()> dismiss;
    std::function<void(const QString &category)> retry;
    std::optional<QString> partnerKind;
    std::vector<Partner> enhancedPartners;
    std::function<void(const QString &partnerId, const QString &goal, const QString &observation)> deepen;
};

// The agent-output view of the current card for the types built here: the
// data cards, the war report view, the structured output with its deepen
// offer, the credit stop (with "简化请求") and the error card. Null for the
// other types, which the dispatcher places itself.
[[nodiscard]] QWidget *buildAgentOutputView(const Json &card, const AgentOutputViewActions &actions,
                                            QWidget *parent = nullptr);

} // namespace corvana
