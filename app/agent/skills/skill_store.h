#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

class PreferencesStore;
class RevisionNotifier;

// Moves after every write of the registry or of the cloud-skill cache.
[[nodiscard]] RevisionNotifier &skillsChanged();
[[nodiscard]] quint64 skillsRevision();

// The device's skill registry. It lives in its own file under the application
// support folder; the list is kept in memory with the revision it was read at,
// so a reader at the same revision reads no file. Every operation runs whole on
// the UI thread, so two changes never interleave between read and write.
class SkillStore
{
public:
    // `folder`: the application support folder; `preferences`: where the cloud
    // cache, the groups and the registry of older versions live.
    // Preferences are read from the process-wide store at each use.
    explicit SkillStore(QString folder);

    [[nodiscard]] static SkillStore &instance();
    // Tests: point the process-wide store at another folder (and the
    // process-wide preferences).
    static void resetInstanceForTests(const QString &folder);

    [[nodiscard]] QList<LocalSkill> loadLocalSkills();
    void saveLocalSkills(const QList<LocalSkill> &skills);
    void upsertLocalSkill(const LocalSkill &skill);
    void removeLocalSkill(const QString &id);
    // Throws std::runtime_error when it cannot be made.
    [[nodiscard]] QString skillsDirectory();
    // Rewrites the skill's folder from its files; throws on a file-system failure.
    QString writeSkillFiles(const LocalSkill &skill);
    // The failure text, or nothing when the file manager was asked.
    QCoro::Task<std::optional<QString>> revealSkillFolder(QString id);

    void saveCloudSkillsCache(const QList<Json> &skills);
    [[nodiscard]] QList<Json> loadCloudSkills() const;

    [[nodiscard]] QStringList loadSkillGroups() const;
    void saveSkillGroups(const QStringList &names);
    // The refusal text ("|" inside), or nothing.
    std::optional<QString> addSkillGroup(const QString &name);
    void removeSkillGroup(const QString &name);

    [[nodiscard]] QString registryPath() const;
    [[nodiscard]] QString backupFolder() const;
    // Tests: how many times the registry file was read.
    [[nodiscard]] int fileReads() const { return m_fileReads; }

private:
    void migrateOldPreference();
    [[nodiscard]] QList<LocalSkill> decode(const QByteArray &raw);
    void backUpDamaged(const QByteArray &raw, const QString &error);
    void raiseSignals();

    QString m_folder;
    std::optional<QList<LocalSkill>> m_cache;
    quint64 m_cacheRevision = 0;
    int m_fileReads = 0;
    bool m_migrated = false;
};

// An id that names a folder directly inside the skills folder: not empty, no
// separators, no "." or "..".
[[nodiscard]] bool isSafeSkillId(const QString &id);

inline const QString kSkillGroupPipeRefusal = QStringLiteral("分组名称不能包含 |");

} // namespace corvana
