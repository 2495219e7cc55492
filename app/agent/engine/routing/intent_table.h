#pragma once

#include "app/core/json.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace corvana {

struct WorkingMemory;

// The nine intent ids; INT-UNKNOWN is also the default.
namespace intent_id {
inline constexpr char16_t crmEntity[] = u"INT-CRM-ENTITY";
inline constexpr char16_t crmRead[] = u"INT-CRM-READ";
inline constexpr char16_t crmAnalysis[] = u"INT-CRM-ANALYSIS";
inline constexpr char16_t hybridIntel[] = u"INT-HYBRID-INTEL";
inline constexpr char16_t explicitWeb[] = u"INT-EXPLICIT-WEB";
inline constexpr char16_t writeFlow[] = u"INT-WRITE-FLOW";
inline constexpr char16_t generalKnowledge[] = u"INT-GENERAL-KNOWLEDGE";
inline constexpr char16_t chitchat[] = u"INT-CHITCHAT";
inline constexpr char16_t unknown[] = u"INT-UNKNOWN";
} // namespace intent_id

// The run settings of one intent; rows are constants shared read-only.
struct IntentProfile
{
    QString intentId;
    bool enableSearchDefault = false;
    std::optional<QSet<QString>> allowedTools; // none: no restriction
    bool crmFirst = false;
    std::optional<QString> firstCallToolChoice;
    bool webAfterCrmMiss = false;
    bool lightweight = false;
    int historyWindow = 20;
    int observationLimit = 2000;
    bool useRetrievalContext = true;
};

class IntentTable
{
public:
    // The row of the id; an id not in the table gives INT-UNKNOWN's row.
    [[nodiscard]] static const IntentProfile &lookup(QStringView intentId);
};

[[nodiscard]] std::pair<int, int> intentStepRange(QStringView intentId);
[[nodiscard]] QString intentLabel(QStringView intentId);

// The web-search switch of one model call (iteration counts from 1).
[[nodiscard]] bool webSearchEnabledForStep(const IntentProfile &profile, int iteration, const WorkingMemory &memory);
// A CRM read of the run that came back with nothing.
[[nodiscard]] bool crmLookupCameBackEmpty(const WorkingMemory &memory);
// A CRM read of the run that came back with something.
[[nodiscard]] bool hasCrmLookup(const WorkingMemory &memory);

// The tool definitions the intent lets the model see, in their order. Engine
// tools, save_memory, skills ("skill_") and MCP tools ("mcp_") always pass.
[[nodiscard]] Json filterToolsForIntent(const Json &toolDefinitions, const QSet<QString> &allowedTools);
// What the model request shows: the filtered list when the profile has a tool
// set and the filter leaves a tool besides the engine's own, else all of them.
[[nodiscard]] Json toolsShownForIntent(const Json &toolDefinitions, const IntentProfile &profile);

} // namespace corvana
