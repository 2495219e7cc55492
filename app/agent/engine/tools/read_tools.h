/*
 * Gives the model's read calls one common shape: the tools take the local database and the JSON
 * arguments and return the reply text as a coroutine. Because their signatures match ReadTool
 * exactly, plain function pointers to them can sit in one table. Database and arguments are passed
 * by value, so the coroutine frame owns them and they outlive a suspension. findLocalClientIn is
 * the exception, a lookup that returns a row instead of reply text.
 */
#pragma once

#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

// A forward declaration is enough, since shared_ptr may be declared over an incomplete type.
class LocalDatabase;

// The read rows of the executor's table; each reads the database it is given.
using ReadTool = QCoro::Task<QString> (*)(std::shared_ptr<LocalDatabase> db, Json args);

// --- clients ---
QCoro::Task<QString> searchClientsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> getClientDetailTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> getSalesStatsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> listClientsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> getClientSummaryTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> getClientProjectsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> countClientsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> getSalesFunnelTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> searchContactsTool(std::shared_ptr<LocalDatabase> db, Json args);

// --- work items ---
QCoro::Task<QString> getFollowupsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> getDailyBriefTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> listFollowupRemindersTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> listContractsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> listFollowupsAllTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> listPendingItemsTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> listTodayActionsTool(std::shared_ptr<LocalDatabase> db, Json args);
// Takes the database without reading it, only to fit the ReadTool signature; helpTool and
// cannotDoTool do the same.
QCoro::Task<QString> navigateToTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> helpTool(std::shared_ptr<LocalDatabase> db, Json args);
QCoro::Task<QString> cannotDoTool(std::shared_ptr<LocalDatabase> db, Json args);

// The lookup of findLocalClient on one database.
QCoro::Task<std::optional<LocalClient>> findLocalClientIn(std::shared_ptr<LocalDatabase> db, QString key);

} // namespace corvana
