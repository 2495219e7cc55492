#pragma once

#include "app/core/json.h"

#include <QString>

namespace corvana {

// One event of the agent's server-sent stream: its "event:" name and the
// JSON object of its "data:" lines.
struct SseEvent
{
    QString type;
    Json data = Json::object();
};

} // namespace corvana
