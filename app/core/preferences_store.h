#pragma once

#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace corvana {

// A preference that had to reach the disk did not (a full disk, a read-only
// folder); the value lives on in memory only until the process ends.
class PreferencesWriteError : public std::runtime_error
{
public:
    explicit PreferencesWriteError(const QString &key);
};

// What the user is told when a sign-in could not be kept on disk.
inline const QString kLoginSaveFailedText = QStringLiteral("无法保存登录状态，请检查磁盘空间");

// Key-value preferences in one JSON file, rewritten atomically on every change
// so a crash never leaves half a file. Typed reads answer nullopt for a missing
// key and for a value of another type, never a converted one.
class PreferencesStore
{
public:
    explicit PreferencesStore(QString filePath);

    // The process-wide store; its file lives in the app data folder.
    [[nodiscard]] static PreferencesStore &instance();
    [[nodiscard]] static QString defaultFilePath();
    // Tests: point the process-wide store at another file (re-read from disk).
    static void resetInstanceForTests(const QString &filePath = {});

    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    // The same string values as UTF-8 bytes: long texts that are JSON
    // themselves skip two conversions each way.
    [[nodiscard]] std::optional<QByteArray> getUtf8(const QString &key) const;
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    [[nodiscard]] std::optional<double> getDouble(const QString &key) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString &key) const;
    [[nodiscard]] bool containsKey(const QString &key) const;
    [[nodiscard]] QStringList keys() const;

    // Each write answers false when the file could not be replaced (logged);
    // the new value is kept in memory all the same.
    bool setString(const QString &key, const QString &value);
    bool setUtf8(const QString &key, std::string value);
    bool setBool(const QString &key, bool value);
    bool setInt(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    bool clear();

    [[nodiscard]] QString filePath() const { return m_path; }

private:
    bool put(const QString &key, Json value);
    bool save();
    void load();

    QString m_path;
    Json m_values = Json::object();
    // Each value's text as last written: a save re-serialises only what changed,
    // since long values (kept chat histories) would cost every write.
    std::unordered_map<std::string, QByteArray> m_written;
    QByteArray m_fileText;
};

} // namespace corvana
