/*
 * Installs skills into the local store from a folder, a cloned Git repository or a market entry. A
 * Git install clones into a private temporary folder and hands the package it finds to the folder
 * install, which reads the files into memory, settles a command and then writes the files and the
 * registry entry. Settling a command may suspend on a prompt, so the registry is loaded again
 * afterwards and the command checked anew before anything is written. Expected refusals come back
 * as failure text, while an unreadable SKILL.md or a failed write can surface as an exception.
 */
#include "app/agent/skills/skill_installer.h"

#include "app/agent/skills/skill_commands.h"
#include "app/agent/skills/skill_front_matter.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <qcoro/qcoroprocess.h>

#include <memory>
#include <stdexcept>
#include <variant>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("SkillInstaller");
const QString kSkillFile = QStringLiteral("SKILL.md");

// Gives nothing both when the file cannot be opened and when its bytes are not valid UTF-8; an
// empty file gives an empty text.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A real file (no link) whose canonical path stays inside the package folder.
bool isPackageFile(const QFileInfo &info, const QString &canonicalRoot)
{
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps siblings out: with the root /a/pkg, the file /a/pkg2/x does not pass.
    return !canonical.isEmpty() && canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

// The flag is set when the command was made up from the display name because the package's own
// usage or name gave no valid one. registerFolderSkill() then prompts for a command even if
// nothing conflicts.
struct FolderPackage
{
    LocalSkill skill;
    bool generated = false;
};

// The package in the folder, or the failure text.
std::variant<FolderPackage, QString> readPackage(const QString &folder)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return QStringLiteral("目录不存在：") + folder;
    // Resolved once, because isPackageFile() compares it with canonical file paths; an unresolved
    // folder path could fail to match its own files.
    const QString root = folderInfo.canonicalFilePath();
    const QFileInfo markdownInfo(folder + QLatin1Char('/') + kSkillFile);
    if (!isPackageFile(markdownInfo, root))
        return QStringLiteral("目录中缺少 SKILL.md（技能标准要求）");
    const QString tooLarge = QStringLiteral("SKILL.md 超过 200KB，拒绝导入");
    // The size on disk is tested before reading, so an oversized file is not loaded. The second
    // limit, below, counts the decoded text in UTF-16 units.
    if (markdownInfo.size() > kMaxSkillMarkdownBytes)
        return tooLarge;
    const std::optional<QString> markdown = readUtf8(markdownInfo.filePath());
    // Thrown, not returned as text: installGitSkill() turns it into a failure result, while
    // installFolderSkill() lets it through to its awaiter.
    if (!markdown)
        throw std::runtime_error("SKILL.md is not readable UTF-8 text");
    if (markdown->size() > kMaxSkillMarkdownChars)
        return tooLarge;

    const QMap<QString, QString> front = parseSkillFrontMatter(*markdown);
    const QString displayName = front.value(QStringLiteral("metadata.display-name"),
                                            front.value(QStringLiteral("name"))).trimmed();
    if (displayName.isEmpty())
        return QStringLiteral("SKILL.md frontmatter 缺少 name");

    FolderPackage package;
    LocalSkill &skill = package.skill;
    skill.files.insert(kSkillFile, *markdown);
    // Lists the top level only, so files in sub-folders are not taken in. Names starting with a
    // dot, links and oversized files are passed over below, and so are files that are not UTF-8;
    // none of these fails the install.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                             QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name == kSkillFile || name.startsWith(QLatin1Char('.')) || !isPackageFile(entry, root)
            || entry.size() > kMaxSkillFileBytes)
            continue;
        if (const std::optional<QString> text = readUtf8(entry.filePath()))
            skill.files.insert(name, *text);
    }

    const QString usage = front.value(QStringLiteral("metadata.usage"));
    // The usage line decides when the key is there, otherwise the name: "/report <x>" gives
    // "report". A name written wholly in Chinese characters gives an empty slug, so the command is
    // generated from the display name instead.
    const QString slug = slugifySkillCommand(
        front.contains(QStringLiteral("metadata.usage")) ? usage : front.value(QStringLiteral("name")));
    if (isValidSkillCommand(slug)) {
        skill.command = slug;
    } else {
        skill.command = sanitizeSkillCommand(displayName);
        package.generated = true;
    }
    skill.name = displayName;
    skill.description = front.value(QStringLiteral("description"));
    skill.icon = front.value(QStringLiteral("metadata.icon"), QStringLiteral("⚡"));
    return package;
}

// Name and command key must both match; a skill with the same name under another command counts as
// a different one.
std::optional<LocalSkill> sameSkill(const QList<LocalSkill> &skills, const LocalSkill &incoming)
{
    const QString key = incoming.commandKey();
    for (const LocalSkill &skill : skills) {
        if (skill.name == incoming.name && skill.commandKey() == key)
            return skill;
    }
    return std::nullopt;
}

// The answer when it is a free, valid command; else the free variant of `command`.
QString settledCommand(const std::optional<QString> &answer, const QString &command,
                       const QList<LocalSkill> &skills, const std::optional<QString> &excludedId)
{
    if (answer && isValidSkillCommand(*answer) && !findCommandOwner(skills, *answer, excludedId))
        return *answer;
    // An answer that is invalid or taken is not asked about again; the free variant is used
    // without a further prompt.
    return uniqueSkillCommand(command, skills, excludedId);
}

// A package that matches a registered skill updates it without asking. Otherwise the user is
// prompted when the command is taken or generated, and no answer cancels the install before
// anything has been written.
QCoro::Task<SkillInstallResult> registerFolderSkill(FolderPackage package, SkillCommandPromptFn prompt)
{
    SkillStore &store = SkillStore::instance();
    const QList<LocalSkill> before = store.loadLocalSkills();
    LocalSkill skill = package.skill;
    std::optional<LocalSkill> same = sameSkill(before, skill);
    bool prompted = false;
    if (!same) {
        const std::optional<LocalSkill> owner = findCommandOwner(before, skill.command, std::nullopt);
        if (owner || package.generated) {
            SkillCommandPrompt request;
            request.skillName = skill.name;
            request.suggestedCommand = uniqueSkillCommand(skill.command, before, std::nullopt);
            // A generated command was never the package's own: the user is asked to
            // set one, whether or not the default is taken.
            const bool conflict = owner && !package.generated;
            request.reason = conflict ? SkillCommandPromptReason::conflict : SkillCommandPromptReason::invalid;
            if (conflict) {
                request.conflictingSkillName = owner->name;
                request.conflictingCommand = skill.command;
            }
            auto asking = prompt(std::move(request));
            const std::optional<QString> answer = co_await asking;
            if (!answer)
                co_return SkillInstallResult{std::nullopt, kSkillInstallCancelled};
            prompted = true;
            skill.command = settledCommand(answer, skill.command, before, std::nullopt);
        }
    }
    // The registry may have changed while the prompt was open: check again
    // against what is there now, so no command is ever registered twice.
    const QList<LocalSkill> now = store.loadLocalSkills();
    if (!same) {
        same = sameSkill(now, skill);
        // uniqueSkillCommand() returns a valid command unchanged while it is still free, so the
        // user's choice survives this unless another skill took it in the meantime.
        if (!same && (prompted || findCommandOwner(now, skill.command, std::nullopt)))
            skill.command = uniqueSkillCommand(skill.command, now, std::nullopt);
    }
    if (same) {
        // An update takes its content from the package but keeps what belongs to the registered
        // skill, including its switch state and group.
        skill.id = same->id;
        skill.source = same->source;
        skill.enabled = same->enabled;
        skill.group = same->group;
        skill.command = same->command;
    } else {
        skill.id = newLocalSkillId();
        skill.source = QStringLiteral("installed");
        skill.enabled = true;
        skill.group.clear();
    }
    // The files go first because the registry entry records their folder. If writing throws, the
    // registry is left as it was.
    skill.dirPath = store.writeSkillFiles(skill);
    store.upsertLocalSkill(skill);
    co_return SkillInstallResult{skill, {}};
}

// The folder holding SKILL.md: the clone itself or its first sub-folder with one.
std::optional<QString> packageFolderIn(const QString &clone)
{
    if (QFileInfo(clone + QLatin1Char('/') + kSkillFile).isFile())
        return clone;
    // Looks one level deep, in name order, so the same repository gives the same package each
    // time. Linked folders are skipped, as they may lead out of the clone.
    const QFileInfoList folders = QDir(clone).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : folders) {
        if (folder.isSymLink())
            continue;
        if (QFileInfo(folder.filePath() + QLatin1Char('/') + kSkillFile).isFile())
            return folder.filePath();
    }
    return std::nullopt;
}

// A folder that cannot be removed is only logged; the result of the install stands either way.
void removeCloneFolder(const QString &path)
{
    if (!path.isEmpty() && !QDir(path).removeRecursively())
        Logger::debug(QStringLiteral("忽略非致命失败: remove ") + path, kTag);
}

} // namespace

QString skillCommandPromptReasonText(SkillCommandPromptReason reason)
{
    return reason == SkillCommandPromptReason::conflict ? QStringLiteral("SkillCommandPromptReason.conflict")
                                                        : QStringLiteral("SkillCommandPromptReason.invalid");
}

QString newLocalSkillId()
{
    static qint64 last = 0;
    // Milliseconds times 1000 leave room for a thousand ids within one millisecond before the
    // counter runs into the next: 1700000000000 gives 1700000000000000, and a second call in that
    // millisecond gives one more. The number is then written in base 36 to keep the id short.
    qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    // Two installs in one millisecond still get two ids.
    if (now <= last)
        now = last + 1;
    last = now;
    return QStringLiteral("local_") + QString::number(now, 36);
}

bool isAcceptedGitUrl(const QString &url, const QStringList &protocols)
{
    // Git would take an argument with a leading dash for an option.
    if (url.isEmpty() || url.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : url) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    for (const QString &protocol : protocols) {
        const QString prefix = protocol + QStringLiteral("://");
        if (url.startsWith(prefix, Qt::CaseInsensitive) && url.size() > prefix.size())
            return true;
    }
    // Matches the short SSH form, such as git@host:path, which names no protocol and so counts
    // only when "ssh" is among the allowed ones. The character after the colon may not be another
    // colon, which rules out Git's "helper::address" form.
    static const QRegularExpression scpLike(QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]*@[A-Za-z0-9][A-Za-z0-9.-]*:[^:]\\S*$"));
    return protocols.contains(QStringLiteral("ssh")) && scpLike.match(url).hasMatch();
}

// The parameters are taken by value because the coroutine can be suspended at the prompt for a
// long time, and references to the caller's objects might not last until it resumes.
QCoro::Task<SkillInstallResult> installFolderSkill(QString folder, SkillCommandPromptFn prompt)
{
    std::variant<FolderPackage, QString> read = readPackage(folder);
    if (std::holds_alternative<QString>(read))
        co_return SkillInstallResult{std::nullopt, std::get<QString>(read)};
    auto registering = registerFolderSkill(std::get<FolderPackage>(std::move(read)), std::move(prompt));
    SkillInstallResult result = co_await registering;
    co_return result;
}

QCoro::Task<SkillInstallResult> installGitSkill(QString url, SkillCommandPromptFn prompt, GitCloneOptions options)
{
    url = url.trimmed();
    if (!isAcceptedGitUrl(url, options.protocols))
        co_return SkillInstallResult{std::nullopt, kGitUrlRefusal};
    const QString temp = privateTempFolder();
    if (temp.isEmpty())
        co_return SkillInstallResult{std::nullopt, QStringLiteral("导入失败：无法创建临时目录")};
    QTemporaryDir made(temp + QStringLiteral("/corvana_skill_XXXXXX"));
    if (!made.isValid())
        co_return SkillInstallResult{std::nullopt, QStringLiteral("导入失败：") + made.errorString()};
    // Removal is done by removeCloneFolder() at the end, which logs a failure, so the destructor
    // must not do it too.
    made.setAutoRemove(false);
    const QString clone = made.path();

    SkillInstallResult result;
    try {
        // Lives inside the try block, so the process object is gone before the clone folder is
        // removed.
        auto process = std::make_unique<QProcess>();
        process->setProgram(options.program);
        // A depth of 1 fetches just the newest commit, and "--" makes Git read what follows as
        // plain arguments. Git accepts an existing target folder as long as it is empty, as this
        // one is.
        process->setArguments({QStringLiteral("clone"), QStringLiteral("--depth"), QStringLiteral("1"),
                               QStringLiteral("--"), url, clone});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Holds Git itself to the same protocols, so a redirect or a submodule cannot bring in one
        // that the check of the URL refused.
        environment.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), options.protocols.join(QLatin1Char(':')));
        // Git fails instead of asking for a password on a terminal, where the question would hold
        // the clone until the timeout.
        environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
        process->setProcessEnvironment(environment);
        auto wrapped = qCoro(process.get());
        auto starting = wrapped.start(QIODevice::ReadOnly, std::chrono::seconds(10));
        const bool started = co_await starting;
        if (!started) {
            result.failure = QStringLiteral("导入失败：") + process->errorString();
        } else {
            auto finishing = wrapped.waitForFinished(options.timeout);
            const bool finished = co_await finishing;
            if (!finished) {
                // A clone left running would keep writing into the folder deleted below.
                process->kill();
                // Killing does not wait, so up to five seconds are given for the process to end
                // before its folder is deleted.
                process->waitForFinished(5000);
                result.failure = QStringLiteral("git clone 超时（60s）");
            } else if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
                result.failure = QStringLiteral("git clone 失败：")
                                 + QString::fromUtf8(process->readAllStandardError()).trimmed();
            } else if (const std::optional<QString> package = packageFolderIn(clone)) {
                // Awaited inside the try block, so the clone stays on disk until the prompt is
                // answered and the skill is written.
                auto installing = installFolderSkill(*package, std::move(prompt));
                result = co_await installing;
            } else {
                result.failure = QStringLiteral("仓库中未找到 SKILL.md");
            }
        }
    } catch (const std::exception &error) {
        // Also catches what the folder install throws, so the removal below still runs.
        result = SkillInstallResult{std::nullopt, QStringLiteral("导入失败：") + QString::fromUtf8(error.what())};
    }
    removeCloneFolder(clone);
    co_return result;
}

// The entry's id becomes the skill's id, so installing it again replaces the earlier install. That
// id is left out of the conflict checks, or a reinstall would clash with its own command. An empty
// result means the user cancelled the prompt.
QCoro::Task<std::optional<LocalSkill>> installMarketEntry(MarketSkill entry, SkillCommandPromptFn prompt)
{
    SkillStore &store = SkillStore::instance();
    const QList<LocalSkill> before = store.loadLocalSkills();
    const std::optional<QString> ownId = entry.id;
    // The earlier install of this entry is the same skill: it keeps the
    // command the user settled on, unless another skill took it since.
    QString command = entry.command;
    for (const LocalSkill &skill : before) {
        if (skill.id == entry.id && isValidSkillCommand(skill.command))
            command = skill.command;
    }
    bool prompted = false;
    if (const std::optional<LocalSkill> owner = findCommandOwner(before, command, ownId)) {
        SkillCommandPrompt request;
        request.skillName = entry.name;
        request.suggestedCommand = uniqueSkillCommand(command, before, ownId);
        request.reason = SkillCommandPromptReason::conflict;
        request.conflictingSkillName = owner->name;
        request.conflictingCommand = entry.command;
        auto asking = prompt(std::move(request));
        const std::optional<QString> answer = co_await asking;
        if (!answer)
            co_return std::nullopt;
        prompted = true;
        command = settledCommand(answer, command, before, ownId);
    }
    const QList<LocalSkill> now = store.loadLocalSkills();
    // A second look at the registry, as it may have changed while the prompt was open; a valid
    // command that is still free comes back unchanged.
    if (prompted || findCommandOwner(now, command, ownId))
        command = uniqueSkillCommand(command, now, ownId);
    // Searched in the fresh list, so a switch or group changed during the prompt is kept.
    std::optional<LocalSkill> earlier;
    for (const LocalSkill &skill : now) {
        if (skill.id == entry.id) {
            earlier = skill;
            break;
        }
    }
    LocalSkill skill;
    skill.id = entry.id;
    skill.name = entry.name;
    skill.description = entry.description;
    skill.icon = entry.icon;
    skill.command = command;
    skill.source = QStringLiteral("marketplace");
    skill.enabled = earlier ? earlier->enabled : true;
    skill.files.insert(kSkillFile, entry.skillMarkdown);
    // The entry's category is only the starting group; a later install keeps the group the skill
    // has now.
    skill.group = earlier ? earlier->group : entry.category;
    try {
        skill.dirPath = store.writeSkillFiles(skill);
    } catch (const std::exception &error) {
        Logger::warning(QStringLiteral("技能落盘失败（降级为仅注册）: ") + QString::fromUtf8(error.what()), kTag);
        // A market skill is still registered when its files cannot be written, with its text in
        // the entry and no folder path. A folder install lets the same exception through instead.
        skill.dirPath.clear();
    }
    store.upsertLocalSkill(skill);
    co_return skill;
}

// Wraps the market install so that awaiting it reports errors as a value. A set failure means an
// exception was caught; no skill and no failure means the user cancelled.
QCoro::Task<MarketInstallOutcome> installMarketEntryCaught(MarketSkill entry, SkillCommandPromptFn prompt)
{
    MarketInstallOutcome outcome;
    try {
        auto installing = installMarketEntry(std::move(entry), std::move(prompt));
        outcome.skill = co_await installing;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace corvana
