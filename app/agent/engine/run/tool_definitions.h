#pragma once

#include "app/agent/partners/partner.h"
#include "app/core/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The tool definitions shipped with the engine: one for every tool the
// executor serves and for the engine's own tools.
inline constexpr char toolDefinitionsAsset[] = "data/agent/tools/tool_definitions.json";

// The function name of a definition in the chat-completions shape, else its
// top-level "name"; empty when neither is a text.
[[nodiscard]] QString toolDefinitionName(const Json &definition);

// The asset's "tools" list; throws when the asset is not an object holding a
// list. An entry that is not a map is left out with one warning.
[[nodiscard]] Json loadToolDefinitions();

// web_search (with a key), the enabled MCP connectors' tools, and web_fetch
// (with a key or a connector).
QCoro::Task<Json> buildExtraTools();

// One "skill_" tool per enabled local skill, then per cached cloud skill; a
// name already made is skipped, so a local skill wins over a cloud one.
[[nodiscard]] Json buildSkillTools();

// Letters, digits, "_" and "-" kept, anything else "_", lower-cased.
[[nodiscard]] QString skillToolName(const QString &text);

// Without a partner or a tool list every definition; else the engine tools,
// the listed ones and those a listed one grants, in their order.
[[nodiscard]] Json filterToolDefinitions(const Json &definitions, const std::optional<PartnerConfig> &partner);

// The partner's ids that neither a definition nor a fast path serves (nor
// one they grant), sorted and once each; engine tools never count.
[[nodiscard]] QStringList unavailablePartnerToolIds(const PartnerConfig &partner, const Json &definitions);

// Logs the partner's unavailable ids once per partner and id set; `warned`
// keeps the sets already logged.
void warnUnavailablePartnerTools(QSet<QString> &warned, const std::optional<PartnerConfig> &partner,
                                 const Json &definitions);

} // namespace corvana
