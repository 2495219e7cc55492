/*
 * Keeps the installed skills as one JSON file in the application support folder, and the
 * cloud-skill cache and group names as strings in the preferences. Adding or removing a skill
 * loads the whole list, edits it and saves it back; the save moves a shared revision that decides
 * whether the copy in memory may still be used. Both loading and saving first move a registry
 * still held in the preferences into the file. A registry that cannot be decoded reads as empty,
 * and its text is copied aside first because the next save overwrites the file.
 */
#include "app/agent/skills/skill_store.h"

#include "app/core/agent_config_revision.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/private_files.h"
#include "app/core/revision_notifier.h"
#include "app/ui_kit/file_reveal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("SkillStore");
// Read only by the migration, which removes it once the registry file exists.
const QString kOldRegistryKey = QStringLiteral("agent_local_skills_v1");
const QString kCloudKey = QStringLiteral("agent_cloud_skills_v1");
const QString kGroupsKey = QStringLiteral("agent_local_skill_groups_v1");

// Handed out by reference so that the test reset can swap the store; a reference taken from
// instance() before such a reset must not be used after it.
std::unique_ptr<SkillStore> &storeSlot()
{
    static std::unique_ptr<SkillStore> store;
    return store;
}

// Keeps only what stays inside the skill's folder: no empty or ".." segments.
QString safeRelativeName(const QString &name)
{
    QStringList kept;
    for (const QString &segment : name.split(QLatin1Char('/'))) {
        // Segments are dropped, not resolved: "/a/../b//c.txt" becomes "a/b/c.txt". A name made
        // only of such segments ends up empty, and the caller has to skip it.
        if (segment.isEmpty() || segment == QLatin1String("..") || segment == QLatin1String("."))
            continue;
        kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

void writeFileOrThrow(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace

// One notifier serves the whole process, so a save through one store also outdates the list
// another store holds in memory.
RevisionNotifier &skillsChanged()
{
    static RevisionNotifier notifier;
    return notifier;
}

quint64 skillsRevision()
{
    return skillsChanged().revision();
}

// The id becomes a folder name that is deleted recursively, so an empty id or "." would point at
// the skills folder itself. The test for ".." looks anywhere in the id: "pdf-tools" passes, while
// "v1..2" is refused along with "../x".
bool isSafeSkillId(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && !id.contains(QLatin1Char('/'))
           && !id.contains(QLatin1Char('\\')) && !id.contains(QLatin1String(".."));
}

SkillStore::SkillStore(QString folder)
    : m_folder(std::move(folder))
{
}

SkillStore &SkillStore::instance()
{
    auto &store = storeSlot();
    // Qt builds this path from the application and organisation names, so they must be set before
    // the first call; the folder stays fixed from then on.
    if (!store)
        store = std::make_unique<SkillStore>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return *store;
}

void SkillStore::resetInstanceForTests(const QString &folder)
{
    storeSlot() = std::make_unique<SkillStore>(folder);
}

QString SkillStore::registryPath() const
{
    return m_folder + QStringLiteral("/skills-registry.json");
}

QString SkillStore::backupFolder() const
{
    return m_folder + QStringLiteral("/skills-registry-backup");
}

void SkillStore::migrateOldPreference()
{
    if (m_migrated)
        return;
    // Set before the attempt, so each store object tries the move once, whether or not it works.
    m_migrated = true;
    const auto old = PreferencesStore::instance().getString(kOldRegistryKey);
    if (!old)
        return;
    // A registry file that already exists wins: the old text is not merged into it, only removed
    // below.
    if (!QFileInfo::exists(registryPath())) {
        QDir().mkpath(m_folder);
        QString error;
        if (!savePrivateFile(registryPath(), old->toUtf8(), &error)) {
            // Kept in the preference until a later start can move it.
            Logger::error(QStringLiteral("[skills] 迁移技能注册表失败"), kTag, error);
            return;
        }
    }
    PreferencesStore::instance().remove(kOldRegistryKey);
}

QList<LocalSkill> SkillStore::loadLocalSkills()
{
    migrateOldPreference();
    // The revision also moves when the cloud cache is saved, so a list read before that is read
    // from the file again although the file did not change.
    if (m_cache && m_cacheRevision == skillsRevision())
        return *m_cache;
    ++m_fileReads;
    QFile file(registryPath());
    QByteArray raw;
    if (file.open(QIODevice::ReadOnly))
        raw = file.readAll();
    // A missing file leaves `raw` empty, and all_of is true for an empty range, so it gives an
    // empty list with no backup, just like a file of blanks. The uchar cast keeps bytes above 127
    // from turning into negative character codes.
    const bool blank = std::all_of(raw.cbegin(), raw.cend(), [](char c) { return QChar::isSpace(uchar(c)); });
    QList<LocalSkill> skills = blank ? QList<LocalSkill>() : decode(raw);
    // The empty list from a damaged file is kept too, so the damage is not logged again on each
    // load at the same revision.
    m_cache = skills;
    m_cacheRevision = skillsRevision();
    return skills;
}

QList<LocalSkill> SkillStore::decode(const QByteArray &raw)
{
    LocalSkillsRead read = readLocalSkills(raw);
    // Here the text as a whole gave no list, so it is put aside before a save can replace it.
    if (read.failure) {
        backUpDamaged(raw, *read.failure);
        return {};
    }
    // One bad record never hides the others.
    for (const QString &error : std::as_const(read.skipped))
        Logger::warning(QStringLiteral("[skills] 跳过无法读取的技能：") + error, kTag);
    return std::move(read.skills);
}

void SkillStore::backUpDamaged(const QByteArray &raw, const QString &error)
{
    Logger::error(QStringLiteral("[skills] 本地技能注册表 JSON 损坏，本次按空列表读取；原文将备份到旁路文件"), kTag, error);
    const QString text = QString::fromUtf8(raw);
    // The name comes from the text's hash, padded to eight hex digits: 0x1a2b gives
    // "registry-corrupt-00001a2b.json". The same damaged text therefore maps to the same file, and
    // the existence check below avoids writing it twice.
    const QString name = QStringLiteral("registry-corrupt-%1.json").arg(fnv1a32(text), 8, 16, QLatin1Char('0'));
    const QString path = backupFolder() + QLatin1Char('/') + name;
    if (!QDir().mkpath(backupFolder())) {
        Logger::error(QStringLiteral("[skills] 损坏的注册表备份失败——下一次保存会覆盖原数据"), kTag,
                      QStringLiteral("mkpath ") + backupFolder());
        return;
    }
    if (QFileInfo::exists(path))
        return;
    QString saveError;
    if (!savePrivateFile(path, text.toUtf8(), &saveError)) {
        Logger::error(QStringLiteral("[skills] 损坏的注册表备份失败——下一次保存会覆盖原数据"), kTag, saveError);
        return;
    }
    Logger::error(QStringLiteral("[skills] 损坏的注册表原文已备份：") + QFileInfo(path).absoluteFilePath(), kTag);
}

void SkillStore::raiseSignals()
{
    raiseAgentConfigRevision();
    skillsChanged().bump();
}

void SkillStore::saveLocalSkills(const QList<LocalSkill> &skills)
{
    // Has to come before the write: once the registry file exists, the migration discards the old
    // list instead of moving it.
    migrateOldPreference();
    Json array = Json::array();
    for (const LocalSkill &skill : skills)
        array.push_back(skill.toJson());
    QDir().mkpath(m_folder);
    QString error;
    // Throwing here leaves the list in memory and the revision as they were, so readers go on
    // seeing the last saved state.
    if (!savePrivateFile(registryPath(), json::dumpBytes(array), &error))
        throw std::runtime_error(error.toStdString());
    // Raised only after the file is written, so a listener that loads at once finds the old copy
    // outdated and reads the new list from disk. The revision is taken after the bump; taken
    // before, it would make the next load read the file needlessly.
    raiseSignals();
    m_cache = skills;
    m_cacheRevision = skillsRevision();
}

void SkillStore::upsertLocalSkill(const LocalSkill &skill)
{
    QList<LocalSkill> skills = loadLocalSkills();
    bool replaced = false;
    for (LocalSkill &existing : skills) {
        // A known id is replaced in place and keeps its position in the list; a new one goes to
        // the end.
        if (existing.id == skill.id) {
            existing = skill;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        skills.append(skill);
    saveLocalSkills(skills);
}

void SkillStore::removeLocalSkill(const QString &id)
{
    QList<LocalSkill> skills = loadLocalSkills();
    std::optional<LocalSkill> found;
    for (const LocalSkill &skill : std::as_const(skills)) {
        if (skill.id == id) {
            found = skill;
            break;
        }
    }
    skills.removeIf([&id](const LocalSkill &skill) { return skill.id == id; });
    // The registry is saved before the folder is touched. If the save throws, the files are still
    // there for the entry that remains; if the deletion fails, only an unlisted folder is left
    // behind.
    saveLocalSkills(skills);
    if (!found || !isSafeSkillId(id))
        return;
    // Only the folder the store itself made for this id is ever deleted, whatever
    // dirPath the registry holds.
    QString root;
    try {
        root = skillsDirectory();
    } catch (const std::exception &error) {
        Logger::debug(QStringLiteral("忽略非致命失败: ") + QString::fromUtf8(error.what()), kTag);
        return;
    }
    const QString folder = root + QLatin1Char('/') + id;
    const QFileInfo info(folder);
    // A link is left alone, because a recursive delete through it could empty a folder somewhere
    // else.
    if (!info.exists() || info.isSymLink() || !info.isDir())
        return;
    if (!QDir(folder).removeRecursively())
        qWarning().noquote() << QStringLiteral("[skills] 清理安装目录失败: ") + folder;
}

QString SkillStore::skillsDirectory()
{
    const QString path = m_folder + QStringLiteral("/skills");
    if (!QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(path).toStdString());
    return path;
}

QString SkillStore::writeSkillFiles(const LocalSkill &skill)
{
    if (!isSafeSkillId(skill.id))
        throw std::runtime_error(QStringLiteral("unsafe skill id: %1").arg(skill.id).toStdString());
    const QString folder = skillsDirectory() + QLatin1Char('/') + skill.id;
    // The link test comes first because exists() follows links. Only the link itself is removed,
    // not its target. Clearing the folder keeps files the skill no longer has from staying behind.
    if (QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    else if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
        throw std::runtime_error(QStringLiteral("cannot clear %1").arg(folder).toStdString());
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(folder).toStdString());
    for (auto it = skill.files.cbegin(); it != skill.files.cend(); ++it) {
        const QString relative = safeRelativeName(it.key());
        if (relative.isEmpty())
            continue;
        const QString path = folder + QLatin1Char('/') + relative;
        // A key may hold subfolders: "scripts/run.py" needs "scripts" to exist before the file can
        // be opened.
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFileOrThrow(path, it.value().toUtf8());
    }
    return folder;
}

QCoro::Task<std::optional<QString>> SkillStore::revealSkillFolder(QString id)
{
    const QList<LocalSkill> skills = loadLocalSkills();
    std::optional<LocalSkill> found;
    for (const LocalSkill &skill : skills) {
        if (skill.id == id) {
            found = skill;
            break;
        }
    }
    if (!found)
        co_return QStringLiteral("技能不存在");
    QString path = found->dirPath;
    // A skill that has its files in the registry but no folder gets one now, and the path is saved
    // so that the next call goes straight to it. An exception from either step becomes the
    // returned text.
    if (path.isEmpty() && !found->files.isEmpty()) {
        try {
            path = writeSkillFiles(*found);
            upsertLocalSkill(found->withDirPath(path));
        } catch (const std::exception &error) {
            co_return QStringLiteral("打开文件夹失败：") + QString::fromUtf8(error.what());
        }
    }
    // The recorded path may point to a folder that has since been deleted, so it is checked on
    // disk and not just for being empty.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        co_return QStringLiteral("该技能没有安装目录（可能是云端技能）");
    auto revealing = revealInFileManager(path);
    const std::optional<QString> failure = co_await revealing;
    if (failure)
        co_return QStringLiteral("打开文件夹失败：") + *failure;
    co_return std::nullopt;
}

void SkillStore::saveCloudSkillsCache(const QList<Json> &skills)
{
    Json array = Json::array();
    for (const Json &skill : skills)
        array.push_back(skill);
    PreferencesStore::instance().setString(kCloudKey, json::dump(array));
    raiseSignals();
}

// Absent, empty or unparsable text, and JSON that is not an array, all read as an empty list.
// Elements that are not objects are passed over: [{"id":"a"},3] gives one skill.
QList<Json> SkillStore::loadCloudSkills() const
{
    QList<Json> out;
    const auto text = PreferencesStore::instance().getString(kCloudKey);
    if (!text || text->isEmpty())
        return out;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &element : *parsed) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

// Skipping empty parts makes an absent key read as no groups and not as one group without a name.
QStringList SkillStore::loadSkillGroups() const
{
    return PreferencesStore::instance().getString(kGroupsKey)
        .value_or(QString())
        .split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Names are not checked for "|" here; addSkillGroup does that before it calls this.
void SkillStore::saveSkillGroups(const QStringList &names)
{
    QStringList kept;
    for (const QString &name : names) {
        if (!name.isEmpty())
            kept.append(name);
    }
    PreferencesStore::instance().setString(kGroupsKey, kept.join(QLatin1Char('|')));
}

// Returns nothing for a blank name and for one already in the list as well as for a real addition,
// so an empty result does not prove that the list changed.
std::optional<QString> SkillStore::addSkillGroup(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The list is stored joined by "|": such a name would read back as two.
    if (trimmed.contains(QLatin1Char('|')))
        return kSkillGroupPipeRefusal;
    QStringList groups = loadSkillGroups();
    if (!groups.contains(trimmed)) {
        groups.append(trimmed);
        saveSkillGroups(groups);
    }
    return std::nullopt;
}

// Only the stored name goes; skills that carry this group in their own record keep it.
void SkillStore::removeSkillGroup(const QString &name)
{
    QStringList groups = loadSkillGroups();
    const qsizetype at = groups.indexOf(name);
    if (at < 0)
        return;
    groups.removeAt(at);
    saveSkillGroups(groups);
}

} // namespace corvana
