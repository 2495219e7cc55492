#pragma once

#include "app/agent/engine/run/run_config.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

class LocalToolExecutor;

// propose_write: a write the model wants, checked and paused for the user's
// confirmation (a "plan_confirm" card). A write tool outside the list, a
// contact, or advice still owed gives the model a note and no card.
QCoro::Task<EngineToolOutcome> proposeWrite(EngineToolHandler handler, EngineToolCall call);

// The id arguments of a write (client_id, contact_id, pending_id): an id
// stays, a client name becomes its client's id, anything else is dropped so
// that no name reaches a write as an id. Other values are left as they are.
QCoro::Task<Json> normalizeWriteIds(EngineToolHandler handler, Json writeArgs);

// clarify: a question for the user, or a note when the model asks without a
// question or claims a client is missing before it looked.
QCoro::Task<EngineToolOutcome> handleClarify(EngineToolCall call);

// "商机「…」将变为「…」" when the write also moves a deal to another stage (a
// contract marks its deal won, a follow-up with a stage moves the client's
// default deal); none for every other write and when the deal stays.
QCoro::Task<std::optional<QString>> dealMoveNotice(LocalToolExecutor &executor, QString tool, Json args);

} // namespace corvana
