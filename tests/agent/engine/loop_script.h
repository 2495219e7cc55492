#pragma once

#include "app/agent/engine/working_memory.h"
#include "app/core/json.h"
#include "tests/support/fake_llm_routes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace corvana::test {

// One scripted model step that calls these tools, in order.
[[nodiscard]] llm_routes::ScriptedAnswer calling(const QList<std::pair<QString, Json>> &calls);
[[nodiscard]] llm_routes::ScriptedAnswer calling(const QString &name, Json args = Json::object());

// The "action" of every trace entry, in order.
[[nodiscard]] QStringList actionsOf(const Json &trace);
// The texts of the run's notes of one kind ("__system__", "__critic__", …).
[[nodiscard]] QStringList notesOf(const WorkingMemory &memory, const QString &tool);
// The data of the recorded run events of one name, in order.
[[nodiscard]] QList<Json> eventsNamed(const QList<std::pair<QString, Json>> &events, const QString &name);

} // namespace corvana::test
