// Reveal of a long answer against one full render of the same text.
// Reported after the benchmarks: the median, over paired rounds, of a reveal
// rendering every frame against one full render in the same round (goal <= 2.0x).
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "bench/bench_median.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QScrollArea>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using corvana::AppThemeMode;
using corvana::StreamingMarkdown;
using corvana::ThemeController;
using corvana::ThemeProvider;

namespace {

constexpr int viewWidth = 680;

QString longAnswer()
{
    static const QString text = [] {
        QString out;
        for (int section = 1; out.size() < 20000; ++section) {
            out += QStringLiteral("## 第 %1 部分：客户跟进\n\n").arg(section);
            out += QStringLiteral("本周共跟进 **%1** 家客户，其中 *2 家* 进入商务谈判，详见 [客户列表](https://example.com/c/%1)。"
                                  "建议优先处理 `grade = A` 的客户，并在周五前完成报价。\n\n")
                       .arg(section);
            out += QStringLiteral("| 客户 | 阶段 | 金额（万元） | 负责人 |\n|:--|:--|--:|:--|\n");
            for (int row = 0; row < 6; ++row)
                out += QStringLiteral("| 客户%1-%2 | 方案演示 | %3 | 张%2 |\n").arg(section).arg(row).arg(row * 17 + 5);
            out += QStringLiteral("\n```python\n");
            for (int line = 0; line < 10; ++line)
                out += QStringLiteral("def step_%1(client):  # 第 %1 步\n    return client.score * %1.5\n").arg(line);
            out += QStringLiteral("```\n\n- 约客户做第二次演示\n- 发送合同草稿\n- 更新销售阶段\n\n");
        }
        return out;
    }();
    return text;
}

// A view inside a scroll area, as a chat list holds it: layout covers the whole
// answer, painting only the visible part. The area sits in a theme scope, as
// every window of the program does: its palette and the program's scroll bars.
struct Host
{
    Host()
        : scope(&controller, &area)
    {
        area.setWidgetResizable(true);
        view = new StreamingMarkdown;
        area.setWidget(view);
        area.resize(viewWidth, 800);
        area.show();
        QCoreApplication::processEvents();
    }
    // Layout and paint of what the last render changed. Blocks added to a
    // shown view are shown by a queued call, and painted on the pass after it.
    void settle()
    {
        view->layout()->activate();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    ThemeController controller{AppThemeMode::light};
    QScrollArea area;
    ThemeProvider scope;
    StreamingMarkdown *view = nullptr;
};

int renderWhole(const QString &text)
{
    Host host;
    host.view->setContent(text, false);
    host.view->flush();
    host.settle();
    return host.view->blockCount();
}

// Worst case for rendering: a frame rendered every 16 ms across a 5 s reveal (300 frames).
int revealFrameByFrame(const QString &text)
{
    constexpr int frames = 5000 / 16;
    Host host;
    host.view->setManualReveal(true);
    host.view->setContent(text, true);
    const int perFrame = (host.view->totalCount() + frames - 1) / frames;
    while (host.view->isRevealing()) {
        for (int i = 0; i < perFrame && host.view->isRevealing(); ++i)
            host.view->revealTick();
        host.view->flush();
        host.settle();
    }
    return host.view->renderCount();
}

void fullRender(benchmark::State &state)
{
    const QString text = longAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderWhole(text));
    state.counters["chars"] = text.size();
}

// Peer: Qt's own markdown view of the same text, laid out at the same width and painted.
void qtTextBrowser(benchmark::State &state)
{
    const QString text = longAnswer();
    ThemeController controller(AppThemeMode::light);
    for (auto _ : state) {
        QTextBrowser browser;
        ThemeProvider scope(&controller, &browser);
        browser.resize(viewWidth, 800);
        browser.show();
        QCoreApplication::processEvents();
        browser.setMarkdown(text);
        // documentSize() finishes the whole layout, not only the visible part.
        benchmark::DoNotOptimize(browser.document()->documentLayout()->documentSize());
        QCoreApplication::processEvents();
    }
}

// The whole answer handed over at once and revealed to the end by the view's own timers.
void revealWithTimers(benchmark::State &state)
{
    const QString text = longAnswer();
    int renders = 0;
    for (auto _ : state) {
        Host host;
        host.view->setContent(text, true);
        while (host.view->isRevealing() || host.view->renderedSource() != text)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        host.settle();
        renders = host.view->renderCount();
    }
    state.counters["renders"] = renders;
}

void revealEveryFrame(benchmark::State &state)
{
    const QString text = longAnswer();
    int renders = 0;
    for (auto _ : state)
        renders = revealFrameByFrame(text);
    state.counters["renders"] = renders;
}

template<typename Run>
double millisecondsOf(Run run)
{
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(run());
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Both sides in each round, so a slow moment of the machine weighs on one
// round's pair and the median of the pairs' ratios leaves it out.
void reportRevealRatio()
{
    constexpr int rounds = 7;
    const QString text = longAnswer();
    (void)renderWhole(text); // fonts and caches warm
    std::vector<double> whole, reveal, ratios;
    for (int round = 0; round < rounds; ++round) {
        whole.push_back(millisecondsOf([&] { return renderWhole(text); }));
        reveal.push_back(millisecondsOf([&] { return revealFrameByFrame(text); }));
        ratios.push_back(reveal.back() / whole.back());
    }
    std::printf("reveal of every frame: %.0f ms; full render: %.0f ms: %.2fx (median of %d rounds, goal <= 2.0x)\n",
                corvana::bench::median(reveal), corvana::bench::median(whole), corvana::bench::median(ratios), rounds);
}

} // namespace

BENCHMARK(fullRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(qtTextBrowser)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(revealWithTimers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(revealEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVANA_TEST_MODE", "true");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRevealRatio();
    return 0;
}
