#pragma once

#include "app/crm/deals/widgets/project_flows.h"
#include "app/shell_api/area_slots.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace corvana {

class PreferencesStore;

inline const QString kWonPromptDismissedKey = QStringLiteral("won_contract_prompt_dismissed_projects");
// The older single flag; removed whenever a deal joins the list.
inline const QString kWonPromptDismissedLegacyKey = QStringLiteral("won_contract_prompt_dismissed");

// The contract creation dialog for the page's client and a won deal; true
// when a contract was created. The contracts area sets the slot; unset, the
// hand-off ends after its pause.
template <>
struct AreaSlotSignature<AreaSlot::contractCreation>
{
    using type = QCoro::Task<bool>(QWidget *context, Client client, QString dealId, QString dealName);
};

// The pauses of the hand-offs (tests shorten them).
struct WonPromptTimings
{
    std::chrono::milliseconds beforePrompt{300};
    std::chrono::milliseconds beforeContract{500};
};
void setWonPromptTimings(WonPromptTimings timings);

// After a pause, while the page is shown: the contract dialog; a created
// contract gives "合同创建成功" and reloads the deals and contracts.
QCoro::Task<> openContractCreation(DealPage page, QString dealId, QString dealName);

// "商机已赢单": "create", "later" or "never"; none when dismissed by a tap outside.
QCoro::Task<std::optional<QString>> wonContractPromptDialog(QWidget *context, QString dealName);

[[nodiscard]] bool isWonContractPromptDismissed(const PreferencesStore &preferences, const QString &dealId);
// The list without the id, then the id; the older flag goes.
void dismissWonContractPrompt(PreferencesStore &preferences, const QString &dealId);

// Run by the client page after a saved follow-up moved a deal to "won": after
// a pause, unless "不再提醒" was chosen for the deal, the prompt, then its answer.
QCoro::Task<> handleWonContractChoice(DealPage page, QString dealId, QString dealName);

} // namespace corvana
