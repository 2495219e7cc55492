// 500 installed skills (an 8 KB SKILL.md and two files each): a cold
// loadLocalSkills plus parseSkillFrontMatter of every SKILL.md, against the
// floor of reading the registry file with QFile::readAll and one JSON parse of
// its text. Goal: within 1.2x of the floor (medians of 5). A second load at
// the same revision must read no file.

#include "app/agent/skills/skill_front_matter.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/json.h"
#include "app/core/preferences_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Writes 500 generated skills to a temporary directory, then times a full load with front matter
// parsing against a plain read and parse of the registry file. Both are timed in turn within each
// round, and each load gets a new store object, so no state held in an earlier object helps it. A
// last store loads twice, and its read counter shows whether the second load touched a file.
constexpr int skillCount = 500;
constexpr int rounds = 5;

template<typename F>
double millis(F step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString filler(int bytes, const QString &seed)
{
    // The size is compared in UTF-16 units, not bytes, despite the parameter's name.
    QString out;
    // The size is read before the append, so each line carries the offset it starts at and no two
    // whole lines are alike.
    while (out.size() < bytes)
        out += seed + QStringLiteral(" 第 %1 行：销售复盘与客户跟进的说明文字。\n").arg(out.size());
    out.truncate(bytes);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    corvana::PreferencesStore::resetInstanceForTests(dir.filePath(QStringLiteral("prefs.json")));
    QList<corvana::LocalSkill> skills;
    for (int i = 0; i < skillCount; ++i) {
        corvana::LocalSkill skill;
        skill.id = QStringLiteral("local_%1").arg(i);
        skill.name = QStringLiteral("技能 %1").arg(i);
        skill.command = QStringLiteral("skill-%1").arg(i);
        // arg() replaces every %1 in the text, so one call fills all the fields with the same
        // number.
        const QString front = QStringLiteral("---\nname: skill-%1\ndescription: 第 %1 个技能\nmetadata:\n  display-name: 技能 %1\n"
                                             "  icon: 📊\n  usage: /skill-%1 <客户名>\n---\n")
                                  .arg(i);
        // 8192 / 3 gives 2730 units for the whole file, front matter included. Chinese characters
        // take three bytes in UTF-8, which brings it near 8 KB.
        skill.files.insert(QStringLiteral("SKILL.md"), front + filler(8192 / 3 - int(front.size()), QStringLiteral("# 指令")));
        skill.files.insert(QStringLiteral("notes.md"), filler(1024, QStringLiteral("备注")));
        skill.files.insert(QStringLiteral("example.txt"), filler(1024, QStringLiteral("示例")));
        skills.append(skill);
    }
    {
        corvana::SkillStore writer(dir.path());
        writer.saveLocalSkills(skills);
    }
    const QString registry = dir.filePath(QStringLiteral("skills-registry.json"));

    std::vector<double> floorTimes;
    std::vector<double> loadTimes;
    int parsedKeys = 0;
    // One round more than is kept, so five samples remain after the first is dropped.
    for (int round = 0; round < rounds + 1; ++round) {
        const double floor = millis([&] {
            QFile file(registry);
            if (!file.open(QIODevice::ReadOnly))
                std::exit(1);
            const auto parsed = corvana::json::parse(file.readAll());
            // Both timed blocks add to this sum and it is printed at the end, so their results are
            // really used.
            parsedKeys += parsed && parsed->is_array() ? int(parsed->size()) : 0;
        });
        const double load = millis([&] {
            corvana::SkillStore cold(dir.path());
            // A skill without a SKILL.md is parsed as empty text.
            for (const corvana::LocalSkill &skill : cold.loadLocalSkills())
                parsedKeys += int(corvana::parseSkillFrontMatter(skill.skillMarkdown().value_or(QString())).size());
        });
        if (round > 0) { // the first round warms the page cache
            floorTimes.push_back(floor);
            loadTimes.push_back(load);
        }
    }
    corvana::SkillStore warm(dir.path());
    const int loaded = int(warm.loadLocalSkills().size());
    // Taken after the first load, so only reads made by the second one can change the counter.
    const int readsBefore = warm.fileReads();
    const int again = int(warm.loadLocalSkills().size());
    const bool noSecondRead = warm.fileReads() == readsBefore;

    const double floorMs = median(floorTimes);
    const double loadMs = median(loadTimes);
    const double ratio = loadMs / floorMs;
    std::printf("skills: %d loaded (%d again), %d values read\n", loaded, again, parsedKeys);
    std::printf("floor (readAll + one JSON parse): %.2f ms\n", floorMs);
    std::printf("cold load + front matter:         %.2f ms\n", loadMs);
    std::printf("ratio: %.2fx (goal <= 1.20x)\n", ratio);
    std::printf("second load reads no file: %s\n", noSecondRead ? "yes" : "NO");
    return ratio <= 1.2 && noSecondRead && loaded == skillCount ? 0 : 1;
}
