#pragma once

#include "app/agent/llm/clients/llm_client.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

// The device's copy of each user model's connection data, for the on-device
// agent's direct calls. Secrets go through TokenStore::current() (the keychain,
// with its enciphered fallback); each id's configuration and the selected id
// are read from it once and kept in memory until logout, updated by the writes
// below. Failures of the store surface as exceptions.
namespace local_models {

struct StoredModel
{
    QString id;
    LocalModelConfig config;
};

inline constexpr auto keysItem = "local_llm_keys";
inline constexpr auto selectedItem = "local_llm_selected_model_id";
inline constexpr auto pendingKey = "agent_model_selector_pending_sync_v1";
inline constexpr auto autoChoice = "__auto__";

QCoro::Task<std::optional<LocalModelConfig>> load(QString id);
QCoro::Task<> save(QString id, LocalModelConfig config);
QCoro::Task<> remove(QString id);
QCoro::Task<std::vector<StoredModel>> listLocalModels();

QCoro::Task<QStringList> readLocalModelIds();
QCoro::Task<> setLocalModelListed(QString id, bool listed);

QCoro::Task<std::optional<QString>> readSelectedLocalModelId();
QCoro::Task<> writeSelectedLocalModelId(std::optional<QString> id);
// Writes, then raises agentConfigRevision.
QCoro::Task<> setSelectedLocalModel(std::optional<QString> id);

// The direct model the LLM route uses: the selected id's configuration, or none.
QCoro::Task<std::optional<LocalModelConfig>> selectedLocalModel();

// Drops the in-memory copies (logout, tests).
void forgetCachedModels();

} // namespace local_models

// The model picker's choice made while the backend did not answer.
struct PendingSyncResult
{
    bool synced = false;
    std::optional<QString> userModelId;
};

void storePendingModelSelection(std::optional<QString> value);
void recordPendingModelSelection(std::optional<QString> userModelId);
void clearPendingModelSelection();
[[nodiscard]] std::optional<QString> readPendingModelSelection();
// Sends the pending choice as the "agent_chat" binding; it stays pending when
// the save fails with a ModelApiError or answers false.
QCoro::Task<PendingSyncResult> syncPendingModelSelection(bool fallbackToPlatform);
// Tests: forget the in-memory pending value (as a restart does).
void forgetPendingModelSelectionForTests();

} // namespace corvana
