#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

// The router's answer for one turn; none as a whole answer sends the turn to
// the cloud agent.
struct LocalAgentReply
{
    QString text;
    QString kind;
    std::optional<Json> data;

    // A final refusal: the workspace does not fall back to the cloud for it.
    [[nodiscard]] static LocalAgentReply unavailable(QString text)
    {
        return LocalAgentReply{std::move(text), QStringLiteral("local_unavailable"), std::nullopt};
    }
};

// The write the user confirmed, handed to the run that continues the task.
struct ResumeState
{
    QString tool;
    Json result = Json::object();
    QString userTask;
};

// A run that continues a paused one ("react_loop") or executes a plan ("plan_exec").
struct SecondaryRunRequest
{
    QString source;
    std::optional<ResumeState> resumeState;
};

} // namespace corvana
