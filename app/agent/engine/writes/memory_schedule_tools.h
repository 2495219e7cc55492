#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

class LocalDatabase;
class LocalToolExecutor;
struct UndoEntry;

// save_memory (the account's memory store) and create_calendar_event (the
// space's local schedule, no outbox): both run after a confirmed proposal and
// record their undo entry on `executor`. None for any other name. Bad
// arguments answer an error envelope; a memory store that cannot be written
// raises.
QCoro::Task<std::optional<QString>> runMemoryScheduleTool(LocalToolExecutor &executor,
                                                          std::shared_ptr<LocalDatabase> db, QString name, Json args);

// Reverts a "create_memory" or "create_calendar_event" entry and answers the
// undo's text; none for other kinds. A target changed since its write is
// left as it is.
QCoro::Task<std::optional<QString>> undoMemoryScheduleWrite(std::shared_ptr<LocalDatabase> db, const UndoEntry &entry);

} // namespace corvana
