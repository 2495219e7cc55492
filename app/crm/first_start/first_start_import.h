#pragma once

#include "app/crm/first_start/local_data_seeder.h"
#include "app/shell_api/area_slots.h"

#include <QtGlobal>

#include <functional>

namespace corvana {

class LocalDatabase;

// The retrieval index run that ends the import: the on-device retrieval sits
// above this layer and sets the slot; without it the import ends after its
// follow-on steps.
template <>
struct AreaSlotSignature<AreaSlot::ragIndexRebuild>
{
    using type = QCoro::Task<>(std::shared_ptr<LocalDatabase> db);
};

// What the import runs besides the copy; an unset index rebuild is the slot's.
struct FirstStartOptions
{
    std::shared_ptr<SeedSource> source{};
    std::function<QCoro::Task<>(std::shared_ptr<LocalDatabase>)> rebuildIndex{};
};

// The whole import for the current space with its follow-on steps (in the
// local data mode: default deals for every client, then attachment folders of
// follow-ups that are gone; then the index rebuild). Never fails; every step
// after the copy checks that the space is still the one it started for.
QCoro::Task<SeedResult> runFirstStartImport(FirstStartOptions options = {});
// For a personal space (tier free or pro): starts the import without waiting.
void runFirstStartImportIfPersonal();
// The agent's retry when its local data is not ready: at most once per 300 s.
// True when an import was started.
bool retriggerFirstStartImport();
// Tests: forget the last agent-triggered run.
void resetFirstStartRetriggerForTests();

inline constexpr qint64 retriggerIntervalSeconds = 300;

} // namespace corvana
