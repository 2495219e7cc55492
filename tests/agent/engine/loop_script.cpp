/*
 * Helpers for scripted runs: they build model answers that call tools, then read back what a run
 * left in its trace, memory and events. The lists they return keep the order of the run.
 */
#include "tests/agent/engine/loop_script.h"

namespace corvana::test {

llm_routes::ScriptedAnswer calling(const QList<std::pair<QString, Json>> &calls)
{
    llm_routes::ScriptedAnswer answer;
    for (const auto &[name, args] : calls)
        answer.toolCalls.push_back(Json{{"name", json::toStd(name)}, {"arguments", args}});
    return answer;
}

llm_routes::ScriptedAnswer calling(const QString &name, Json args)
{
    return calling({{name, std::move(args)}});
}

QStringList actionsOf(const Json &trace)
{
    QStringList actions;
    // An entry without an action adds an empty string, so positions still match the trace.
    for (const Json &entry : trace)
        actions << json::stringAt(entry, "action").value_or(QString());
    return actions;
}

QStringList notesOf(const WorkingMemory &memory, const QString &tool)
{
    QStringList notes;
    // A step without an error adds an empty note, so the list length is the number of the tool's
    // steps.
    for (const WorkingMemoryStep &step : memory.steps)
        if (step.tool == tool)
            notes << step.error.value_or(QString());
    return notes;
}

QList<Json> eventsNamed(const QList<std::pair<QString, Json>> &events, const QString &name)
{
    QList<Json> found;
    for (const auto &[event, data] : events)
        if (event == name)
            found << data;
    return found;
}

} // namespace corvana::test
