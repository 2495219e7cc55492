// The skills page's installed tab with 300 registered skills (two groups,
// descriptions of three lines), painted once, then 30 search keystrokes, each
// filtered and repainted. Floor, same run: a bare QWidget painting 300 cells of
// an emoji, a bold line, three text lines and a switch shape with QPainter.
// Goal: median within 2x of the floor, every keystroke under 16 ms.

#include "app/agent/skills/skill_settings_page.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/preferences_store.h"
#include "bench/bench_median.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Fills a temporary skill store, shows the skills page over it and times a series of search texts,
// each against a repaint of a hand-painted grid. The stores are redirected and filled before the
// page is constructed, so it finds the generated skills. Page and floor are timed in turn for
// every text, so a slow spell of the machine tends to hit both. The first paint is only reported;
// the median ratio and the worst keystroke decide the exit code.
constexpr int kBenchSkills = 300;

QList<corvana::LocalSkill> benchSkills()
{
    const QStringList words{QStringLiteral("客户"), QStringLiteral("周报"), QStringLiteral("合同"), QStringLiteral("拜访"),
                            QStringLiteral("复盘"), QStringLiteral("报价"), QStringLiteral("纪要"), QStringLiteral("线索")};
    QList<corvana::LocalSkill> skills;
    for (int i = 0; i < kBenchSkills; ++i) {
        corvana::LocalSkill skill;
        skill.id = QStringLiteral("local_%1").arg(i);
        // The first word changes with every skill and the second with every eighth: 8 becomes
        // 客户周报8 and 9 becomes 周报周报9. The number keeps names unique once the pairs repeat after 64.
        skill.name = words.at(i % words.size()) + words.at(i / 8 % words.size()) + QString::number(i);
        skill.command = QStringLiteral("skill-%1").arg(i);
        skill.description = QStringLiteral("根据%1整理要点并给出下一步行动，适合每周例会前快速回顾本周的进展与风险，"
                                           "覆盖跟进记录、商机阶段与待办事项，输出可以直接发给同事的摘要。")
                                .arg(words.at(i % words.size()));
        skill.group = i % 2 ? QStringLiteral("销售") : QStringLiteral("日常提效");
        skills.append(skill);
    }
    return skills;
}

QStringList benchKeystrokes()
{
    QStringList texts;
    QString text;
    // Five names contain the full text: those of skills 8, 72, 136, 200 and 264.
    for (QChar c : QStringLiteral("客户周报")) {
        text += c;
        texts << text;
    }
    while (!text.isEmpty()) {
        text.chop(1);
        texts << text;
    }
    for (QChar c : QStringLiteral("skill-12 合同复盘报价")) {
        text += c;
        texts << text;
    }
    // 4 typed, 4 deleted and 15 typed make 23 texts; seven deletions reach 30 and end on skill-12.
    while (texts.size() < 30) {
        text.chop(1);
        texts << text;
    }
    return texts.mid(0, 30);
}

// 300 cells painted with QPainter, no widgets.
class FloorCells : public QWidget
{
public:
    explicit FloorCells(const QList<corvana::LocalSkill> &skills)
        : m_skills(skills)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont bold = font();
        bold.setBold(true);
        bold.setPixelSize(15);
        QFont body = font();
        body.setPixelSize(13);
        const int columns = 3;
        // The 32 px are the two 16 px gaps between three columns: a width of 1280 gives cells of
        // 416.
        const int cellWidth = (width() - 32) / columns;
        for (int i = 0; i < m_skills.size(); ++i) {
            // Rows are 166 px apart, 150 for the cell and 16 for the gap, so cell 4 starts at x =
            // 432, y = 166. The loop issues drawing calls for all 300 cells, including those below
            // the widget's 860 px, which are clipped.
            const QRect cell((i % columns) * (cellWidth + 16), (i / columns) * 166, cellWidth, 150);
            painter.setPen(Qt::lightGray);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(cell, 12, 12);
            painter.setFont(body);
            painter.setPen(Qt::black);
            painter.drawText(cell.adjusted(16, 16, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("⚡"));
            painter.setFont(bold);
            // The insets keep the text clear of the emoji on the left and the switch on the right:
            // in the first cell the text ends at x = 355 and the switch starts at 363.
            painter.drawText(cell.adjusted(56, 16, -60, 0), Qt::AlignLeft | Qt::AlignTop, m_skills[i].name);
            painter.setFont(body);
            painter.drawText(cell.adjusted(56, 42, -60, -16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             m_skills[i].description);
            painter.setBrush(Qt::blue);
            painter.drawRoundedRect(QRect(cell.right() - 52, cell.top() + 16, 36, 20), 10, 10);
        }
    }

private:
    QList<corvana::LocalSkill> m_skills;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    corvana::PreferencesStore::resetInstanceForTests(dir.filePath(QStringLiteral("prefs.json")));
    corvana::SkillStore::resetInstanceForTests(dir.path());
    const QList<corvana::LocalSkill> skills = benchSkills();
    corvana::SkillStore::instance().saveLocalSkills(skills);
    const QStringList texts = benchKeystrokes();

    // Signed out: the page reads the registry alone.
    corvana::SkillSettingsPage page(true);
    page.resize(1280, 860);
    page.show();
    QElapsedTimer first;
    // Started after show(), so the figure leaves out constructing and showing the page.
    first.start();
    while (page.isLoading())
        QCoreApplication::processEvents();
    // One more pass handles events posted while loading finished, before the forced repaint.
    QCoreApplication::processEvents();
    page.repaint();
    const double firstPaint = double(first.nsecsElapsed()) / 1e6;

    FloorCells floorView(skills);
    floorView.resize(1280, 860);
    floorView.show();
    QCoreApplication::processEvents();

    std::vector<double> oursAll;
    std::vector<double> floorAll;
    double worst = 0;
    for (int round = 0; round < 5; ++round) {
        for (const QString &text : texts) {
            QElapsedTimer clock;
            clock.start();
            // The loop runs no event pass of its own, so the sample holds what the setter and the
            // repaint do directly. Each text differs from the one before, even across rounds,
            // where skill-12 is followed by 客.
            page.setSearchText(text);
            page.repaint();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            oursAll.push_back(ms);
            worst = std::max(worst, ms);
            clock.restart();
            floorView.repaint();
            floorAll.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    const double oursMedian = corvana::bench::median(oursAll);
    const double floorMedian = corvana::bench::median(floorAll);
    // A floor median of zero would make the division meaningless, so the ratio falls back to 0.
    const double ratio = floorMedian > 0 ? oursMedian / floorMedian : 0;
    std::printf("skills page, %d skills, first paint %.1f ms, %d keystrokes x 5 rounds\n", kBenchSkills, firstPaint,
                int(texts.size()));
    std::printf("  ours   median %.3f ms, worst %.3f ms\n", oursMedian, worst);
    std::printf("  floor  median %.3f ms\n", floorMedian);
    std::printf("  ratio  %.2f (goal <= 2.00), worst keystroke goal < 16 ms: %s\n", ratio,
                ratio <= 2.0 && worst < 16 ? "met" : "NOT met");
    return ratio <= 2.0 && worst < 16 ? 0 : 1;
}
