#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"
#include "app/data/local_db/tenant_scope.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalToolExecutor;

// One local write the undo can revert: what kind, when, what it needs to go
// back, and what was written (an id, or a file path for a war report).
struct UndoEntry
{
    QString tool{};
    DateTime at{};
    Json args = Json::object();
    QString targetId{};
    // The space the write went to; an undo after a switch writes nothing.
    // Without a scope (no token at the write) the switch counter stands in.
    std::optional<TenantScope> scope{};
    quint64 tenantGeneration = 0;
    // What the target looked like right after the write (updated_at per row,
    // size and mtime of a file): an undo leaves a target changed since alone.
    Json stamps = Json::object();
};

// The steps of the dispatch that other parts of the engine own: the web, MCP
// and report tools, the skill tools, the write tools and the client-name
// resolver of the writes. The base runs the engine's own (its resolver reads
// the space's clients); tests replace a step.
class LocalToolHooks
{
public:
    virtual ~LocalToolHooks() = default;
    // None for a name that is not an extension tool.
    virtual QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json args);
    // Names beginning "skill_".
    virtual QCoro::Task<QString> runSkillTool(LocalToolExecutor &executor, QString name, Json args);
    // None for a name that is not a write tool. The default runs the
    // executor's own write rows.
    virtual QCoro::Task<std::optional<QString>> runWriteTool(LocalToolExecutor &executor,
                                                             std::shared_ptr<LocalDatabase> db, QString name,
                                                             Json args);
    virtual QCoro::Task<std::optional<QString>> resolveClientId(std::shared_ptr<LocalDatabase> db, QString name);
};

// The tools of the on-device agent over the local data of one personal space.
// Every call answers one reply text (an envelope, a tool's own JSON or plain
// text); a wrongly typed argument or a database failure raises to the caller.
// One per process: it keeps the undo list and the missing-skill counts.
class LocalToolExecutor
{
public:
    [[nodiscard]] static LocalToolExecutor &instance();
    // A read tool of the executor's own table.
    [[nodiscard]] static bool servesReadTool(const QString &name);

    LocalToolExecutor();
    ~LocalToolExecutor();

    // On the current space's database.
    QCoro::Task<QString> execute(QString toolName, Json args);
    // On the scope's database; a scope gone stale answers an error envelope
    // and reads nothing.
    QCoro::Task<QString> execute(QString toolName, Json args, TenantScope scope);

    void setHooks(std::unique_ptr<LocalToolHooks> hooks);

    // The client of a lookup key: by id, by exact name, else the one client
    // whose name contains the key or is contained in it.
    QCoro::Task<std::optional<LocalClient>> findLocalClient(QString key);
    // The one client a name means (exact, else the one overlapping name), or none.
    QCoro::Task<std::optional<QString>> resolveClientId(QString name);
    // The same on a given database (the write tools work on their call's space).
    QCoro::Task<std::optional<QString>> resolveClientIdIn(std::shared_ptr<LocalDatabase> db, QString name);
    // What the confirm card compares for update_client and update_sales_stage
    // ({} for any other tool, and when the reads fail).
    QCoro::Task<Json> snapshotBeforeWrite(QString toolName, Json args);

    // The entry takes the space of the write that is running.
    void recordUndo(const QString &tool, const QString &targetId, Json args = Json::object(),
                    Json stamps = Json::object());
    [[nodiscard]] const std::vector<UndoEntry> &undoEntries() const { return m_undoEntries; }
    // The newest entry, taken off the list; none when the list is empty.
    std::optional<UndoEntry> takeLastUndo();
    void clearUndo();
    // Reverts the newest entry within five minutes of its write and answers
    // the text the undo banner shows.
    QCoro::Task<QString> undoLast();

    void countUnknownSkill(const QString &name);
    [[nodiscard]] const QMap<QString, int> &missingSkillCounts() const { return m_missingSkillCounts; }
    void resetSkillMissCounts();

private:
    QCoro::Task<QString> dispatch(std::shared_ptr<LocalDatabase> db, QString toolName, Json args,
                                  std::optional<TenantScope> scope);

    std::unique_ptr<LocalToolHooks> m_hooks;
    // The space of the write running now, for the entries it records.
    std::optional<TenantScope> m_writeScope;
    std::optional<quint64> m_writeGeneration;
    std::vector<UndoEntry> m_undoEntries;
    QMap<QString, int> m_missingSkillCounts;
};

} // namespace corvana
