#pragma once

#include "app/agent/memory/memory_records.h"

#include <optional>
#include <utility>
#include <vector>

namespace corvana {

// The on-device agent's memories, one list per account in the preferences
// ("agent_memories_v1_" + the personal space's tenant id). Every operation
// takes the account's key when it is called and runs whole under one lock, so
// a save of the agent and a delete on a screen never lose each other's write
// and a space switch never writes into another account's list. Writes throw
// PreferencesWriteError when the preferences could not be saved.
class LocalMemoryStore
{
public:
    static constexpr int kMaxMemories = 500;

    // Every stored memory, superseded ones included, in storage order. Never fails.
    [[nodiscard]] static std::vector<LocalMemory> readAll();
    // The active memories, highest confidence first.
    [[nodiscard]] static std::vector<LocalMemory> list();
    // Removes the memory with this id and relinks its chain; false when none has it.
    static bool remove(const QString &id);
    static void writeAll(const std::vector<LocalMemory> &memories);
    // The write a confirmed memory proposal runs: the new memory replaces the
    // active one of the same category and key (returned second).
    static std::pair<LocalMemory, std::optional<LocalMemory>> save(const QString &category, const QString &key,
                                                                   const QString &value, double confidence);
};

} // namespace corvana
