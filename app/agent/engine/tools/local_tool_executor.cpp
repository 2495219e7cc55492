/*
 * Takes a tool call by name, runs it against one space's database and keeps the list that lets
 * recent writes be undone. Both execute overloads end in dispatch, which tries extension tools,
 * skills, the read table and the write tools in that order, then a few fixed replies, and the
 * first step that answers wins. While the write step runs, its space sits in two member slots;
 * recordUndo copies them into the entry, and undoLast later compares them with the current space
 * before it reverts anything. The hooks let a step be replaced without touching this order.
 */
#include "app/agent/engine/tools/local_tool_executor.h"

#include "app/agent/engine/loop/write_flow.h"
#include "app/agent/engine/tools/extension_tools.h"
#include "app/agent/engine/tools/read_tools.h"
#include "app/agent/engine/tools/skill_tools.h"
#include "app/agent/engine/tools/tool_aliases.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/engine/writes/memory_schedule_tools.h"
#include "app/agent/engine/writes/write_tools.h"

#include "app/core/ecma_regex.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace corvana {

namespace {

const QHash<QString, ReadTool> &readTools()
{
    // Built once, on the first call. The keys are the names left after toolRunFor has resolved an
    // alias, so an alias needs no row here.
    static const QHash<QString, ReadTool> tools{
        {QStringLiteral("search_clients"), &searchClientsTool},
        {QStringLiteral("get_client_detail"), &getClientDetailTool},
        {QStringLiteral("get_followups"), &getFollowupsTool},
        {QStringLiteral("get_sales_stats"), &getSalesStatsTool},
        {QStringLiteral("get_daily_brief"), &getDailyBriefTool},
        {QStringLiteral("list_followup_reminders"), &listFollowupRemindersTool},
        {QStringLiteral("list_clients"), &listClientsTool},
        {QStringLiteral("get_client_summary"), &getClientSummaryTool},
        {QStringLiteral("get_client_projects"), &getClientProjectsTool},
        {QStringLiteral("count_clients"), &countClientsTool},
        {QStringLiteral("get_sales_funnel"), &getSalesFunnelTool},
        {QStringLiteral("list_contracts"), &listContractsTool},
        {QStringLiteral("list_followups_all"), &listFollowupsAllTool},
        {QStringLiteral("list_pending_items"), &listPendingItemsTool},
        {QStringLiteral("list_today_actions"), &listTodayActionsTool},
        {QStringLiteral("navigate_to"), &navigateToTool},
        {QStringLiteral("help"), &helpTool},
        {QStringLiteral("cannot_do"), &cannotDoTool},
        {QStringLiteral("search_contacts"), &searchContactsTool},
    };
    return tools;
}

// Names models use for a write that is a confirmed tool of its own here.
const QHash<QString, QString> &writeStandIns()
{
    // Read only after the write step has declined the name. The mapped tool is not run:
    // draft_followup, for instance, gets an error telling the model to call save_followup, which
    // keeps the user's confirmation in the path.
    static const QHash<QString, QString> names{
        {QStringLiteral("draft_followup"), QStringLiteral("save_followup")},
        {QStringLiteral("draft_archive_pending"), QStringLiteral("archive_pending")},
        {QStringLiteral("generate_war_report"), QStringLiteral("save_war_report")},
        {QStringLiteral("save_contact"), QStringLiteral("save_client")},
    };
    return names;
}

// Null, an array or a plain value becomes {}, so the tools behind dispatch can look up keys
// without checking the type first.
Json objectOrEmpty(Json args)
{
    return args.is_object() ? std::move(args) : Json::object();
}

// The undo window: an entry older than this answers the window text.
constexpr qint64 undoWindowUs = 300LL * 1'000'000;

// Sets the space of the write running for the entries it records (and the
// switch counter as the write started, for a write without a scope), and puts
// back the ones before when the write ends (also by an exception).
class WriteScopeGuard
{
public:
    // Members are initialised in the order they are declared, and both exchanges work on the
    // caller's slots: each saves the old value and installs the new one in a single step. The
    // generation is read here, at the start of the write, so a space switch during the write does
    // not alter what its entries record.
    WriteScopeGuard(std::optional<TenantScope> &slot, std::optional<quint64> &generationSlot,
                    std::optional<TenantScope> scope)
        : m_slot(slot)
        , m_generationSlot(generationSlot)
        , m_before(std::exchange(slot, std::move(scope)))
        , m_generationBefore(std::exchange(generationSlot, TenantScope::generation()))
    {
    }
    ~WriteScopeGuard()
    {
        // Putting the old values back, instead of clearing the slots, lets a write nested in
        // another return to the outer write's space.
        m_slot = std::move(m_before);
        m_generationSlot = m_generationBefore;
    }
    // A copy would restore the slots a second time.
    WriteScopeGuard(const WriteScopeGuard &) = delete;
    WriteScopeGuard &operator=(const WriteScopeGuard &) = delete;

private:
    // References into the executor, which must therefore outlive the guard.
    std::optional<TenantScope> &m_slot;
    std::optional<quint64> &m_generationSlot;
    std::optional<TenantScope> m_before;
    std::optional<quint64> m_generationBefore;
};

} // namespace

bool LocalToolExecutor::servesReadTool(const QString &name)
{
    // Checks the table by exact name only; an alias of a read tool answers false.
    return readTools().contains(name);
}

// ---------------------------------------------------------------- hooks

QCoro::Task<std::optional<QString>> LocalToolHooks::runExtensionTool(QString name, Json args)
{
    // The corvana:: qualifier is needed: inside this member the bare name would find the member
    // itself and recurse without end.
    co_return co_await corvana::runExtensionTool(std::move(name), std::move(args));
}

QCoro::Task<QString> LocalToolHooks::runSkillTool(LocalToolExecutor &executor, QString name, Json args)
{
    co_return corvana::runSkillTool(executor, name, args);
}

QCoro::Task<std::optional<QString>> LocalToolHooks::runWriteTool(LocalToolExecutor &executor,
                                                                  std::shared_ptr<LocalDatabase> db, QString name,
                                                                  Json args)
{
    // Memories and schedule events first; the rest are the synchronised rows.
    auto keeping = runMemoryScheduleTool(executor, db, name, args);
    // None means the name belongs to the other group of writes. The name and arguments were passed
    // as copies above because the second call still needs them; only that last call may move them.
    std::optional<QString> kept = co_await keeping;
    if (kept)
        co_return kept;
    co_return co_await runLocalWriteTool(executor, std::move(db), std::move(name), std::move(args));
}

QCoro::Task<std::optional<QString>> LocalToolHooks::resolveClientId(std::shared_ptr<LocalDatabase> db, QString name)
{
    // A name of nothing but white space, or a missing database, resolves to none without a query.
    const QString key = trimWhiteSpace(name);
    if (key.isEmpty() || !db)
        co_return std::nullopt;
    LocalClientRepo repo(std::move(db));
    co_return co_await repo.resolveIdByName(key);
}

// ---------------------------------------------------------------- executor

LocalToolExecutor &LocalToolExecutor::instance()
{
    static LocalToolExecutor executor;
    return executor;
}

LocalToolExecutor::LocalToolExecutor()
    : m_hooks(std::make_unique<LocalToolHooks>())
{
}

LocalToolExecutor::~LocalToolExecutor() = default;

void LocalToolExecutor::setHooks(std::unique_ptr<LocalToolHooks> hooks)
{
    // Null brings back the default hooks, so m_hooks is never empty and dispatch can use it
    // unchecked.
    m_hooks = hooks ? std::move(hooks) : std::make_unique<LocalToolHooks>();
}

QCoro::Task<QString> LocalToolExecutor::execute(QString toolName, Json args)
{
    // No scope is taken here; dispatch captures one itself, and only if the name turns out to be a
    // write.
    co_return co_await dispatch(LocalDatabase::current(), std::move(toolName), objectOrEmpty(std::move(args)),
                                std::nullopt);
}

QCoro::Task<QString> LocalToolExecutor::execute(QString toolName, Json args, TenantScope scope)
{
    // A turn started in another space: nothing of this one is read or written.
    if (!scope.isCurrent())
        co_return toolError(QStringLiteral("当前空间已切换，本次工具调用未执行，请在新空间重新提问。"));
    // Fetched in a statement of its own because the call below moves scope, and the order in which
    // arguments are evaluated is unspecified.
    std::shared_ptr<LocalDatabase> db = scope.database();
    co_return co_await dispatch(std::move(db), std::move(toolName), objectOrEmpty(std::move(args)), std::move(scope));
}

QCoro::Task<QString> LocalToolExecutor::dispatch(std::shared_ptr<LocalDatabase> db, QString toolName, Json args,
                                                 std::optional<TenantScope> scope)
{
    // Passed as copies, since a none answer sends the same name and arguments on to the steps
    // below.
    auto extension = co_await m_hooks->runExtensionTool(toolName, args);
    if (extension)
        co_return *extension;
    if (toolName.startsWith(QStringLiteral("skill_")))
        co_return co_await m_hooks->runSkillTool(*this, toolName, args);

    // The resolved name serves only the read table; the write step and the fixed replies below see
    // the name as it was called.
    const QString runs = toolRunFor(toolName);
    if (const ReadTool tool = readTools().value(runs))
        co_return co_await tool(db, args);
    // A write keeps its space with its undo entry: without a scope of the
    // caller's, the current one is taken now.
    if (!scope && isSupportedWriteTool(toolName)) {
        // The database is replaced together with the scope, so that the write and its undo entry
        // refer to the same space. If none can be captured, db stays as it was and the generation
        // recorded by the guard identifies the space.
        scope = co_await TenantScope::capture();
        if (scope)
            db = scope->database();
    }
    std::optional<QString> written;
    {
        // The guard must exist before the write starts, because recordUndo reads the slots during
        // it. The block ends the guard as soon as the write is done. Names that are not writes
        // pass through here too and come back as none.
        const WriteScopeGuard guard(m_writeScope, m_writeGeneration, std::move(scope));
        auto writing = m_hooks->runWriteTool(*this, db, toolName, args);
        written = co_await writing;
    }
    if (written)
        co_return *written;

    // Nothing is written: the preview is echoed for the user to confirm, and a missing one becomes
    // null so that the key is present either way.
    if (toolName == QStringLiteral("propose_write")) {
        Json reply = Json::object();
        reply["status"] = "awaiting_user_confirm";
        reply["preview"] = args.contains("preview") ? args.at("preview") : Json(nullptr);
        co_return toolJson(reply);
    }
    if (toolName == QStringLiteral("clarify")) {
        Json reply = Json::object();
        reply["status"] = "clarify";
        reply["message"] = args.contains("message") ? args.at("message") : Json(nullptr);
        co_return toolJson(reply);
    }
    if (const QString write = writeStandIns().value(toolName); !write.isEmpty())
        co_return toolError(QStringLiteral("「") + toolName + QStringLiteral("」不是本地工具，请改用 ") + write
                            + QStringLiteral("（经用户确认后执行）。"));
    if (toolName == QStringLiteral("export_clients_xlsx"))
        co_return toolSuccess(QStringLiteral("全量导出属于 L2 能力，当前版本请在列表页使用导出功能。"));

    Logger::warning(QStringLiteral("未知的本地工具：") + (toolName.isEmpty() ? QStringLiteral("(空工具名)") : toolName),
                    QStringLiteral("LocalToolExecutor"));
    co_return toolError(QStringLiteral("该操作暂不支持本地执行：")
                        + (toolName.isEmpty() ? QStringLiteral("(空工具名)") : toolName));
}

QCoro::Task<std::optional<LocalClient>> LocalToolExecutor::findLocalClient(QString key)
{
    co_return co_await findLocalClientIn(LocalDatabase::current(), std::move(key));
}

QCoro::Task<std::optional<QString>> LocalToolExecutor::resolveClientId(QString name)
{
    // Goes through the hook, as resolveClientIdIn does, so a replaced resolver serves both.
    co_return co_await m_hooks->resolveClientId(LocalDatabase::current(), std::move(name));
}

QCoro::Task<std::optional<QString>> LocalToolExecutor::resolveClientIdIn(std::shared_ptr<LocalDatabase> db,
                                                                         QString name)
{
    co_return co_await m_hooks->resolveClientId(std::move(db), std::move(name));
}

void LocalToolExecutor::recordUndo(const QString &tool, const QString &targetId, Json args, Json stamps)
{
    // Filled by position, so the order of UndoEntry's first four fields matters; tool and targetId
    // are both strings, and swapping them would still compile. The time taken here starts the undo
    // window.
    UndoEntry entry{tool, DateTime::now(), std::move(args), targetId};
    // Copied, not moved, so that one write can record several entries.
    entry.scope = m_writeScope;
    // Outside a running write the slot is empty and the present generation is used.
    entry.tenantGeneration = m_writeGeneration.value_or(TenantScope::generation());
    entry.stamps = std::move(stamps);
    m_undoEntries.push_back(std::move(entry));
}

QCoro::Task<QString> LocalToolExecutor::undoLast()
{
    if (m_undoEntries.empty())
        co_return QStringLiteral("没有可撤销的写操作。");
    const UndoEntry &newest = m_undoEntries.back();
    // Exactly 300 seconds still passes; a write at 10:00:00 can be undone at 10:05:00 but not at
    // 10:05:01. An expired entry stays on the list, and as only the newest is looked at, older
    // ones stay out of reach as well.
    if (DateTime::now().microsecondsSinceEpoch() - newest.at.microsecondsSinceEpoch() > undoWindowUs)
        co_return QStringLiteral("已超过 5 分钟撤销窗口，无法撤销该操作。");
    // Taken off first: a second undo while this one runs goes to the entry before it.
    const size_t index = m_undoEntries.size() - 1;
    // The list can change while the undo is awaited, so the saved index is clamped when the entry
    // goes back. An entry from index 4 returns to 4 if the list has grown, ahead of newer entries,
    // but goes to the end at 2 if only two remain. The reference newest is not to be used after
    // the pop.
    UndoEntry entry = std::move(m_undoEntries.back());
    m_undoEntries.pop_back();
    // An entry of another space has already left the list at this point, so the next undo reaches
    // the one before it.
    const bool current = entry.scope ? entry.scope->isCurrent() : entry.tenantGeneration == TenantScope::generation();
    if (!current)
        co_return QStringLiteral("撤销失败：该写入属于其他空间。");
    std::shared_ptr<LocalDatabase> db = entry.scope ? entry.scope->database() : LocalDatabase::current();
    // The database is shared by copy because the second attempt below may need it; none means this
    // kind of write is not handled there.
    auto undoing = undoLocalWrite(db, entry);
    std::optional<UndoOutcome> outcome = co_await undoing;
    if (!outcome) {
        // Memories and schedule events live outside the synchronised rows.
        auto undoingKept = undoMemoryScheduleWrite(std::move(db), entry);
        const std::optional<QString> text = co_await undoingKept;
        if (text)
            outcome = UndoOutcome{*text};
    }
    // Neither undo knew the tool; the entry is dropped, not put back.
    if (!outcome)
        co_return QStringLiteral("该操作类型（") + entry.tool + QStringLiteral("）无法自动撤销，已跳过。");
    // Nothing was changed: the entry stays for another try.
    if (outcome->keepEntry)
        m_undoEntries.insert(m_undoEntries.begin() + qsizetype(std::min(index, m_undoEntries.size())), std::move(entry));
    co_return outcome->text;
}

// Only hands the entry over: neither the time window nor the space is checked, and nothing is
// reverted.
std::optional<UndoEntry> LocalToolExecutor::takeLastUndo()
{
    if (m_undoEntries.empty())
        return std::nullopt;
    UndoEntry last = std::move(m_undoEntries.back());
    m_undoEntries.pop_back();
    return last;
}

void LocalToolExecutor::clearUndo()
{
    m_undoEntries.clear();
}

void LocalToolExecutor::countUnknownSkill(const QString &name)
{
    // A name not seen before is inserted with 0, so its first miss counts 1.
    m_missingSkillCounts[name] += 1;
}

void LocalToolExecutor::resetSkillMissCounts()
{
    m_missingSkillCounts.clear();
}

} // namespace corvana
