// 2,000 texts shaped like recorded turns through the three keyword matchers,
// the rule classifier and the multi-intent split. Floor, same run: every
// pattern those use, compiled once as QRegularExpression objects, each text
// matched against each directly. Goal: within 1.3x of the floor (best of 7);
// a pattern compiled per call shows as many times that.

#include "app/agent/engine/goals/decomposition.h"
#include "app/agent/engine/routing/intent_classifier.h"
#include "app/agent/engine/routing/keyword_fast_path.h"
#include "app/core/ecma_regex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvana;

namespace {

constexpr int textCount = 2'000;
constexpr int rounds = 7;

// Spreads 27 shapes over five names, so the sequence repeats after 135 texts. The result is the
// same in every run, which keeps timings comparable between runs.
QStringList recordedTexts()
{
    const QStringList shapes{
        QStringLiteral("客户列表"), QStringLiteral("今日简报"), QStringLiteral("待确认有几条"), QStringLiteral("查待跟进"),
        QStringLiteral("销售漏斗"), QStringLiteral("今日行动"), QStringLiteral("查一下%1"), QStringLiteral("%1最近跟进"),
        QStringLiteral("帮我给%1记一条跟进：明天报价"), QStringLiteral("%1最近怎么样？另外客户有多少"),
        QStringLiteral("查一下客户数量；再帮我搜索%1的新闻"), QStringLiteral("%1是我的客户，明天去拜访，我应该准备什么资料？"),
        QStringLiteral("上周的周报"), QStringLiteral("你知道%1吗"), QStringLiteral("打开识别列表"),
        QStringLiteral("把这条识别归档到%1"), QStringLiteral("查找联系人 %1"), QStringLiteral("即将到期的合同"),
        QStringLiteral("制造业的客户"), QStringLiteral("分析一下%1的风险"), QStringLiteral("1. 客户有多少\n2. %1最近怎么样"),
        QStringLiteral("什么是SPIN销售法"), QStringLiteral("搜索客户 %1的详细资料"), QStringLiteral("谢谢。"),
        QStringLiteral("帮我导出客户列表为excel"), QStringLiteral("新能源领域有哪些龙头公司"),
        QStringLiteral("张总说%1下个月要扩产，预算大概两百万，帮我记一下并且看看他们最近有没有什么新闻"),
    };
    const QStringList names{QStringLiteral("华兴机械"), QStringLiteral("示例科技公司"), QStringLiteral("北辰物流"),
                            QStringLiteral("远景医疗集团"), QStringLiteral("「明达电子」")};
    QStringList texts;
    for (int i = 0; i < textCount; ++i) {
        const QString &shape = shapes[i % shapes.size()];
        // The name moves on only after a full pass over the shapes, so each shape meets each name.
        // For i = 33 the shape index is 6 and the name index 1, which gives 查一下示例科技公司.
        const QString &name = names[(i / shapes.size()) % names.size()];
        // QString::arg prints a warning when the text has no place marker, so fixed shapes are
        // passed through unchanged.
        texts << (shape.contains(u"%1") ? shape.arg(name) : shape);
    }
    return texts;
}

// Sends each text through all five entry points, whatever the earlier ones found. The hit count
// has no meaning of its own: it gives the calls a result that is used.
int runOurs(const QStringList &texts)
{
    int hits = 0;
    for (const auto &text : texts) {
        hits += matchQuickCommandPhrase(text).has_value();
        hits += matchKeywordFallback(text).has_value();
        hits += matchFastPathKeyword(text).has_value();
        hits += RuleIntentClassifier::classify(text).confidence > 0.6;
        hits += int(planDecomposition(text).subGoals.size());
    }
    return hits;
}

// Tries each pattern on each text with no early exit, so the work is the number of texts times the
// number of patterns. A matcher that stops at its first hit can therefore come in below this
// floor.
int runFloor(const QStringList &texts, const std::vector<QRegularExpression> &patterns)
{
    int hits = 0;
    for (const auto &text : texts) {
        for (const auto &pattern : patterns)
            hits += pattern.match(text).hasMatch();
    }
    return hits;
}

// Keeps the fastest round, since interruptions by other work only add time. The start value is far
// above any real duration, so the first round replaces it.
template<typename F>
double bestOf(F step)
{
    double best = 1e18;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList texts = recordedTexts();
    // One warm pass compiles every pattern the matchers hold.
    volatile int sink = runOurs(texts);

    // Has to follow the warm pass: the patterns are read from those compiled so far, and an
    // earlier read could leave some out of the floor.
    std::vector<QRegularExpression> patterns;
    for (const auto &pattern : EcmaRegex::compiledPatterns()) {
        patterns.emplace_back(pattern);
        // Compiles the pattern right away instead of during its first matches, which keeps
        // compilation out of the timed floor.
        patterns.back().optimize();
    }
    // The volatile sink makes each round's count an observable write, so the optimizer cannot drop
    // the measured calls.
    const double ours = bestOf([&] { sink = sink + runOurs(texts); });
    const double floor = bestOf([&] { sink = sink + runFloor(texts, patterns); });
    // With a floor of 10 ms, 13 ms still passes. The exit status is 0 when the goal is met and 1
    // otherwise.
    const bool ok = ours <= floor * 1.3;
    std::printf("%d texts, %zu patterns: ours %8.3f ms  floor %8.3f ms  ratio %5.2f  %s\n", int(texts.size()),
                patterns.size(), ours, floor, ours / floor, ok ? "ok" : "SLOW");
    return ok ? 0 : 1;
}
