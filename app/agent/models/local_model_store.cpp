/*
 * Keeps each model's connection data in the token store under per-id items, next to a comma-joined
 * list of known ids and the selected id; the vision flag sits in the preferences. Reads go through
 * two in-memory caches tied to the current session, and the writes update those caches. save(),
 * remove() and setSelectedLocalModel() raise the configuration revision last, after their writes.
 * A separate part remembers a model choice that has not reached the backend, in memory and in the
 * preferences, and clears it once a sync succeeds.
 */
#include "app/agent/models/local_model_store.h"

#include "app/agent/models/model_api.h"
#include "app/core/agent_config_revision.h"
#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"

#include <QHash>

namespace corvana {

namespace local_models {

namespace {

// Keychain reads go over D-Bus; the configuration of each id and the
// selected id are read once and then kept here (none included).
QHash<QString, std::optional<LocalModelConfig>> &configCache()
{
    static QHash<QString, std::optional<LocalModelConfig>> cache;
    return cache;
}

// Two levels of optional: an empty outer one means not read yet, an empty inner one means read and
// nothing selected.
std::optional<std::optional<QString>> &selectedCache()
{
    static std::optional<std::optional<QString>> cache;
    return cache;
}

// The session the copies were read in; a logout or another sign-in drops them.
QString &cacheOwner()
{
    static QString owner;
    return owner;
}

// Runs before a cache is read. The owner text is empty when logged out; a session with neither
// email nor tenant gives "in:/", so it still differs from the logged-out state.
void checkOwner()
{
    const ApiClient::Session &session = ApiClient::instance().session();
    const QString owner = session.isLoggedIn ? QStringLiteral("in:") + session.userEmail.value_or(QString())
                                                   + QLatin1Char('/') + session.tenantId.value_or(QString())
                                             : QString();
    if (owner == cacheOwner())
        return;
    configCache().clear();
    selectedCache().reset();
    cacheOwner() = owner;
}

// Id "m1" with suffix "api_key" gives "local_llm_m1_api_key". readConfig(), save() and remove()
// must agree on the suffixes.
QString item(const QString &id, const char *suffix)
{
    return QStringLiteral("local_llm_") + id + QLatin1Char('_') + QLatin1String(suffix);
}

QString visionKey(const QString &id)
{
    return item(id, "supports_vision");
}

QCoro::Task<std::optional<LocalModelConfig>> readConfig(QString id)
{
    TokenStore &store = TokenStore::current();
    const std::optional<QString> baseUrl = co_await store.read(item(id, "base_url"));
    const std::optional<QString> apiKey = co_await store.read(item(id, "api_key"));
    const std::optional<QString> model = co_await store.read(item(id, "model"));
    const std::optional<QString> protocol = co_await store.read(item(id, "protocol"));
    // One missing item makes the whole configuration none. Only presence is tested, so an empty
    // text passes.
    if (!baseUrl || !apiKey || !model || !protocol)
        co_return std::nullopt;
    LocalModelConfig config;
    config.baseUrl = *baseUrl;
    config.apiKey = *apiKey;
    config.model = *model;
    config.protocol = *protocol;
    // An absent vision flag means false and does not make the configuration none.
    config.supportsVision = PreferencesStore::instance().getBool(visionKey(id)).value_or(false);
    co_return config;
}

} // namespace

QCoro::Task<std::optional<LocalModelConfig>> load(QString id)
{
    checkOwner();
    // A cached none is a hit too, so an id without a configuration does not go back to the store
    // on each call.
    if (const auto it = configCache().constFind(id); it != configCache().constEnd())
        co_return *it;
    const std::optional<LocalModelConfig> config = co_await readConfig(id);
    configCache().insert(id, config);
    co_return config;
}

QCoro::Task<> save(QString id, LocalModelConfig config)
{
    // Trimmed before anything is written, so that the store and the cached copy hold the same
    // text.
    config.baseUrl = config.baseUrl.trimmed();
    config.apiKey = config.apiKey.trimmed();
    config.model = config.model.trimmed();
    config.protocol = config.protocol.trimmed();
    // A half-written configuration must not be served from memory.
    configCache().remove(id);
    TokenStore &store = TokenStore::current();
    co_await store.write(item(id, "base_url"), config.baseUrl);
    co_await store.write(item(id, "api_key"), config.apiKey);
    co_await store.write(item(id, "model"), config.model);
    co_await store.write(item(id, "protocol"), config.protocol);
    PreferencesStore::instance().setBool(visionKey(id), config.supportsVision);
    // Reached once the writes above have returned; an exception before this leaves the id
    // uncached, and the next load() reads the store again.
    configCache().insert(id, config);
    co_await setLocalModelListed(id, true);
    raiseAgentConfigRevision();
}

QCoro::Task<> remove(QString id)
{
    // Cached as none first, so a load() that runs while the deletions are suspended does not hand
    // out the old configuration.
    configCache().insert(id, std::nullopt);
    TokenStore &store = TokenStore::current();
    co_await store.remove(item(id, "base_url"));
    co_await store.remove(item(id, "api_key"));
    co_await store.remove(item(id, "model"));
    co_await store.remove(item(id, "protocol"));
    PreferencesStore::instance().remove(visionKey(id));
    co_await setLocalModelListed(id, false);
    raiseAgentConfigRevision();
}

QCoro::Task<std::vector<StoredModel>> listLocalModels()
{
    const QStringList ids = co_await readLocalModelIds();
    std::vector<StoredModel> models;
    for (const QString &id : ids) {
        const std::optional<LocalModelConfig> config = co_await load(id);
        // A listed id without a complete configuration is left out of the result but stays in the
        // stored list.
        if (config)
            models.push_back(StoredModel{id, *config});
    }
    co_return models;
}

QCoro::Task<QStringList> readLocalModelIds()
{
    const std::optional<QString> text = co_await TokenStore::current().read(QString::fromLatin1(keysItem));
    if (!text || text->isEmpty())
        co_return QStringList();
    // "a,,b" gives a and b. An id must not contain a comma, or it would come back as two.
    co_return text->split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Rewrites the whole list in its old order: "a,b,a" with c added becomes "a,b,c". Unlisting the
// last id deletes the item instead of writing an empty text.
QCoro::Task<> setLocalModelListed(QString id, bool listed)
{
    QStringList ids = co_await readLocalModelIds();
    ids.removeDuplicates();
    if (listed && !ids.contains(id))
        ids.append(id);
    if (!listed)
        ids.removeAll(id);
    if (ids.isEmpty())
        co_await TokenStore::current().remove(QString::fromLatin1(keysItem));
    else
        co_await TokenStore::current().write(QString::fromLatin1(keysItem), ids.join(QLatin1Char(',')));
}

QCoro::Task<std::optional<QString>> readSelectedLocalModelId()
{
    checkOwner();
    if (selectedCache()) {
        // Copied: co_return of the cached lvalue would move it out, and the
        // next read would find no model selected.
        const std::optional<QString> kept = *selectedCache();
        co_return kept;
    }
    const std::optional<QString> id = co_await TokenStore::current().read(QString::fromLatin1(selectedItem));
    selectedCache() = id;
    co_return id;
}

QCoro::Task<> writeSelectedLocalModelId(std::optional<QString> id)
{
    // Forgotten before the store is touched, so after a failed write the next read takes the id
    // from the store.
    selectedCache().reset();
    if (id && !id->isEmpty()) {
        co_await TokenStore::current().write(QString::fromLatin1(selectedItem), *id);
        selectedCache() = id;
    } else {
        co_await TokenStore::current().remove(QString::fromLatin1(selectedItem));
        selectedCache() = std::optional<QString>();
    }
}

QCoro::Task<> setSelectedLocalModel(std::optional<QString> id)
{
    co_await writeSelectedLocalModelId(std::move(id));
    raiseAgentConfigRevision();
}

QCoro::Task<std::optional<LocalModelConfig>> selectedLocalModel()
{
    const std::optional<QString> id = co_await readSelectedLocalModelId();
    if (!id || id->isEmpty())
        co_return std::nullopt;
    co_return co_await load(*id);
}

void forgetCachedModels()
{
    configCache().clear();
    selectedCache().reset();
}

} // namespace local_models

namespace {

std::optional<std::optional<QString>> &pendingInMemory()
{
    static std::optional<std::optional<QString>> pending;
    return pending;
}

} // namespace

void storePendingModelSelection(std::optional<QString> value)
{
    pendingInMemory() = value;
    const QString key = QString::fromLatin1(local_models::pendingKey);
    if (value)
        PreferencesStore::instance().setString(key, *value);
    else
        PreferencesStore::instance().remove(key);
}

void recordPendingModelSelection(std::optional<QString> userModelId)
{
    // No id means Auto and needs its own marker, because an empty value passed to
    // storePendingModelSelection() means that nothing is pending.
    storePendingModelSelection(userModelId ? *userModelId : QString::fromLatin1(local_models::autoChoice));
}

void clearPendingModelSelection()
{
    storePendingModelSelection(std::nullopt);
}

std::optional<QString> readPendingModelSelection()
{
    // Falls through to the preferences both when nothing was stored in this run and after a clear,
    // which has removed the key there.
    if (pendingInMemory() && *pendingInMemory())
        return *pendingInMemory();
    return PreferencesStore::instance().getString(QString::fromLatin1(local_models::pendingKey));
}

QCoro::Task<PendingSyncResult> syncPendingModelSelection(bool fallbackToPlatform)
{
    const std::optional<QString> pending = readPendingModelSelection();
    if (!pending)
        co_return PendingSyncResult{};
    // The marker turns back into no id, which saveModelBinding() sends as a JSON null.
    std::optional<QString> id;
    if (*pending != QLatin1String(local_models::autoChoice))
        id = *pending;
    bool saved = false;
    try {
        saved = co_await ModelBindingService::saveAgentChatBinding(id, fallbackToPlatform);
    } catch (const ModelApiError &error) {
        Logger::warning(QStringLiteral("离线模型选择同步失败，保留待同步: ") + error.message());
        co_return PendingSyncResult{};
    }
    if (!saved)
        co_return PendingSyncResult{};
    clearPendingModelSelection();
    PendingSyncResult result;
    result.synced = true;
    // Synced without an id means Auto was saved, so callers must check synced before reading the
    // id.
    result.userModelId = id;
    co_return result;
}

void forgetPendingModelSelectionForTests()
{
    // The preference stays, so the next read takes the value from there.
    pendingInMemory().reset();
}

} // namespace corvana
