/*
 * Keeps the on-device memories as one JSON array in the preferences and changes them by reading
 * the whole list, editing it and writing it back. The public methods resolve the account key and
 * pass it to readFrom() and writeTo(), which take no lock themselves and rely on the caller
 * holding storeLock(). A replaced memory is not erased but linked to its successor through
 * supersededById, and only memories without that link are active.
 */
#include "app/agent/memory/local_memory_store.h"

#include "app/agent/memory/account_key.h"
#include "app/core/agent_config_revision.h"
#include "app/core/date_time.h"
#include "app/core/preferences_store.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>

namespace corvana {

namespace {

const QString memoriesKey = QStringLiteral("agent_memories_v1");

// A function-local static is created on first use and its creation is thread-safe. The mutex is
// not recursive, so a method holding it must not call another that locks.
QMutex &storeLock()
{
    static QMutex lock;
    return lock;
}

// No key, no stored text, and text that is not a JSON array all read as an empty list, so callers
// need no error path.
std::vector<LocalMemory> readFrom(const std::optional<QString> &key)
{
    std::vector<LocalMemory> out;
    if (!key)
        return out;
    const std::optional<QString> text = PreferencesStore::instance().getString(*key);
    if (!text || text->isEmpty())
        return out;
    const std::optional<Json> parsed = json::parse(*text);
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &element : *parsed) {
        if (!element.is_object())
            continue;
        try {
            out.push_back(LocalMemory::fromJson(element));
        } catch (const std::exception &) {
            // A single bad element is left out; the next write drops it.
        }
    }
    return out;
}

// Without an account key there is nowhere to write, so it throws rather than dropping the data
// silently. The revision is raised only after the preferences accepted the text.
void writeTo(const std::optional<QString> &key, const std::vector<LocalMemory> &memories)
{
    if (!key)
        throw PreferencesWriteError(memoriesKey);
    Json array = Json::array();
    for (const LocalMemory &memory : memories)
        array.push_back(memory.toJson());
    if (!PreferencesStore::instance().setString(*key, json::dump(array)))
        throw PreferencesWriteError(*key);
    raiseAgentConfigRevision();
}

} // namespace

std::vector<LocalMemory> LocalMemoryStore::readAll()
{
    QMutexLocker locker(&storeLock());
    return readFrom(accountPreferenceKey(memoriesKey));
}

// Takes no lock of its own because readAll() does; sorting works on a private copy. Equal
// confidences keep their storage order.
std::vector<LocalMemory> LocalMemoryStore::list()
{
    std::vector<LocalMemory> all = readAll();
    std::erase_if(all, [](const LocalMemory &m) { return !m.isActive(); });
    std::stable_sort(all.begin(), all.end(),
                     [](const LocalMemory &a, const LocalMemory &b) { return a.confidence > b.confidence; });
    return all;
}

bool LocalMemoryStore::remove(const QString &id)
{
    QMutexLocker locker(&storeLock());
    const std::optional<QString> key = accountPreferenceKey(memoriesKey);
    const std::vector<LocalMemory> all = readFrom(key);
    const auto target = std::find_if(all.begin(), all.end(), [&](const LocalMemory &m) { return m.id == id; });
    if (target == all.end())
        return false;
    // Memories that pointed to the removed one inherit its successor. With A replaced by B and B
    // by C, removing B links A to C; removing C instead leaves B without a successor, so B is
    // active again.
    const std::optional<QString> successor = target->supersededById;
    std::vector<LocalMemory> kept;
    for (LocalMemory memory : all) {
        if (memory.id == id)
            continue;
        if (memory.supersededById == id)
            memory.supersededById = successor;
        kept.push_back(std::move(memory));
    }
    writeTo(key, kept);
    return true;
}

void LocalMemoryStore::writeAll(const std::vector<LocalMemory> &memories)
{
    QMutexLocker locker(&storeLock());
    writeTo(accountPreferenceKey(memoriesKey), memories);
}

std::pair<LocalMemory, std::optional<LocalMemory>> LocalMemoryStore::save(const QString &category, const QString &key,
                                                                          const QString &value, double confidence)
{
    QMutexLocker locker(&storeLock());
    const std::optional<QString> storeKey = accountPreferenceKey(memoriesKey);
    std::vector<LocalMemory> all = readFrom(storeKey);

    const DateTime now = DateTime::now();
    QSet<QString> taken;
    for (const LocalMemory &m : all)
        taken.insert(m.id);
    // Two saves within one clock tick would share an id, and a delete or an
    // undo would then take both: move on until the id is free.
    qint64 micros = now.microsecondsSinceEpoch();
    while (taken.contains(QStringLiteral("mem_") + QString::number(micros)))
        ++micros;

    LocalMemory created;
    created.id = QStringLiteral("mem_") + QString::number(micros);
    created.category = category;
    created.key = key;
    created.value = value;
    created.confidence = std::clamp(confidence, 0.0, 1.0);
    created.createdAt = now.toLocal().toIso8601String();
    created.source = QStringLiteral("agent_tool");

    std::optional<LocalMemory> old;
    for (LocalMemory &m : all) {
        if (m.category == category && m.key == key && m.isActive()) {
            // Copied before the link is set, so the caller receives the replaced memory as it was
            // while active. The new memory joins the list after this loop and cannot match itself.
            old = m;
            m.supersededById = created.id;
            break;
        }
    }
    all.push_back(created);
    // Keeps the newest kMaxMemories by createdAt: with 501 entries the first after sorting is
    // dropped. Superseded memories count towards the limit too.
    if (all.size() > std::size_t(kMaxMemories)) {
        std::stable_sort(all.begin(), all.end(),
                         [](const LocalMemory &a, const LocalMemory &b) { return a.createdAt < b.createdAt; });
        all.erase(all.begin(), all.end() - kMaxMemories);
    }
    writeTo(storeKey, all);
    return {created, old};
}

} // namespace corvana
