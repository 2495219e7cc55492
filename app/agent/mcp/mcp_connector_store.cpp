/*
 * Keeps the connector list as JSON text in the preferences and swaps secrets for a marker, with
 * the real values in one keychain item per connector. Loading parses the text and puts the secrets
 * back into the marked slots. Changes wait for their turn in enqueueWrite, and then write splits
 * the secrets out again, stores them, and saves the list last. A queued action may call load and
 * write, which take no ticket; calling save, upsert or remove from inside one would wait for
 * itself forever.
 */
#include "app/agent/mcp/mcp_connector_store.h"

#include "app/account/account_settings.h"
#include "app/core/agent_config_revision.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"

#include <QHash>
#include <QSet>

namespace corvana {

namespace {

const QString kStoreTag = QStringLiteral("McpConnectorStore");

// The stored list as read: each element with its record, none for one that fails to read.
struct StoredList
{
    // The raw text is kept so that write can back it up, or put it back when saving fails.
    QString text;
    bool unreadable = false; // not JSON, or not a list
    Json elements = Json::array();
    // Runs parallel to elements: records[i] was read from elements[i], and write relies on the
    // shared index.
    QList<std::optional<McpConnectorConfig>> records;
};

// No stored text counts as an empty list, not as an unreadable one. Reading has a side effect: a
// text or element that cannot be read causes the whole text to be copied to the backup key.
StoredList readStored()
{
    StoredList stored;
    stored.text = PreferencesStore::instance().getString(kMcpConnectorsKey).value_or(QString());
    if (stored.text.isEmpty())
        return stored;
    const auto parsed = json::parse(stored.text);
    if (!parsed || !parsed->is_array()) {
        stored.unreadable = true;
        Logger::error(QStringLiteral("本地 MCP 连接器配置损坏，已重置为空"), kStoreTag,
                      parsed ? QStringLiteral("not a JSON list") : QStringLiteral("not JSON"));
        (void)PreferencesStore::instance().setString(kMcpConnectorsBackupKey, stored.text);
        return stored;
    }
    stored.elements = *parsed;
    bool backedUp = false;
    const QString keyText = AccountSettings::mcpSecretKeyText();
    for (std::size_t i = 0; i < stored.elements.size(); ++i) {
        auto record = McpConnectorConfig::fromJson(stored.elements[i], keyText);
        if (!record) {
            Logger::warning(QStringLiteral("跳过无法读取的 MCP 连接器（第 %1 项）").arg(i + 1), kStoreTag);
            // The backup holds the whole text, so the first bad element is enough to trigger it.
            if (!backedUp)
                (void)PreferencesStore::instance().setString(kMcpConnectorsBackupKey, stored.text);
            backedUp = true;
        }
        // An empty record is appended too; skipping it would shift the indexes against elements.
        stored.records.append(std::move(record));
    }
    return stored;
}

// Only plain, non-empty strings move. A marker must stay, or it would be stored as if it were the
// secret itself, and an "enc:v1:" value is one that fromJson could not decipher.
bool isMovableSecret(const Json &value)
{
    if (!value.is_string())
        return false;
    const QString text = json::toQString(value.get<std::string>());
    return !text.isEmpty() && text != kMcpKeychainMarker && !text.startsWith(QStringLiteral("enc:v1:"));
}

// Moves each secret of the record's stored form into `secrets`, leaving the marker.
Json storedForm(const McpConnectorConfig &record, Json &secrets)
{
    // Works on a copy, so the caller's record keeps its plain values. With header X judged secret
    // and holding "t1", secrets gains "header:X": "t1" and the slot becomes "keychain:v1". The
    // "env:" and "header:" prefixes keep equal names apart and must match those in fillSecrets.
    Json out = record.toJson();
    const Json marker = json::toStd(kMcpKeychainMarker);
    auto move = [&](Json &slot, const QString &name) {
        if (!isMovableSecret(slot))
            return;
        secrets[json::toStd(name)] = slot;
        slot = marker;
    };
    Json &auth = out["authConfig"];
    for (const char *key : {"api_key", "key"})
        if (auth.contains(key))
            move(auth[key], QString::fromLatin1(key));
    if (auth.contains("env") && auth["env"].is_object())
        for (auto &[name, value] : auth["env"].items())
            if (isSecretEnvName(json::toQString(name)))
                move(value, QStringLiteral("env:") + json::toQString(name));
    for (auto &[name, value] : out["headers"].items())
        if (isSecretHeaderName(json::toQString(name)))
            move(value, QStringLiteral("header:") + json::toQString(name));
    return out;
}

// Searches to any depth and matches the marker only as a complete string, so a text that merely
// contains it does not count.
bool hasMarker(const Json &object)
{
    if (object.is_string())
        return json::toQString(object.get<std::string>()) == kMcpKeychainMarker;
    if (object.is_object() || object.is_array())
        for (const auto &value : object)
            if (hasMarker(value))
                return true;
    return false;
}

// Goes by the marker and not by isSecretEnvName or isSecretHeaderName, so a slot is filled
// whatever those name rules say. A slot without a stored value becomes empty, so the marker is not
// handed on as a secret, and the result is false.
bool fillSecrets(McpConnectorConfig &record, const Json &secrets)
{
    bool missing = false;
    auto fill = [&](Json &slot, const QString &name) {
        if (!slot.is_string() || json::toQString(slot.get<std::string>()) != kMcpKeychainMarker)
            return;
        const auto it = secrets.find(json::toStd(name));
        if (it != secrets.end() && it->is_string()) {
            slot = *it;
        } else {
            slot = "";
            missing = true;
        }
    };
    for (const char *key : {"api_key", "key"})
        if (record.authConfig.contains(key))
            fill(record.authConfig[key], QString::fromLatin1(key));
    if (record.authConfig.contains("env") && record.authConfig["env"].is_object())
        for (auto &[name, value] : record.authConfig["env"].items())
            fill(value, QStringLiteral("env:") + json::toQString(name));
    for (auto &[name, value] : record.headers.items())
        fill(value, QStringLiteral("header:") + json::toQString(name));
    return !missing;
}

} // namespace

QString mcpSecretsItemKey(const QString &connectorId)
{
    // The prefix is part of the stored data: changing it would leave the existing items unread.
    return QStringLiteral("mcp_connector_secrets_") + connectorId;
}

McpConnectorStore &McpConnectorStore::instance()
{
    // Writes are ordered by counters inside the object, so they take turns only when they share
    // this one instance.
    static McpConnectorStore store;
    return store;
}

QCoro::Task<QList<McpConnectorConfig>> McpConnectorStore::load()
{
    const StoredList stored = readStored();
    QList<McpConnectorConfig> out;
    for (const auto &entry : stored.records) {
        if (!entry)
            continue;
        McpConnectorConfig record = *entry;
        // Records without a marker need no keychain read.
        if (hasMarker(record.headers) || hasMarker(record.authConfig)) {
            Json secrets = Json::object();
            try {
                const auto text = co_await TokenStore::current().read(mcpSecretsItemKey(record.id));
                if (text)
                    secrets = json::parse(*text).value_or(Json::object());
            } catch (...) {
                logOperationError(std::current_exception(), QStringLiteral("读取 MCP 连接器密钥"));
            }
            if (!fillSecrets(record, secrets))
                Logger::warning(QStringLiteral("MCP 连接器「") + record.name + QStringLiteral("」的密钥缺失"), kStoreTag);
        }
        out.append(std::move(record));
    }
    co_return out;
}

QCoro::Task<bool> McpConnectorStore::enqueueWrite(std::function<QCoro::Task<bool>()> action)
{
    // QCoro tasks start running at once, so tickets follow the order of the calls. With m_serving
    // at 4 and tickets 4 and 5 taken, the next caller gets 6 and waits until both have finished.
    const int ticket = m_nextTicket++;
    while (ticket != m_serving)
        co_await nextWakeup(m_turns);
    bool ok = false;
    try {
        ok = co_await action();
    } catch (...) {
        // Caught here because an escaping exception would skip the step to the next ticket and
        // block all later writes.
        logOperationError(std::current_exception(), QStringLiteral("保存 MCP 连接器"));
    }
    // Must come before the wakeup, or the waiters would compare against the old number and go back
    // to waiting.
    ++m_serving;
    // Wakes the waiters; each checks whether its turn has come.
    m_turns.wakeAll();
    co_return ok;
}

QCoro::Task<bool> McpConnectorStore::save(QList<McpConnectorConfig> list)
{
    // No removed ids are passed; write finds dropped connectors by the markers in the old list.
    auto action = [this, list]() { return write(list, QStringList()); };
    co_return co_await enqueueWrite(std::move(action));
}

QCoro::Task<bool> McpConnectorStore::upsert(McpConnectorConfig record)
{
    QList<McpConnectorConfig> records;
    records.append(std::move(record));
    co_return co_await upsertAll(std::move(records));
}

QCoro::Task<bool> McpConnectorStore::upsertAll(QList<McpConnectorConfig> records)
{
    auto action = [this, records]() -> QCoro::Task<bool> {
        // Loading inside the turn means the change is applied to the result of the write before
        // it, not to an older list. If two given records share an id, the later one wins, since
        // the search also covers entries just appended.
        QList<McpConnectorConfig> list = co_await load();
        for (const McpConnectorConfig &record : records) {
            bool replaced = false;
            for (auto &entry : list) {
                if (entry.id == record.id) {
                    entry = record;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                list.append(record);
        }
        co_return co_await write(list, QStringList());
    };
    co_return co_await enqueueWrite(std::move(action));
}

QCoro::Task<bool> McpConnectorStore::remove(QString id)
{
    auto action = [this, id]() -> QCoro::Task<bool> {
        QList<McpConnectorConfig> list = co_await load();
        list.removeIf([&id](const McpConnectorConfig &entry) { return entry.id == id; });
        QStringList removed;
        // The id is passed on even when no entry matched, so a leftover keychain item is removed
        // too.
        removed.append(id);
        co_return co_await write(list, removed);
    };
    co_return co_await enqueueWrite(std::move(action));
}

// Expects plain secrets, as load returns them, and must run within a turn of enqueueWrite.
QCoro::Task<bool> McpConnectorStore::write(QList<McpConnectorConfig> list, QStringList removedIds)
{
    PreferencesStore &prefs = PreferencesStore::instance();
    const StoredList stored = readStored();
    // readStored ignores whether its backup succeeded; here it has to, because the save replaces
    // the only other copy.
    if (stored.unreadable && !prefs.setString(kMcpConnectorsBackupKey, stored.text)) {
        Logger::error(QStringLiteral("无法备份损坏的 MCP 连接器配置，未保存"), kStoreTag);
        co_return false;
    }

    // Elements that fail to read keep their place; the records fill the others in order.
    Json out = Json::array();
    QHash<QString, Json> secretsById;
    qsizetype next = 0;
    auto appendRecord = [&](const McpConnectorConfig &record) {
        Json secrets = Json::object();
        out.push_back(storedForm(record, secrets));
        secretsById.insert(record.id, secrets);
    };
    // With stored [time, unreadable, git] and the new list [time, git, slack], the result is
    // [time, unreadable, git, slack]. If time is removed, git moves into its slot and the
    // unreadable element stays second.
    for (qsizetype i = 0; i < stored.records.size(); ++i) {
        if (!stored.records[i])
            out.push_back(stored.elements[std::size_t(i)]);
        else if (next < list.size())
            appendRecord(list[next++]);
    }
    while (next < list.size())
        appendRecord(list[next++]);

    // Items of ids that had secrets before and have none now, or are gone.
    QSet<QString> stale(removedIds.begin(), removedIds.end());
    for (qsizetype i = 0; i < stored.records.size(); ++i) {
        const auto &entry = stored.records[i];
        if (entry && hasMarker(stored.elements[std::size_t(i)]) && secretsById.value(entry->id).empty())
            stale.insert(entry->id);
    }

    // Secrets are stored before the list, so a new marker is not saved ahead of the value it
    // stands for. An exception here returns before the stored list is touched.
    TokenStore &tokens = TokenStore::current();
    try {
        for (auto it = secretsById.cbegin(); it != secretsById.cend(); ++it)
            if (!it.value().empty())
                co_await tokens.write(mcpSecretsItemKey(it.key()), json::dump(it.value()));
        // For an id no longer in the list, value() gives a null Json, whose empty() is true, so
        // its item is removed as well.
        for (const QString &id : stale)
            if (secretsById.value(id).empty())
                co_await tokens.remove(mcpSecretsItemKey(id));
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("保存 MCP 连接器密钥"));
        co_return false;
    }

    if (!prefs.setString(kMcpConnectorsKey, json::dump(out))) {
        // The preferences keep a value they could not save; the caller is
        // told nothing changed, so the list in use goes back too.
        if (stored.text.isEmpty())
            (void)prefs.remove(kMcpConnectorsKey);
        else
            (void)prefs.setString(kMcpConnectorsKey, stored.text);
        co_return false;
    }
    // Raised only after the list is saved, so a failed write announces no change.
    raiseAgentConfigRevision();
    co_return true;
}

} // namespace corvana
