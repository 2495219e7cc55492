#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvana {

// One run's trace for the backend.
struct ExecutionTrace
{
    QString routingSource; // "fast_path", "react_loop", "plan_exec" or the secondary run's source
    QString sessionId;
    QString userInput;
    Json executionTrace = Json::array(); // the run's trace entries, as maps
    QString planStatus;
    qint64 totalCredit = 0;
    qint64 totalIterations = 0;
};

// The request body of a trace. Without consent the user's text and the steps
// stay on the device; the counters are sent either way.
[[nodiscard]] Json localRunRecord(const ExecutionTrace &trace, bool consent);

// Posts the trace for the space's device; nothing without a session id or a
// device id. Never throws: a failure is one warning and is not retried.
QCoro::Task<> uploadExecutionTrace(ExecutionTrace trace);

// The one trace entry of a keyword fast-path answer: the tool, its arguments
// in their "{key: value, ...}" text form and the answer's first 200 characters.
[[nodiscard]] Json fastPathTraceEntry(const QString &tool, const Json &args, const QString &answer);

} // namespace corvana
