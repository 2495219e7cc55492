// The vendor model list of the model editor: 500 ids behind the search filter,
// 40 keystrokes, each re-filtered and repainted. Floor: a bare QListView over a
// QStringListModel behind a QSortFilterProxyModel with the default delegate.
// Goal: median within 1.5x of the floor, every keystroke under 16 ms.

#include "app/agent/models/model_id_list.h"
#include "bench/bench_median.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <cstdio>

namespace {

// Types the same 40 search texts into two list views over the same 500 ids, the app's filter and
// delegate against Qt's plain ones, and compares the time of each filter and repaint. The ids
// combine rotating families, numbers and tails, so every run gets the same list: i = 100 gives
// kimi-12.2-chat. No two are equal, since the combined cycle is 1680 steps long. The timed steps
// are shared, so the views differ only in setter, model and delegate.
QStringList benchIds()
{
    const QStringList families{QStringLiteral("qwen"), QStringLiteral("glm"), QStringLiteral("deepseek"),
                               QStringLiteral("doubao"), QStringLiteral("kimi"), QStringLiteral("minimax"),
                               QStringLiteral("llava"), QStringLiteral("gpt")};
    const QStringList tails{QStringLiteral("chat"), QStringLiteral("vl-max"), QStringLiteral("flash"),
                            QStringLiteral("turbo"), QStringLiteral("instruct")};
    QStringList ids;
    for (int i = 0; ids.size() < 500; ++i)
        ids << families.at(i % families.size()) + QLatin1Char('-') + QString::number(i / 8 % 30) + QLatin1Char('.') +
                   QString::number(i % 7) + QLatin1Char('-') + tails.at(i % tails.size());
    ids.sort();
    return ids;
}

// 40 search texts as typed: words, a few deletions, a new word.
QStringList keystrokes()
{
    QStringList texts;
    QString text;
    const QString first = QStringLiteral("qwen-1");
    for (QChar c : first) {
        text += c;
        texts << text;
    }
    // Six deletions take qwen-1 back to the empty text, so the return to the full list is timed as
    // well.
    for (int i = 0; i < 6; ++i) {
        text.chop(1);
        texts << text;
    }
    // No generated id contains deepseek-2.3, as those starting with deepseek-2. go on with 4, 6 or
    // 1. The end of this word therefore covers a search without matches.
    const QString second = QStringLiteral("deepseek-2.3-chat");
    for (QChar c : second) {
        text += c;
        texts << text;
    }
    // There are 6 + 6 + 17 = 29 texts by now; eleven more deletions reach 40 and leave deepse.
    while (texts.size() < 40) {
        text.chop(1);
        texts << text;
    }
    return texts;
}

template<typename SetSearch>
std::vector<double> typeInto(QListView &view, SetSearch setSearch, const QStringList &texts)
{
    std::vector<double> times;
    for (const QString &t : texts) {
        QElapsedTimer clock;
        clock.start();
        setSearch(t);
        // repaint() paints at once instead of queueing an update, which keeps the painting inside
        // the measured time.
        view.repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList ids = benchIds();
    const QStringList texts = keystrokes();

    corvana::ModelIdListModel model;
    model.setIds(ids);
    for (int i = 0; i < 3; ++i)
        model.toggle(ids.at(i * 50));
    corvana::ModelIdFilter filter;
    filter.setSourceModel(&model);
    QListView ours;
    ours.setModel(&filter);
    // A view does not take ownership of its delegate, so the parent is what deletes it.
    ours.setItemDelegate(new corvana::ModelIdDelegate(&ours));
    ours.setUniformItemSizes(true);
    ours.resize(280, 220);
    ours.show();

    QStringListModel plain(ids);
    QSortFilterProxyModel plainFilter;
    plainFilter.setFilterCaseSensitivity(Qt::CaseInsensitive);
    plainFilter.setSourceModel(&plain);
    QListView floorView;
    floorView.setModel(&plainFilter);
    floorView.setUniformItemSizes(true);
    floorView.resize(280, 220);
    floorView.show();
    QCoreApplication::processEvents();

    std::vector<double> oursAll;
    std::vector<double> floorAll;
    double worst = 0;
    for (int round = 0; round < 5; ++round) {
        const auto f = typeInto(floorView, [&](const QString &t) { plainFilter.setFilterFixedString(t.trimmed()); }, texts);
        const auto o = typeInto(ours, [&](const QString &t) { filter.setSearch(t); }, texts);
        floorAll.insert(floorAll.end(), f.begin(), f.end());
        oursAll.insert(oursAll.end(), o.begin(), o.end());
        // The worst case looks at the app's list alone; the floor enters the verdict through its
        // median.
        for (double v : o)
            worst = std::max(worst, v);
    }
    const double oursMedian = corvana::bench::median(oursAll);
    const double floorMedian = corvana::bench::median(floorAll);
    const double ratio = floorMedian > 0 ? oursMedian / floorMedian : 0;
    std::printf("model list, 500 ids, %d keystrokes x 5 rounds\n", int(texts.size()));
    std::printf("  ours   median %.3f ms, worst %.3f ms\n", oursMedian, worst);
    std::printf("  floor  median %.3f ms\n", floorMedian);
    std::printf("  ratio  %.2f (goal <= 1.50), worst keystroke goal < 16 ms: %s\n", ratio,
                ratio <= 1.5 && worst < 16 ? "met" : "NOT met");
    return ratio <= 1.5 && worst < 16 ? 0 : 1;
}
