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

// The executor's CRM write rows and the war report: each write is one job of
// the repositories' steps with its outbox entries, and records one undo entry
// when it went through. None for a name that is not one of these rows.
QCoro::Task<std::optional<QString>> runLocalWriteTool(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db,
                                                      QString name, Json args);

struct UndoOutcome
{
    QString text{};
    // Nothing was changed and a retry may go through (a failed outbox write).
    bool keepEntry = false;
};

// Reverts one entry of the kinds above on the entry's database. A target that
// changed after the write is left as it is. None for a kind of another area.
QCoro::Task<std::optional<UndoOutcome>> undoLocalWrite(std::shared_ptr<LocalDatabase> db, UndoEntry entry);

} // namespace corvana
