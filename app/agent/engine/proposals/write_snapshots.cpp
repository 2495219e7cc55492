// The before-change snapshot the confirm card compares a write with.

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"

#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

namespace {

// Stands in for an old value that is missing or empty, so the comparison has a visible left side.
const QString emptyValueText = QStringLiteral("（空）");

// The client the arguments name: an id of a local client, else a name.
QCoro::Task<std::optional<Client>> argsClient(LocalToolExecutor &executor, Json args)
{
    std::shared_ptr<LocalDatabase> db = LocalDatabase::current();
    if (!db)
        co_return std::nullopt;
    LocalClientRepo repo(std::move(db));
    const QString id = anyTextArg(args, "client_id");
    if (!id.isEmpty()) {
        std::optional<Client> byId = co_await repo.getById(id);
        if (byId)
            co_return byId;
    }
    // Unlike writeClientId in write_proposals.cpp, an id that matches no client is not tried as a
    // name; only client_name is resolved.
    const QString name = anyTextArg(args, "client_name");
    if (name.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> resolved = co_await executor.resolveClientId(name);
    if (!resolved)
        co_return std::nullopt;
    // The resolver answers with an id alone, so the client's record has to be read in a second
    // step.
    co_return co_await repo.getById(*resolved);
}

QCoro::Task<Json> snapshotClientFields(LocalToolExecutor &executor, Json args)
{
    auto finding = argsClient(executor, args);
    const std::optional<Client> client = co_await finding;
    Json snapshot = Json::object();
    if (!client)
        co_return snapshot;
    snapshot["client_name"] = json::toStd(client->name);
    // Each key is both the argument the write carries and the name of its snapshot entry. The
    // "name" argument is the new name, while client_id or client_name finds the client.
    const struct
    {
        const char *key;
        const char *label;
        std::optional<QString> old;
    } fields[] = {
        {"name", "客户名称", client->name},
        {"industry", "行业", client->industry},
        {"city", "城市", client->city},
        {"level", "客户等级", client->customerLevel},
    };
    for (const auto &field : fields) {
        // Only fields the write gives a value for are compared: arguments with a city alone yield
        // client_name and city.
        if (anyTextArg(args, field.key).isEmpty())
            continue;
        const QString old = field.old && !field.old->isEmpty() ? *field.old : emptyValueText;
        snapshot[field.key] = Json{{"label", field.label}, {"old", json::toStd(old)}};
    }
    co_return snapshot;
}

QCoro::Task<Json> snapshotSalesStage(LocalToolExecutor &executor, Json args)
{
    auto finding = argsClient(executor, args);
    const std::optional<Client> client = co_await finding;
    if (!client)
        co_return Json::object();
    // A missing and an empty stage both count as initial. The dereference is reached only when the
    // test before it has shown a non-empty value.
    const QString old = client->defaultProjectStage.value_or(QString()).isEmpty() ? QStringLiteral("initial")
                                                                                : *client->defaultProjectStage;
    // The entry goes under the key the write carries: the preview reads the
    // new value from the argument of the same key.
    const bool byNewStage = !anyTextArg(args, "new_stage").isEmpty();
    // With both arguments given, new_stage is used and stage is ignored.
    const char *stageKey = byNewStage ? "new_stage" : "stage";
    const QString next = anyTextArg(args, stageKey);
    // A key shows the key it replaces; a label (or anything else) the label.
    const QString shown = isKnownSalesStage(next) ? old : salesStageLabel(old);
    Json snapshot = Json::object();
    snapshot["client_name"] = json::toStd(client->name);
    // old_raw keeps the stage key even when old shows a label: if the write names its stage by
    // label and the client is at initial, old is the label of initial and old_raw is "initial".
    snapshot[stageKey] = Json{{"label", "销售阶段"}, {"old", json::toStd(shown)}, {"old_raw", json::toStd(old)}};
    co_return snapshot;
}

} // namespace

QCoro::Task<Json> LocalToolExecutor::snapshotBeforeWrite(QString toolName, Json args)
{
    // Other writes get an empty object without touching the database.
    if (toolName != u"update_sales_stage" && toolName != u"update_client")
        co_return Json::object();
    // Arguments that are not an object become an empty one; argsClient then finds neither id nor
    // name, and the snapshot stays empty.
    if (!args.is_object())
        args = Json::object();
    QString failure;
    // Both reads are awaited inside the try, so a failed lookup ends as a log entry and an empty
    // object instead of an exception in the caller.
    try {
        if (toolName == u"update_sales_stage") {
            auto reading = snapshotSalesStage(*this, std::move(args));
            Json snapshot = co_await reading;
            co_return snapshot;
        }
        auto reading = snapshotClientFields(*this, std::move(args));
        Json snapshot = co_await reading;
        co_return snapshot;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    Json data = Json::object();
    data["error"] = json::toStd(failure);
    Logger::warning(QStringLiteral("改动前快照查询失败（确认卡不显示对比）"), QStringLiteral("LocalToolExecutor"), data);
    co_return Json::object();
}

} // namespace corvana
