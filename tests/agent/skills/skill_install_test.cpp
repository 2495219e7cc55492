/*
 * Tests how skills get in: from a folder, a git repository or the market catalogue, along with the
 * front matter parser, command naming, the cloud cache and groups. Tests that touch the disk build
 * their own SkillsFixture, run an installer through runTaskValue, then check both the returned
 * value and what the SkillStore singleton lists. ScriptedPrompt plays the user: it gives prepared
 * answers to the command question and records what was asked. The counts of stored skills hold
 * only if a fixture starts with an empty store.
 */
#include "skills_fixture.h"
#include "skills_test.h"

#include "app/agent/skills/cloud_skills.h"
#include "app/agent/skills/market_catalogue.h"
#include "app/agent/skills/skill_commands.h"
#include "app/agent/skills/skill_front_matter.h"
#include "app/agent/skills/skill_installer.h"
#include "app/agent/skills/skill_settings_page.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/preferences_store.h"
#include "app/core/private_files.h"
#include "tests/support/fake_skill_routes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace corvana::test {

namespace {

using Files = QMap<QString, QByteArray>;

// Runs git and waits for it, returning true only when it ends within 20 seconds with exit code 0.
// The identity is given by -c options ahead of the subcommand, so a commit works on a machine
// without git settings.
bool runGit(const QString &folder, const QStringList &arguments)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                                                 QStringLiteral("user.email=t@example.invalid")}
                                         + arguments);
    // The wait comes first because the exit code means nothing until the process has ended; a git
    // that cannot start also fails here.
    const bool ok = git.waitForFinished(20000) && git.exitCode() == 0;
    if (!ok)
        qWarning().noquote() << arguments << git.readAllStandardError();
    return ok;
}

// A bare repository holding `files` (paths with "/" make folders); its file:// URL.
QString bareRepository(const SkillsFixture &fx, const QString &name, const Files &files)
{
    const QString work = fx.env.path(QStringLiteral("git/") + name + QStringLiteral("-work"));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // QFile does not create missing folders, so the parent is made first: the key
        // "pkg/SKILL.md" needs work/pkg before the file can be opened.
        const QString path = work + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
    const QString bare = fx.env.path(QStringLiteral("git/") + name + QStringLiteral(".git"));
    // The steps build on one another, and the chain stops at the first that fails. The caller then
    // gets an empty string, which gitInstalls checks before it uses a URL.
    if (!runGit(work, {QStringLiteral("init"), QStringLiteral("-q")}) || !runGit(work, {QStringLiteral("add"), QStringLiteral(".")})
        || !runGit(work, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("skill")})
        || !runGit(fx.env.home(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), work, bare}))
        return {};
    return QStringLiteral("file://") + bare;
}

// Replaces the accepted protocols with "file" alone, so the installer takes the local repositories
// made above. The default options refuse such URLs, as gitRefusesUnsafeUrls shows.
GitCloneOptions localGit()
{
    GitCloneOptions options;
    options.protocols = {QStringLiteral("file")};
    return options;
}

// A stand-in for git: notes that it ran (and its pid), then sleeps.
QString fakeGit(const SkillsFixture &fx, const QString &body)
{
    const QString path = fx.env.path(QStringLiteral("fake-git.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // $$ is the shell's own pid, so the git-ran file proves that the script started and also names
    // its process. The body follows as the last line.
    file.write(QStringLiteral("#!/bin/sh\necho $$ > \"%1\"\n%2\n").arg(fx.env.path(QStringLiteral("git-ran")), body).toUtf8());
    // Closing writes out the buffered text and ends write access; Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

void SkillInstallTest::frontMatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pairs"); // "key=value", sorted by key
    QTest::addColumn<QString>("body");
    // The body starts right after the three closing dashes, so the line break behind the fence
    // stays part of it: "\r\nB", not "B".
    QTest::newRow("CRLF lines") << QStringLiteral("---\r\nname: a\r\nmetadata:\r\n  icon: 📊\r\n---\r\nB")
                                << QStringList{QStringLiteral("metadata.icon=📊"), QStringLiteral("name=a")} << QStringLiteral("\r\nB");
    // The two-space child after the tab line is expected as "usage", not "metadata.usage": once
    // the tab line has ended the parent, later children do not return to it. The parent itself has
    // no value and yields no pair.
    QTest::newRow("tab-indented child leaves the parent")
        << QStringLiteral("---\nmetadata:\n\ticon: x\n  usage: /u\n---\n") << QStringList{QStringLiteral("icon=x"), QStringLiteral("usage=/u")}
        << QStringLiteral("\n");
    // An empty value is kept when the key is an indented child, unlike the bare "metadata:" line
    // above it, which only opens a parent.
    QTest::newRow("indented empty value") << QStringLiteral("---\nmetadata:\n  usage:\n---\n")
                                          << QStringList{QStringLiteral("metadata.usage=")} << QStringLiteral("\n");
    // The first "---" after the opening one closes the block, even in the middle of a line. So
    // "a---b" leaves the name "a", and the body begins with "b".
    QTest::newRow("--- inside a value ends it") << QStringLiteral("---\nname: a---b\n---\nrest")
                                                << QStringList{QStringLiteral("name=a")} << QStringLiteral("b\n---\nrest");
    // The text has to begin with the fence itself. Otherwise there are no pairs and the whole text
    // comes back as the body, the same result as for a fence that is never closed.
    QTest::newRow("blank before the fence") << QStringLiteral(" ---\nname: a\n---\n") << QStringList()
                                            << QStringLiteral(" ---\nname: a\n---\n");
    QTest::newRow("no closing fence") << QStringLiteral("---\nname: a\n") << QStringList()
                                      << QStringLiteral("---\nname: a\n");
    // Surrounding quotes go in both kinds, one inside the other too: "'y'" in double quotes
    // becomes y. A lone quote character is not a pair and stays as the value.
    QTest::newRow("quotes") << QStringLiteral("---\na: \"x\"\nb: \"\nc: \"'y'\"\nd: 'z'\n---\n")
                            << QStringList{QStringLiteral("a=x"), QStringLiteral("b=\""), QStringLiteral("c=y"), QStringLiteral("d=z")} << QStringLiteral("\n");
    // Lines starting with #, lines with an empty key and lines without a colon give no pair, while
    // a # further along a value is ordinary text.
    QTest::newRow("comment marker inside a value, comment and colon lines")
        << QStringLiteral("---\n# note\n:x\nnocolon\ndescription: a # b\n---\n")
        << QStringList{QStringLiteral("description=a # b")} << QStringLiteral("\n");
}

void SkillInstallTest::frontMatter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    QFETCH(QString, body);
    QStringList got;
    const QMap<QString, QString> map = parseSkillFrontMatter(text);
    // QMap iterates in key order, which is why the expected pairs are listed sorted.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        got << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(got, pairs);
    QCOMPARE(skillMarkdownBody(text), body);
}

void SkillInstallTest::folderInstall_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("makeFolder");
    QTest::addColumn<QStringList>("registered"); // commands already taken
    QTest::addColumn<QString>("failure");        // prefix
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("prompt");          // reason and suggestion, or empty
    // 200KB counts as 200 × 1024 = 204,800, so the filler alone is one over the limit before the
    // front matter is added.
    const QByteArray big = "---\nname: big\n---\n" + QByteArray(204'801, 'x');
    QTest::newRow("missing folder") << Files{} << false << QStringList() << QStringLiteral("目录不存在：") << QString() << QString();
    QTest::newRow("no SKILL.md") << Files{{QStringLiteral("README.md"), "x"}} << true << QStringList()
                                 << QStringLiteral("目录中缺少 SKILL.md（技能标准要求）") << QString() << QString();
    QTest::newRow("no front matter") << Files{{QStringLiteral("SKILL.md"), "# 只有正文"}} << true << QStringList()
                                     << QStringLiteral("SKILL.md frontmatter 缺少 name") << QString() << QString();
    QTest::newRow("no name") << Files{{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("description: d"))}} << true << QStringList()
                             << QStringLiteral("SKILL.md frontmatter 缺少 name") << QString() << QString();
    QTest::newRow("204,801 characters") << Files{{QStringLiteral("SKILL.md"), big}} << true << QStringList()
                                        << QStringLiteral("SKILL.md 超过 200KB，拒绝导入") << QString() << QString();
    QTest::newRow("name only") << Files{{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: weekly-report"))}} << true
                               << QStringList() << QString() << QStringLiteral("weekly-report") << QString();
    // The usage line wins over the name: "/report <x>" gives the command "report", without the
    // slash and the placeholder, although the skill is called "x".
    QTest::newRow("usage with a placeholder")
        << Files{{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: x\nmetadata:\n  usage: /report <x>"))}} << true
        << QStringList() << QString() << QStringLiteral("report") << QString();
    // Nothing in this name can serve as a command, so "skill" is suggested and the user is asked,
    // with the reason "invalid".
    QTest::newRow("Chinese name only") << Files{{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: 周报"))}} << true
                                       << QStringList() << QString() << QStringLiteral("skill")
                                       << QStringLiteral("SkillCommandPromptReason.invalid skill");
    // The fallback can be taken as well and then gets a number. The reason stays "invalid",
    // because the name was unusable before any clash arose.
    QTest::newRow("Chinese name, skill taken") << Files{{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: 周报"))}} << true
                                               << QStringList{QStringLiteral("skill")} << QString() << QStringLiteral("skill-2")
                                               << QStringLiteral("SkillCommandPromptReason.invalid skill-2");
    QTest::newRow("taken command") << Files{{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: report"))}} << true
                                   << QStringList{QStringLiteral("report")} << QString() << QStringLiteral("report-2")
                                   << QStringLiteral("SkillCommandPromptReason.conflict report-2");
}

// Seeds the store with the taken commands, installs the row's folder, then checks either a refusal
// or a full install. In a refusal row the failure text is compared by its beginning only.
void SkillInstallTest::folderInstall()
{
    QFETCH(Files, files);
    QFETCH(bool, makeFolder);
    QFETCH(QStringList, registered);
    QFETCH(QString, failure);
    QFETCH(QString, command);
    QFETCH(QString, prompt);
    SkillsFixture fx;
    QList<LocalSkill> existing;
    for (const QString &taken : registered) {
        LocalSkill skill;
        skill.id = QStringLiteral("old_") + taken;
        skill.name = QStringLiteral("旧技能");
        skill.command = taken;
        existing << skill;
    }
    SkillStore::instance().saveLocalSkills(existing);
    // The folder for the "missing folder" row is only named here and not created.
    const QString folder = makeFolder ? fx.package(QStringLiteral("p"), files) : fx.env.path(QStringLiteral("absent"));
    ScriptedPrompt asking;
    // The suggestion is taken as it is.
    asking.answers = {command};
    const SkillInstallResult result = runTaskValue(installFolderSkill(folder, asking.fn()));
    if (!failure.isEmpty()) {
        QVERIFY(!result.skill);
        QVERIFY2(result.failure.startsWith(failure), qPrintable(result.failure));
        // A refused install must leave the store with exactly the skills it had before.
        QCOMPARE(SkillStore::instance().loadLocalSkills().size(), registered.size());
        return;
    }
    QVERIFY2(result.skill, qPrintable(result.failure));
    QCOMPARE(result.skill->command, command);
    QVERIFY(result.skill->id.startsWith(QLatin1String("local_")));
    // The skill lives in its own copy, in a folder named after its id under the support folder,
    // not in the folder it was installed from.
    QCOMPARE(result.skill->dirPath, fx.support() + QStringLiteral("/skills/") + result.skill->id);
    QVERIFY(QFileInfo::exists(result.skill->dirPath + QStringLiteral("/SKILL.md")));
    QString asked;
    // No question leaves the text empty, which is what rows without a prompt expect. Otherwise it
    // reads like "SkillCommandPromptReason.conflict report-2".
    if (!asking.asked.isEmpty())
        asked = skillCommandPromptReasonText(asking.asked[0].reason) + QLatin1Char(' ') + asking.asked[0].suggestedCommand;
    QCOMPARE(asked, prompt);
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), registered.size() + 1);
}

void SkillInstallTest::hugeSkillFileRefusedUnread()
{
    SkillsFixture fx;
    const QString folder = fx.package(QStringLiteral("huge"), {});
    QFile file(folder + QStringLiteral("/SKILL.md"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(qint64(1) << 30)); // sparse: reading it would take a gigabyte
    file.close();
    // The unnamed ScriptedPrompt lives until the end of this statement, so it lasts as long as the
    // task that runTaskValue waits for. Keep both in one statement, or give the prompt a name.
    const SkillInstallResult result = runTaskValue(installFolderSkill(folder, ScriptedPrompt().fn()));
    QCOMPARE(result.failure, QStringLiteral("SKILL.md 超过 200KB，拒绝导入"));
}

// Installs one folder twice with an edited description in between. The second run has to recognise
// the skill: it keeps the id, the switched-off state and the group, takes the new description, and
// does not ask about "report", which the skill itself already holds.
void SkillInstallTest::sameFolderTwiceUpdatesInPlace()
{
    SkillsFixture fx;
    const QString folder = fx.package(QStringLiteral("p"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: report\ndescription: 一"))}});
    ScriptedPrompt never;
    const SkillInstallResult first = runTaskValue(installFolderSkill(folder, never.fn()));
    QVERIFY(first.skill);
    // Stands for the user's changes between the two installs; without them, the checks on enabled
    // and group could not tell kept values from fresh ones.
    SkillStore::instance().upsertLocalSkill(first.skill->withEnabled(false).withGroup(QStringLiteral("周报类")));
    (void)fx.package(QStringLiteral("p"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: report\ndescription: 二"))}});
    const SkillInstallResult second = runTaskValue(installFolderSkill(folder, never.fn()));
    QVERIFY(second.skill);
    QVERIFY(never.asked.isEmpty());
    const QList<LocalSkill> skills = SkillStore::instance().loadLocalSkills();
    QCOMPARE(skills.size(), 1);
    QCOMPARE(skills[0].id, first.skill->id);
    QCOMPARE(skills[0].enabled, false);
    QCOMPARE(skills[0].group, QStringLiteral("周报类"));
    QCOMPARE(skills[0].description, QStringLiteral("二"));
}

void SkillInstallTest::takenCommandAndCancel()
{
    SkillsFixture fx;
    LocalSkill owner;
    owner.id = QStringLiteral("o");
    owner.name = QStringLiteral("周报");
    owner.command = QStringLiteral("report");
    SkillStore::instance().saveLocalSkills({owner});
    const QString folder = fx.package(QStringLiteral("p"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: report"))}});
    ScriptedPrompt cancel;
    // An empty optional is the user closing the question without an answer, which ends the install
    // with kSkillInstallCancelled.
    cancel.answers = {std::nullopt};
    const SkillInstallResult result = runTaskValue(installFolderSkill(folder, cancel.fn()));
    QCOMPARE(result.failure, kSkillInstallCancelled);
    QCOMPARE(cancel.asked.size(), 1);
    QCOMPARE(cancel.asked[0].conflictingSkillName, std::optional<QString>(QStringLiteral("周报")));
    QCOMPARE(cancel.asked[0].conflictingCommand, std::optional<QString>(QStringLiteral("report")));
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), 1);
    // Cancelling must leave no half-copied skill behind. The skills folder may be absent or
    // present but empty, since either means that nothing was left.
    QVERIFY(!QFileInfo::exists(fx.support() + QStringLiteral("/skills")) || QDir(fx.support() + QStringLiteral("/skills")).isEmpty());
    // An answer that is still taken falls back to the free variant.
    ScriptedPrompt stubborn;
    stubborn.answers = {QStringLiteral("report")};
    const SkillInstallResult again = runTaskValue(installFolderSkill(folder, stubborn.fn()));
    QVERIFY(again.skill);
    QCOMPARE(again.skill->command, QStringLiteral("report-2"));
}

// Puts two wanted files beside four that must not be taken along, then checks the exact list of
// packed files.
void SkillInstallTest::packageLeavesOutHiddenLargeAndLinks()
{
    SkillsFixture fx;
    const QString secret = fx.env.path(QStringLiteral("secret.txt"));
    QFile outside(secret);
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("private");
    outside.close();
    // big.txt has 300 × 1024 = 307,200 bytes. binary.bin starts with bytes that are not valid
    // UTF-8, and its explicit length of 3 keeps the zero byte, at which a plain string literal
    // would end.
    const QString folder = fx.package(QStringLiteral("p"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: pack"))},
                                                            {QStringLiteral("notes.md"), "kept"},
                                                            {QStringLiteral(".hidden"), "no"},
                                                            {QStringLiteral("big.txt"), QByteArray(300 * 1024, 'a')},
                                                            {QStringLiteral("binary.bin"), QByteArray("\xff\xfe\x00", 3)}});
    // The link points outside the package; following it would copy a file the user never put into
    // the skill.
    QVERIFY(QFile::link(secret, folder + QStringLiteral("/link.txt")));
    const SkillInstallResult result = runTaskValue(installFolderSkill(folder, ScriptedPrompt().fn()));
    QVERIFY(result.skill);
    QCOMPARE(result.skill->files.keys(), QStringList({QStringLiteral("SKILL.md"), QStringLiteral("notes.md")}));
}

void SkillInstallTest::suffixedCommandFits()
{
    SkillsFixture fx;
    // With 63 letters taken, adding "-2" would make 65 characters. The suggestion drops one letter
    // to reach 62 + 2 = 64, so the suffix survives and the command is still valid.
    const QString base = QString(63, QLatin1Char('a'));
    LocalSkill owner;
    owner.id = QStringLiteral("o");
    owner.name = QStringLiteral("长");
    owner.command = base;
    SkillStore::instance().saveLocalSkills({owner});
    const QString suggestion = uniqueSkillCommand(base, SkillStore::instance().loadLocalSkills(), std::nullopt);
    QCOMPARE(suggestion, QString(62, QLatin1Char('a')) + QStringLiteral("-2"));
    QVERIFY(isValidSkillCommand(suggestion));
}

void SkillInstallTest::gitInstalls()
{
    SkillsFixture fx;
    // The three repositories differ in how deep SKILL.md lies: at the top, one folder down and two
    // folders down. The first two install, the third is reported as having none.
    const QString top = bareRepository(fx, QStringLiteral("top"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: top-skill"))},
                                                                   {QStringLiteral("extra.md"), "e"}});
    const QString nested = bareRepository(fx, QStringLiteral("nested"), {{QStringLiteral("README.md"), "r"},
                                                                         {QStringLiteral("pkg/SKILL.md"), skillMd(QStringLiteral("name: nested-skill"))}});
    const QString deep = bareRepository(fx, QStringLiteral("deep"), {{QStringLiteral("a/b/SKILL.md"), skillMd(QStringLiteral("name: deep"))}});
    QVERIFY(!top.isEmpty() && !nested.isEmpty() && !deep.isEmpty());

    // Real git processes run here, so the wait is given 30 seconds.
    const SkillInstallResult fromTop = runTaskValue(installGitSkill(top, ScriptedPrompt().fn(), localGit()), std::chrono::seconds(30));
    QVERIFY2(fromTop.skill, qPrintable(fromTop.failure));
    QCOMPARE(fromTop.skill->command, QStringLiteral("top-skill"));
    QCOMPARE(fromTop.skill->files.keys(), QStringList({QStringLiteral("SKILL.md"), QStringLiteral("extra.md")}));
    const SkillInstallResult fromSub = runTaskValue(installGitSkill(nested, ScriptedPrompt().fn(), localGit()), std::chrono::seconds(30));
    QVERIFY2(fromSub.skill, qPrintable(fromSub.failure));
    QCOMPARE(fromSub.skill->command, QStringLiteral("nested-skill"));
    const SkillInstallResult tooDeep = runTaskValue(installGitSkill(deep, ScriptedPrompt().fn(), localGit()), std::chrono::seconds(30));
    QCOMPARE(tooDeep.failure, QStringLiteral("仓库中未找到 SKILL.md"));
    const SkillInstallResult missing = runTaskValue(
        installGitSkill(QStringLiteral("file://") + fx.env.path(QStringLiteral("none.git")), ScriptedPrompt().fn(), localGit()),
        std::chrono::seconds(30));
    QVERIFY2(missing.failure.startsWith(QStringLiteral("git clone 失败：")), qPrintable(missing.failure));
    // The temporary clone folders must be gone after the successes and the failures alike, and
    // just the two successful installs may be in the store.
    QCOMPARE(fx.cloneFolders(), QStringList());
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), 2);
}

void SkillInstallTest::gitRefusesUnsafeUrls_data()
{
    QTest::addColumn<QString>("url");
    // Git would read an argument with a leading dash as an option instead of a repository.
    QTest::newRow("short option") << QStringLiteral("-uecho");
    QTest::newRow("long option") << QStringLiteral("--upload-pack=x");
    // The ext transport makes git run the rest of the URL as a command.
    QTest::newRow("ext transport") << QStringLiteral("ext::sh -c id");
    QTest::newRow("file in production") << QStringLiteral("file:///etc");
    QTest::newRow("plain path") << QStringLiteral("/tmp/repo");
    // Here the host part begins with a dash, which ssh could take for an option, so a check of the
    // first character of the whole URL would not be enough.
    QTest::newRow("scp form with option host") << QStringLiteral("git@-oProxyCommand=x:repo");
}

void SkillInstallTest::gitRefusesUnsafeUrls()
{
    QFETCH(QString, url);
    SkillsFixture fx;
    GitCloneOptions options;
    // Had this script been started, it would have left the git-ran file. Its absence below shows
    // that the URL is refused before any process runs, not by git itself.
    options.program = fakeGit(fx, QStringLiteral("exit 0"));
    const SkillInstallResult result = runTaskValue(installGitSkill(url, ScriptedPrompt().fn(), options));
    QCOMPARE(result.failure, kGitUrlRefusal);
    QVERIFY(!QFileInfo::exists(fx.env.path(QStringLiteral("git-ran"))));
    QCOMPARE(fx.cloneFolders(), QStringList());
    // The accepted forms.
    QVERIFY(isAcceptedGitUrl(QStringLiteral("https://example.com/a.git"), options.protocols));
    QVERIFY(isAcceptedGitUrl(QStringLiteral("ssh://git@example.com/a.git"), options.protocols));
    // The scp form has no scheme, yet it is accepted as long as its host is an ordinary one.
    QVERIFY(isAcceptedGitUrl(QStringLiteral("git@example.com:team/a.git"), options.protocols));
}

void SkillInstallTest::gitTimeoutKillsAndCleans()
{
    SkillsFixture fx;
    GitCloneOptions options;
    // exec replaces the shell with sleep under the same pid. Without it, the recorded pid would be
    // the shell's, and killing that could leave sleep running.
    options.program = fakeGit(fx, QStringLiteral("exec sleep 30"));
    options.timeout = std::chrono::milliseconds(200);
    // An https address passes the URL check under the default protocols, so the install gets as
    // far as starting the script. Nothing is fetched.
    const SkillInstallResult result = runTaskValue(
        installGitSkill(QStringLiteral("https://example.invalid/a.git"), ScriptedPrompt().fn(), options));
    QCOMPARE(result.failure, QStringLiteral("git clone 超时（60s）"));
    QFile pidFile(fx.env.path(QStringLiteral("git-ran")));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    // echo ends the pid with a newline, which has to go before the pid can be part of a path.
    const QString pid = QString::fromUtf8(pidFile.readAll()).trimmed();
    // An empty pid would turn the path below into "/proc/", which exists on Linux, and the check
    // would fail for a reason that has nothing to do with the kill.
    QVERIFY(!pid.isEmpty());
    // Killed and reaped: not even a zombie entry is left.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + pid));
    QCOMPARE(fx.cloneFolders(), QStringList());
}

// Goes through three stages on one store: a first install whose command is taken, a reinstall, and
// an install that cannot write its files. The final count of 3 is the owner plus two catalogue
// entries.
void SkillInstallTest::marketInstall()
{
    SkillsFixture fx;
    // value(0) gives a default entry if the catalogue is empty, so the next comparison fails
    // cleanly instead of reading past the end.
    const MarketSkill entry = marketSkillCatalogue().value(0);
    QCOMPARE(entry.command, QStringLiteral("deep-research"));
    LocalSkill owner;
    owner.id = QStringLiteral("local_x");
    owner.name = QStringLiteral("我的研究");
    owner.command = QStringLiteral("deep-research");
    SkillStore::instance().saveLocalSkills({owner});
    ScriptedPrompt asking;
    asking.answers = {QStringLiteral("deep-research-2")};
    const std::optional<LocalSkill> first = runTaskValue(installMarketEntry(entry, asking.fn()));
    QVERIFY(first);
    QCOMPARE(asking.asked.size(), 1);
    QCOMPARE(asking.asked[0].suggestedCommand, QStringLiteral("deep-research-2"));
    QCOMPARE(first->command, QStringLiteral("deep-research-2"));
    QCOMPARE(first->group, QStringLiteral("联网搜索"));
    QCOMPARE(first->source, QStringLiteral("marketplace"));
    QVERIFY(first->skillMarkdown()->contains(QStringLiteral("# 深度研究报告执行指令")));
    // A reinstall keeps what the user chose and asks nothing (its own command).
    SkillStore::instance().upsertLocalSkill(first->withEnabled(false).withGroup(QStringLiteral("我的")));
    ScriptedPrompt never;
    const std::optional<LocalSkill> again = runTaskValue(installMarketEntry(entry, never.fn()));
    QVERIFY(again);
    QVERIFY(never.asked.isEmpty());
    QCOMPARE(again->enabled, false);
    QCOMPARE(again->group, QStringLiteral("我的"));
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), 2);
    // Files that cannot be written: registered without a folder.
    QDir(fx.support() + QStringLiteral("/skills")).removeRecursively();
    // A plain file under the name of the skills folder keeps that folder from being created. The
    // real folder has to be removed first, since a directory cannot be opened for writing.
    QFile blocker(fx.support() + QStringLiteral("/skills"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<LocalSkill> unwritten = runTaskValue(installMarketEntry(marketSkillCatalogue().value(1), never.fn()));
    QVERIFY(unwritten);
    QVERIFY(unwritten->dirPath.isEmpty());
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), 3);
}

void SkillInstallTest::findMarketSkill_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::newRow("tool name") << QStringLiteral("skill_deep_research") << QStringLiteral("mkt_deep_research");
    // Spaces and capitals do not matter: "Deep Research" finds the same entry as the tool name
    // above.
    QTest::newRow("words in any case") << QStringLiteral("Deep Research") << QStringLiteral("mkt_deep_research");
    QTest::newRow("Chinese name") << QStringLiteral("行业晨报") << QStringLiteral("mkt_industry_news_brief");
    // Input with nothing left to compare must find no entry, rather than match the first one.
    QTest::newRow("underscores only") << QStringLiteral("___") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("id without prefix") << QStringLiteral("deep_research_x") << QString();
}

void SkillInstallTest::findMarketSkill()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    // The qualified name is needed: inside this slot, a bare findMarketSkill would mean the slot
    // itself and not the free function.
    const std::optional<MarketSkill> found = corvana::findMarketSkill(name);
    QCOMPARE(found ? found->id : QString(), id);
}

void SkillInstallTest::cloudCacheAndGroups()
{
    SkillsFixture fx;
    // The backend offers one cloud skill that is not enabled, so the page lists one skill while
    // the cache it writes stays empty.
    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("云一"), false)}));
    // The page's load writes the cache: nothing enabled → an empty list.
    {
        SkillSettingsPage page(true);
        QVERIFY(runTask(page.reloadSkills()));
        QCOMPARE(page.cloudSkills().size(), 1);
    }
    QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("agent_cloud_skills_v1")), std::optional<QString>(QStringLiteral("[]")));
    const RecordedRequest sent = fx.backend->requestsTo(QStringLiteral("/api/v1/agent/skills")).value(0);
    QCOMPARE(sent.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // Broken JSON in the cache is read as no skills, not as an error.
    PreferencesStore::instance().setString(QStringLiteral("agent_cloud_skills_v1"), QStringLiteral("[{"));
    QVERIFY(SkillStore::instance().loadCloudSkills().isEmpty());

    SkillStore &store = SkillStore::instance();
    // The name is stored trimmed, so the second call names a group that already exists. It returns
    // no refusal, and the list still holds the group once.
    QCOMPARE(store.addSkillGroup(QStringLiteral("  销售  ")), std::optional<QString>());
    QCOMPARE(store.addSkillGroup(QStringLiteral("销售")), std::optional<QString>());
    QCOMPARE(store.addSkillGroup(QStringLiteral("a|b")), std::optional<QString>(kSkillGroupPipeRefusal));
    QCOMPARE(store.loadSkillGroups(), QStringList{QStringLiteral("销售")});
    // Removing an unknown group is allowed and needs no check by the caller.
    store.removeSkillGroup(QStringLiteral("不存在"));
    store.removeSkillGroup(QStringLiteral("销售"));
    QVERIFY(store.loadSkillGroups().isEmpty());
}

} // namespace corvana::test
