/*
 * Holds the preferences as one JSON object in memory and mirrors it to a file. The constructor
 * loads the file once; after that, reads are answered from memory and don't touch the disk. The
 * typed setters go through put(), which changes the object, drops that key's cached text and calls
 * save(), so a change is in memory before its write is tried. save() rebuilds the whole file from
 * m_values and m_written, which must agree: code that changes a value must also drop its m_written
 * entry.
 */
#include "app/core/preferences_store.h"

#include "app/core/logger.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace corvana {

namespace {

std::unique_ptr<PreferencesStore> &instanceSlot()
{
    static std::unique_ptr<PreferencesStore> store;
    return store;
}

} // namespace

PreferencesWriteError::PreferencesWriteError(const QString &key)
    : std::runtime_error((QStringLiteral("偏好设置未能写入磁盘: ") + key).toStdString())
{
}

PreferencesStore::PreferencesStore(QString filePath)
    : m_path(std::move(filePath))
{
    load();
}

PreferencesStore &PreferencesStore::instance()
{
    auto &slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<PreferencesStore>(defaultFilePath());
    return *slot;
}

QString PreferencesStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/shared_preferences.json");
}

// Destroys the previous store, so a reference taken earlier from instance() must not be used after
// this call.
void PreferencesStore::resetInstanceForTests(const QString &filePath)
{
    instanceSlot() = std::make_unique<PreferencesStore>(filePath.isEmpty() ? defaultFilePath() : filePath);
}

void PreferencesStore::load()
{
    QFile file(m_path);
    // With no file yet, m_values stays the empty object it was initialised with.
    if (!file.exists())
        return;
    restrictToOwner(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::warning(QStringLiteral("偏好设置读取失败: ") + m_path, QStringLiteral("PreferencesStore"));
        return;
    }
    const auto parsed = json::parse(file.readAll());
    // Valid JSON of another kind, such as [1, 2], also counts as damaged, because the store needs
    // keys at the top level.
    if (parsed && parsed->is_object()) {
        m_values = *parsed;
        m_written.clear();
        return;
    }
    // Keep the unreadable file aside instead of overwriting the user's settings blindly.
    const QString aside = m_path + QStringLiteral(".corrupt");
    // QFile::copy refuses to overwrite, so an older copy has to go first; only the latest damaged
    // file is kept.
    QFile::remove(aside);
    QFile::copy(m_path, aside);
    Logger::warning(QStringLiteral("偏好设置文件损坏，已另存为 ") + aside, QStringLiteral("PreferencesStore"));
}

bool PreferencesStore::save()
{
    ensurePrivateFolder(QFileInfo(m_path).absolutePath());
    // Tokens' fallback copies live here: never readable by other local users.
    qsizetype size = 4;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        QByteArray &value = m_written[it.key()];
        // An empty entry means "not serialised yet": JSON text is never empty, as even an empty
        // string takes two quotes.
        if (value.isEmpty())
            value = json::dumpBytes(it.value());
        // The 10 covers an entry's separator, indent, quotes and colon (8 bytes). One entry "a":
        // true reserves 4 + 4 + 1 + 10 = 19 bytes and uses 15. It is only an estimate: a key that
        // grows by escaping makes the buffer grow.
        size += value.size() + qsizetype(it.key().size()) + 10;
    }
    // One buffer kept across saves: a fresh one of the file's size costs its
    // page faults at every write.
    QByteArray &text = m_fileText;
    // resize(0) keeps the allocated memory, where clear() would release it.
    text.resize(0);
    text.reserve(size);
    text += "{";
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        text += it == m_values.begin() ? "\n  " : ",\n  ";
        text += json::dumpBytes(Json(it.key()));
        text += ": ";
        text += m_written[it.key()];
    }
    text += m_values.empty() ? "}" : "\n}";
    QString error;
    if (!savePrivateFile(m_path, text, &error)) {
        Logger::error(QStringLiteral("偏好设置写入失败: ") + m_path, QStringLiteral("PreferencesStore"), error);
        // m_written mirrors memory, not the disk, so it stays valid here, and the next save that
        // succeeds also carries this change.
        return false;
    }
    restrictToOwner(m_path);
    return true;
}

bool PreferencesStore::put(const QString &key, Json value)
{
    const std::string name = json::toStd(key);
    m_values[name] = std::move(value);
    // Without this, changing 1 to 2 would write the cached "1" again while reads already answer 2.
    m_written.erase(name);
    return save();
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    return json::stringAt(m_values, json::toStd(key).c_str());
}

std::optional<QByteArray> PreferencesStore::getUtf8(const QString &key) const
{
    const auto it = m_values.find(json::toStd(key));
    if (it == m_values.end() || !it->is_string())
        return std::nullopt;
    // Borrows the stored string; the QByteArray below copies it, so the result outlives later
    // changes to the key.
    const std::string &text = it->get_ref<const std::string &>();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    return json::boolAt(m_values, json::toStd(key).c_str());
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    return json::intAt(m_values, json::toStd(key).c_str());
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    const auto it = m_values.find(json::toStd(key));
    // A number held as an integer, such as 3, gives nullopt; 3.0 is a float and is returned.
    if (it == m_values.end() || !it->is_number_float())
        return std::nullopt;
    return it->get<double>();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const auto it = m_values.find(json::toStd(key));
    if (it == m_values.end() || !it->is_array())
        return std::nullopt;
    // One element of another type rejects the whole list: ["a", 1] gives nullopt, while [] passes.
    for (const auto &item : *it)
        if (!item.is_string())
            return std::nullopt;
    return json::toStringList(*it);
}

bool PreferencesStore::containsKey(const QString &key) const
{
    return m_values.contains(json::toStd(key));
}

QStringList PreferencesStore::keys() const
{
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out.append(json::toQString(it.key()));
    return out;
}

bool PreferencesStore::setString(const QString &key, const QString &value)
{
    return put(key, json::toStd(value));
}

bool PreferencesStore::setUtf8(const QString &key, std::string value)
{
    return put(key, std::move(value));
}

bool PreferencesStore::setBool(const QString &key, bool value)
{
    return put(key, value);
}

bool PreferencesStore::setInt(const QString &key, qint64 value)
{
    return put(key, value);
}

bool PreferencesStore::setDouble(const QString &key, double value)
{
    return put(key, value);
}

bool PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    return put(key, json::fromStringList(value));
}

bool PreferencesStore::remove(const QString &key)
{
    const std::string name = json::toStd(key);
    m_written.erase(name);
    // Removing an absent key counts as success and leaves the file unwritten.
    if (m_values.erase(name) == 0)
        return true;
    return save();
}

bool PreferencesStore::clear()
{
    m_values = Json::object();
    m_written.clear();
    return save();
}

} // namespace corvana
