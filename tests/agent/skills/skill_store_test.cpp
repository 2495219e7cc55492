/*
 * Puts registry text on disk, in the preferences or straight into the parser, and compares the
 * records, backup files, log lines and revision counters that come out. Tests of the store begin
 * with a SkillsFixture, which supplies a support folder of their own and a reset store and log.
 * Calling resetInstanceForTests again on the same folder plays an application restart, so what the
 * next load returns has to come from saved data. Each _data function fills the rows for the test
 * of the same name, which fetches the columns by name. Parsing and hashing are tested directly,
 * without a fixture.
 */
#include "skills_fixture.h"
#include "skills_test.h"

#include "app/agent/skills/skill_installer.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/agent_config_revision.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/revision_notifier.h"
#include "app/ui_kit/file_reveal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace corvana::test {

namespace {

// Counts matching lines, not occurrences within a line. The tests compare the result exactly, so
// they depend on the log reset in the SkillsFixture constructor; lines left by an earlier row
// would be counted too.
int logCount(const QString &text)
{
    int n = 0;
    for (const QString &line : Logger::ringLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

// Needs to run before the first load of the store under test, because a loaded list is served from
// memory until the skills revision moves. The folder is created here since a new fixture may not
// have it yet.
void writeRegistry(const SkillsFixture &fx, const QByteArray &text)
{
    QDir().mkpath(fx.support());
    QFile file(fx.support() + QStringLiteral("/skills-registry.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A backup folder that was never created lists as empty, so "no backup" and "no folder" both give
// 0.
int backups(const SkillsFixture &fx)
{
    return int(QDir(fx.support() + QStringLiteral("/skills-registry-backup")).entryList(QDir::Files).size());
}

LocalSkill skillWith(const QString &id, const QString &name, const QString &command)
{
    LocalSkill skill;
    skill.id = id;
    skill.name = name;
    skill.command = command;
    skill.files.insert(QStringLiteral("SKILL.md"), QStringLiteral("# ") + name);
    return skill;
}

// "id|name|icon|enabled|file names" of each record read.
QStringList summaries(const QList<LocalSkill> &skills)
{
    // Empty fields still leave their bars, so a record with only the id "b" reads "b||⚡|on|": no
    // name, the default icon, enabled, no files.
    QStringList out;
    for (const LocalSkill &skill : skills)
        out << QStringList({skill.id, skill.name, skill.icon, skill.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                            skill.files.keys().join(QLatin1Char(','))})
                   .join(QLatin1Char('|'));
    return out;
}

} // namespace

// Separates two kinds of damage. Text that is not a JSON list loses the whole registry and is
// backed up; a bad element inside a good list costs that element and one warning, with no backup.
// An object is valid JSON but still counts as the first kind.
void SkillStoreTest::registryReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("skills");
    QTest::addColumn<int>("backupFiles");
    QTest::addColumn<int>("warnings");
    QTest::newRow("empty list") << QByteArray("[]") << 0 << 0 << 0;
    QTest::newRow("an object") << QByteArray(R"({"id":"a"})") << 0 << 1 << 0;
    QTest::newRow("JSON syntax") << QByteArray("[{") << 0 << 1 << 0;
    QTest::newRow("one element with a text as enabled")
        << QByteArray(R"([{"id":"bad","name":"x","enabled":"x"},{"id":"ok","name":"好"}])") << 1 << 0 << 1;
}

// The backupFiles column also serves as the expected number of "corrupt registry" log lines, one
// for each backup. Log counts are taken before the simulated restart, so they describe a single
// load.
void SkillStoreTest::registryReading()
{
    QFETCH(QByteArray, text);
    QFETCH(int, skills);
    QFETCH(int, backupFiles);
    QFETCH(int, warnings);
    SkillsFixture fx;
    writeRegistry(fx, text);
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), skills);
    QCOMPARE(backups(fx), backupFiles);
    QCOMPARE(logCount(QStringLiteral("本地技能注册表 JSON 损坏")), backupFiles);
    QCOMPARE(logCount(QStringLiteral("跳过无法读取的技能")), warnings);
    // A later start reads the same damage again; the backup is not written twice.
    SkillStore::resetInstanceForTests(fx.support());
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), skills);
    QCOMPARE(backups(fx), backupFiles);
    if (backupFiles) {
        // The backup is named after the hash of the damaged text, which gives the same damage the
        // same name at each start. The hash is padded to eight hex digits: a value of 0x1a47 would
        // appear as 00001a47.
        const QString name = QDir(fx.support() + QStringLiteral("/skills-registry-backup")).entryList(QDir::Files).value(0);
        QCOMPARE(name, QStringLiteral("registry-corrupt-%1.json").arg(fnv1a32(QString::fromUtf8(text)), 8, 16, QLatin1Char('0')));
    }
}

// Each row gives raw registry text, the summaries of the records kept, the paths of the elements
// skipped, and the failure that rejects the text as a whole. An empty failure means the list
// itself was readable.
void SkillStoreTest::registryElements_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("skippedPaths"); // the path each warning names, in order
    QTest::addColumn<QString>("failure");
    const QString none;
    // A wrong type in one element must not cost its neighbours: "a" is dropped for its numeric
    // name, while "b" survives on defaults.
    QTest::newRow("a number as name")
        << QByteArray(R"([{"id":"a","name":3},{"id":"b"}])") << QStringList{QStringLiteral("b||⚡|on|")}
        << QStringList{QStringLiteral("\"skills[0].name\"")} << none;
    // The text has dirPath first and name last, all three with wrong types, yet the single warning
    // names "name". The report follows the record's own field order, not the order of keys in the
    // text.
    QTest::newRow("the first bad key in field order is named")
        << QByteArray(R"([{"dirPath":1,"enabled":"x","name":[2]}])") << QStringList()
        << QStringList{QStringLiteral("\"skills[0].name\"")} << none;
    // The path goes as deep as the fault. A files value of the wrong type is named as "files", a
    // bad entry inside it as "files.n". One bad file rejects the whole skill: "b" is skipped
    // although its SKILL.md is a proper text.
    QTest::newRow("files not an object, a file not a text, a file holding an object")
        << QByteArray(R"([{"id":"a","files":["x"]},{"id":"b","files":{"SKILL.md":"x","n":1}},)"
                      R"({"id":"c","files":{"d":{"e":"f"}}}])")
        << QStringList()
        << QStringList({QStringLiteral("\"skills[0].files\""), QStringLiteral("\"skills[1].files.n\""),
                        QStringLiteral("\"skills[2].files.d\"")})
        << none;
    QTest::newRow("null reads as the missing key")
        << QByteArray(R"([{"id":"a","name":null,"icon":null,"enabled":null,"files":null,"group":null}])")
        << QStringList{QStringLiteral("a||⚡|on|")} << QStringList() << none;
    // The unknown key "x" holds its own "files", "name" and "id" with types that would be errors
    // at the top level. Matching keys by name without regard to depth would skip this record or
    // overwrite its fields.
    QTest::newRow("unknown keys with nested values are passed over")
        << QByteArray(R"([{"id":"a","x":{"files":5,"name":[1,{"id":2}]},"files":{"SKILL.md":"t"},"y":[[]],"name":"n"}])")
        << QStringList{QStringLiteral("a|n|⚡|on|SKILL.md")} << QStringList() << none;
    // Skipped elements still use up an index, so warnings point at positions in the original text.
    // The nested list counts once, as skills[2], and the object with id "in" inside it does not
    // become a skill. The good record sits at index 4.
    QTest::newRow("elements that are not objects, counted through")
        << QByteArray(R"([1,"x",[{"id":"in"},[]],null,{"id":"a","enabled":false}])")
        << QStringList{QStringLiteral("a||⚡|off|")}
        << QStringList({QStringLiteral("\"skills[0]\""), QStringLiteral("\"skills[1]\""), QStringLiteral("\"skills[2]\""),
                        QStringLiteral("\"skills[3]\"")})
        << none;
    // Types are judged on the value that wins: the first "enabled" is a text, but the later false
    // replaces it and no warning is given. The second "files" replaces the first rather than
    // merging with it, so only "m" remains.
    QTest::newRow("a repeated key takes the last value")
        << QByteArray(R"([{"id":"a","enabled":"x","enabled":false,"files":{"n":1},"files":{"m":"t"}}])")
        << QStringList{QStringLiteral("a||⚡|off|m")} << QStringList() << none;
    QTest::newRow("escapes in keys and texts")
        << QByteArray(R"([{"\u0069d":"\u7532","files":{"SKILL\u002emd":"a\nb"}}])")
        << QStringList{QStringLiteral("甲||⚡|on|SKILL.md")} << QStringList() << none;
    // Kept is empty although the first element was complete: a syntax error anywhere throws away
    // what was read before it, so a damaged file cannot pass as a shorter list.
    QTest::newRow("broken after good elements") << QByteArray(R"([{"id":"a"},{"id":)") << QStringList() << QStringList()
                                                << QStringLiteral("JSON syntax");
    QTest::newRow("text after the list") << QByteArray(R"([{"id":"a"}] x)") << QStringList() << QStringList()
                                         << QStringLiteral("JSON syntax");
    // An ordinary literal is used here because a raw one could not spell the byte 0xFF, which
    // never occurs in valid UTF-8.
    QTest::newRow("invalid UTF-8 in a text") << QByteArray("[{\"id\":\"\xff\"}]") << QStringList() << QStringList()
                                             << QStringLiteral("JSON syntax");
    QTest::newRow("an object holding a list") << QByteArray(R"({"skills":[{"id":"a"}]})") << QStringList()
                                              << QStringList() << QStringLiteral("not an array");
    // The text is a JSON string whose content merely looks like an empty list; the outer quotes
    // decide.
    QTest::newRow("a lone text") << QByteArray(R"("[]")") << QStringList() << QStringList()
                                 << QStringLiteral("not an array");
}

// Works on readLocalSkills alone, so the outcome is seen before the store turns it into backups
// and log lines.
void SkillStoreTest::registryElements()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, skippedPaths);
    QFETCH(QString, failure);
    const LocalSkillsRead read = readLocalSkills(text);
    QCOMPARE(read.failure.value_or(QString()), failure);
    QCOMPARE(summaries(read.skills), kept);
    // Checked before the loop, which indexes both lists with the same i.
    QCOMPARE(read.skipped.size(), skippedPaths.size());
    // The expected paths include their quotes, so "skills[0]" cannot match a warning about
    // "skills[0].name".
    for (int i = 0; i < skippedPaths.size(); ++i)
        QVERIFY2(read.skipped[i].contains(skippedPaths[i]), qPrintable(read.skipped[i]));
}

// Writes with toJson and reads back with readLocalSkills, so a field handled on only one side
// shows up as a difference. The values are chosen to strain escaping: quotes, a backslash followed
// by the letter n, a control character, an emoji outside the 16-bit range and a file with no
// content.
void SkillStoreTest::registryRoundTrip()
{
    LocalSkill full;
    full.id = QStringLiteral("mkt_1");
    full.name = QStringLiteral("周报 \"引号\" é");
    full.description = QStringLiteral("说明\\n");
    full.command = QStringLiteral("weekly");
    full.icon = QStringLiteral("📊");
    full.source = QStringLiteral("marketplace");
    // Set to the opposite of the default; a lost "enabled" key would otherwise read back as the
    // same value.
    full.enabled = false;
    full.files.insert(QStringLiteral("SKILL.md"), QStringLiteral("---\nname: a\n---\n正文\t\u0001"));
    full.files.insert(QStringLiteral("refs/b.md"), QString());
    full.group = QStringLiteral("分组");
    full.dirPath = QStringLiteral("/tmp/x");
    Json array = Json::array();
    array.push_back(full.toJson());
    // A record holding nothing but defaults must survive too, empty id included, without being
    // skipped.
    array.push_back(LocalSkill().toJson());
    const LocalSkillsRead read = readLocalSkills(json::dumpBytes(array));
    QVERIFY(!read.failure);
    QVERIFY(read.skipped.isEmpty());
    QCOMPARE(read.skills, QList<LocalSkill>({full, LocalSkill()}));
}

// Upserting an unknown id appends and upserting a known one replaces in place. The file starts
// with "a", gains "b", then gets "a" again disabled, and must still hold "a" at 0 and "b" at 1.
void SkillStoreTest::defaultsAndKeyOrder()
{
    SkillsFixture fx;
    writeRegistry(fx, R"([{"id":"a","name":"甲"}])");
    const QList<LocalSkill> skills = SkillStore::instance().loadLocalSkills();
    QCOMPARE(skills.size(), 1);
    QCOMPARE(skills[0].icon, QStringLiteral("⚡"));
    QVERIFY(skills[0].enabled);
    QCOMPARE(skills[0].source, QStringLiteral("installed"));
    SkillStore::instance().upsertLocalSkill(skillWith(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("b")));
    SkillStore::instance().upsertLocalSkill(skills[0].withEnabled(false));
    QFile file(SkillStore::instance().registryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Json saved = *json::parse(file.readAll());
    QCOMPARE(json::toQString(saved[0]["id"].get<std::string>()), QStringLiteral("a"));  // order kept
    QCOMPARE(saved[0]["enabled"].get<bool>(), false);
    // Record "b" left several fields unset, yet all ten keys are expected, in this order. The
    // check works because Json keeps keys in the order of the text instead of sorting them.
    QStringList keys;
    for (auto it = saved[1].begin(); it != saved[1].end(); ++it)
        keys << json::toQString(it.key());
    QCOMPARE(keys, QStringList({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("command"), QStringLiteral("icon"), QStringLiteral("source"), QStringLiteral("enabled"), QStringLiteral("files"),
                                QStringLiteral("group"), QStringLiteral("dirPath")}));
}

// The hash starts from the basis 0x811c9dc5, which is therefore the result for an empty text; each
// UTF-16 unit is then XORed in and the result multiplied by 16777619, wrapping at 32 bits. For
// ASCII this equals the usual byte-wise FNV-1a, as "abc" shows. Backup names are built from it, so
// a change here renames them.
void SkillStoreTest::fnvHash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("hash");
    QTest::newRow("empty") << QString() << quint32(0x811c9dc5);
    QTest::newRow("abc") << QStringLiteral("abc") << quint32(0x1a47e90b);
    // A code unit above 0xFF is mixed in whole: (basis ^ 0x4E2D) * prime.
    QTest::newRow("one CJK unit") << QStringLiteral("中") << quint32((0x811c9dc5u ^ 0x4E2Du) * 16777619u);
}

void SkillStoreTest::fnvHash()
{
    QFETCH(QString, text);
    QFETCH(quint32, hash);
    QCOMPARE(fnv1a32(text), hash);
}

// Whatever is not an object becomes {}, including valid JSON such as null or [1]. The last row has
// "b" before "a" and a null value, so sorting keys or dropping nulls would fail it.
void SkillStoreTest::objectOrEmpty_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("dumped");
    QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("{}");
    QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("{x")) << QStringLiteral("{}");
    QTest::newRow("null") << std::optional<QString>(QStringLiteral("null")) << QStringLiteral("{}");
    QTest::newRow("an array") << std::optional<QString>(QStringLiteral("[1]")) << QStringLiteral("{}");
    QTest::newRow("an object") << std::optional<QString>(QStringLiteral(R"({"b":[1],"a":null})"))
                               << QStringLiteral(R"({"b":[1],"a":null})");
}

void SkillStoreTest::objectOrEmpty()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, dumped);
    QCOMPARE(json::dump(decodeJsonObjectOrEmpty(text)), dumped);
}

// Parent steps in file names are dropped, not resolved. "a/../../b.md" becomes "a/b.md", where
// resolving it would give "../b.md", a place beside the skill's folder. "../SKILL.md" becomes
// "SKILL.md" in the same way, and "/" has no name left and is skipped.
void SkillStoreTest::fileNamesStayInside()
{
    SkillsFixture fx;
    LocalSkill skill = skillWith(QStringLiteral("s1"), QStringLiteral("一"), QStringLiteral("one"));
    skill.files.clear();
    skill.files.insert(QStringLiteral("../SKILL.md"), QStringLiteral("top"));
    skill.files.insert(QStringLiteral("/"), QStringLiteral("skipped"));
    skill.files.insert(QStringLiteral("a/../../b.md"), QStringLiteral("nested"));
    const QString folder = SkillStore::instance().writeSkillFiles(skill);
    QCOMPARE(folder, fx.support() + QStringLiteral("/skills/s1"));
    QFile top(folder + QStringLiteral("/SKILL.md"));
    QVERIFY(top.open(QIODevice::ReadOnly));
    QCOMPARE(top.readAll(), QByteArray("top"));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a/b.md")));
    QVERIFY(!QFileInfo::exists(fx.support() + QStringLiteral("/skills/SKILL.md")));
    // Two top-level entries are expected, SKILL.md and the folder "a"; a third would mean that "/"
    // had produced something.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

// The skill is saved with files but no dirPath, so revealing it has to write the folder, store its
// path in the registry and only then call the revealer. An empty optional means success, and a
// text is the message for the user.
void SkillStoreTest::revealWritesFilesFirst()
{
    SkillsFixture fx;
    QStringList revealed;
    setFileRevealer([&revealed](const QString &path) { revealed << path; });
    SkillStore &store = SkillStore::instance();
    // The second record has neither files nor a dirPath, so there is nothing to write or show;
    // that yields its own message, distinct from the one for an unknown id.
    store.saveLocalSkills({skillWith(QStringLiteral("s1"), QStringLiteral("一"), QStringLiteral("one")),
                           LocalSkill{QStringLiteral("cloudish"), QStringLiteral("空"), {}, {}, QStringLiteral("⚡"),
                                      QStringLiteral("installed"), true, {}, {}, {}}});
    QCOMPARE(runTaskValue(store.revealSkillFolder(QStringLiteral("s1"))), std::optional<QString>());
    const QString folder = fx.support() + QStringLiteral("/skills/s1");
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/SKILL.md")));
    QCOMPARE(store.loadLocalSkills().value(0).dirPath, folder);
    QCOMPARE(revealed, QStringList{folder});
    QCOMPARE(runTaskValue(store.revealSkillFolder(QStringLiteral("nope"))), std::optional<QString>(QStringLiteral("技能不存在")));
    QCOMPARE(runTaskValue(store.revealSkillFolder(QStringLiteral("cloudish"))),
             std::optional<QString>(QStringLiteral("该技能没有安装目录（可能是云端技能）")));
    // The revealer refers to the local list above, so it is taken out before that list goes away.
    setFileRevealer({});
}

// With no registry file present, a new store takes its list from the old preference, writes the
// file and deletes the key.
void SkillStoreTest::oldPreferenceMovesOnce()
{
    SkillsFixture fx;
    PreferencesStore::instance().setString(QStringLiteral("agent_local_skills_v1"), QStringLiteral(R"([{"id":"old","name":"旧"}])"));
    SkillStore::resetInstanceForTests(fx.support());
    QCOMPARE(SkillStore::instance().loadLocalSkills().value(0).id, QStringLiteral("old"));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("agent_local_skills_v1")));
    QVERIFY(QFileInfo::exists(fx.support() + QStringLiteral("/skills-registry.json")));
    // A stale copy that shows up again never replaces the registry file.
    PreferencesStore::instance().setString(QStringLiteral("agent_local_skills_v1"), QStringLiteral("[]"));
    // The stale preference is an empty list, so a store that preferred it would load 0 skills
    // instead of 1.
    SkillStore::resetInstanceForTests(fx.support());
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), 1);
}

// The loaded list is cached against the skills revision: an unchanged revision means no file read.
// The two saves together move both counters by two.
void SkillStoreTest::secondLoadReadsNoFile()
{
    SkillsFixture fx;
    SkillStore &store = SkillStore::instance();
    const int configBefore = agentConfigRevision();
    const quint64 skillsBefore = skillsRevision();
    store.saveLocalSkills({skillWith(QStringLiteral("s1"), QStringLiteral("一"), QStringLiteral("one"))});
    store.saveCloudSkillsCache({});
    QCOMPARE(agentConfigRevision(), configBefore + 2);
    QCOMPARE(skillsRevision(), skillsBefore + 2);
    SkillStore::resetInstanceForTests(fx.support());
    // Taken anew after the reset, so that fileReads counts the loads of this instance and not the
    // work done through the earlier reference.
    SkillStore &fresh = SkillStore::instance();
    QCOMPARE(fresh.loadLocalSkills().size(), 1);
    QCOMPARE(fresh.loadLocalSkills().size(), 1);
    QCOMPARE(fresh.fileReads(), 1);
    // Another writer's revision makes the next load read again.
    skillsChanged().bump();
    QCOMPARE(fresh.loadLocalSkills().size(), 1);
    QCOMPARE(fresh.fileReads(), 2);
    // Groups move no signal.
    fresh.saveSkillGroups({QStringLiteral("甲")});
    // Three steps in all: two from the saves and one from the manual bump, leaving none for the
    // groups.
    QCOMPARE(skillsRevision(), skillsBefore + 3);
}

// Each row is an id or dirPath which, joined to a path carelessly, would make removal delete a
// folder it must not touch. The ".." row is the widest: the support folder also holds the registry
// file.
void SkillStoreTest::removalStaysInside_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("sentinelFolder"); // relative to the home
    QTest::addColumn<bool>("dirPathOutside");
    QTest::newRow("dirPath outside the skills folder") << QStringLiteral("s1") << QStringLiteral("outside") << true;
    QTest::newRow("empty id names the skills folder") << QString() << QStringLiteral("support/skills") << false;
    QTest::newRow("dot-dot names the support folder") << QStringLiteral("..") << QStringLiteral("support") << false;
    QTest::newRow("a separator reaches a nested folder") << QStringLiteral("a/b") << QStringLiteral("support/skills/a/b")
                                                         << false;
}

void SkillStoreTest::removalStaysInside()
{
    QFETCH(QString, id);
    QFETCH(QString, sentinelFolder);
    QFETCH(bool, dirPathOutside);
    SkillsFixture fx;
    const QString folder = fx.env.path(sentinelFolder);
    QDir().mkpath(folder);
    // Stands for the user's data: if the folder were removed recursively, this file would go with
    // it.
    const QString sentinel = folder + QStringLiteral("/keep.txt");
    QFile file(sentinel);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LocalSkill skill = skillWith(id, QStringLiteral("危"), QStringLiteral("danger"));
    if (dirPathOutside)
        skill.dirPath = folder;
    SkillStore &store = SkillStore::instance();
    store.saveLocalSkills({skill});
    store.removeLocalSkill(id);
    // The record goes even when its folder is left alone, so an odd id or path cannot make an
    // entry impossible to remove.
    QVERIFY(store.loadLocalSkills().isEmpty());
    QVERIFY2(QFileInfo::exists(sentinel), qPrintable(sentinel));
}

// Two installs are held at the prompt with the same suggestion, then both answer "skill".
// Uniqueness must therefore be settled again after the answer, when the record is saved: the first
// install keeps "skill" and the second gets "skill-2". Their ids must differ as well, or one
// record would replace the other.
void SkillStoreTest::racingInstallsKeepBoth()
{
    SkillsFixture fx;
    const QString first = fx.package(QStringLiteral("one"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: 周报"))}});
    const QString second = fx.package(QStringLiteral("two"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: 月报"))}});
    bool release = false;
    QStringList suggested;
    // Both prompts stay open until both installs have read the registry.
    SkillCommandPromptFn waiting = [&release, &suggested](SkillCommandPrompt request) -> QCoro::Task<std::optional<QString>> {
        suggested << request.suggestedCommand;
        // Waiting through a timer hands control back to the event loop; a plain loop would block
        // the thread and the second install would never reach its prompt.
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return QStringLiteral("skill");
    };
    auto a = installFolderSkill(first, waiting);
    auto b = installFolderSkill(second, waiting);
    QVERIFY(waitUntil([&] { return suggested.size() == 2; }));
    QCOMPARE(suggested, QStringList({QStringLiteral("skill"), QStringLiteral("skill")}));
    // Has to come before either task is awaited, since the prompts do not answer until it is set.
    release = true;
    const SkillInstallResult ra = runTaskValue(std::move(a));
    const SkillInstallResult rb = runTaskValue(std::move(b));
    QVERIFY(ra.skill && rb.skill);
    QCOMPARE(QStringList({ra.skill->command, rb.skill->command}), QStringList({QStringLiteral("skill"), QStringLiteral("skill-2")}));
    QVERIFY(ra.skill->id != rb.skill->id);
    QCOMPARE(SkillStore::instance().loadLocalSkills().size(), 2);
}

} // namespace corvana::test
