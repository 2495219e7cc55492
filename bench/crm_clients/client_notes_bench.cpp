// The client page's profile column built and painted for a client whose notes
// hold 100,000 characters, against the same client with a one-line note (the
// floor, same run). Goal: every build under 100 ms and the median within 1.5x
// of the floor's: a long note costs its six folded lines, not its length.
#include "app/crm/clients/detail/client_profile_column.h"
#include "app/crm/clients/detail/custom_field_defs_gate.h"

#include "bench/bench_median.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace corvana;

namespace {

constexpr int rounds = 15;

struct Timing
{
    double medianMs = 0;
    double worstMs = 0;
};

Client clientWithNotes(const QString &notes)
{
    Client c;
    c.id = QStringLiteral("k1");
    c.name = QStringLiteral("澜海科技");
    c.industry = QStringLiteral("制造业-汽车零部件");
    c.city = QStringLiteral("上海");
    c.tags = {QStringLiteral("重点"), QStringLiteral("华东")};
    c.notes = notes;
    c.createdAt = DateTime::local(2024, 5, 1, 9);
    return c;
}

Timing run(QWidget &window, ClientProfileColumn &column, Client client)
{
    std::vector<double> times;
    double worst = 0;
    for (int i = 0; i < rounds; ++i) {
        // A changed record rebuilds the column, as a page's reload does.
        client.updatedAt = DateTime::local(2024, 6, 1, 9).addSeconds(i * 3600);
        ClientProfileInputs inputs;
        inputs.client = client;
        QElapsedTimer timer;
        timer.start();
        column.setInputs(inputs);
        window.repaint();
        QApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        worst = std::max(worst, ms);
    }
    return {bench::median(times), worst};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString longNotes;
    while (longNotes.size() < 100000)
        longNotes += QStringLiteral("第%1次拜访：客户关注交付周期与售后响应，下次带方案。\n").arg(longNotes.size());
    const QString shortNotes = QStringLiteral("年底前确认续约范围，关注采购流程变化。");

    CustomFieldDefsGate gate([]() -> QCoro::Task<bool> { co_return true; });
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *column = new ClientProfileColumn({}, &gate);
    layout->addWidget(column);
    window.resize(ClientProfileColumn::columnWidth, 900);
    window.show();
    QApplication::processEvents();

    const Timing floor = run(window, *column, clientWithNotes(shortNotes));
    const Timing ours = run(window, *column, clientWithNotes(longNotes));
    std::printf("100,000-character notes: median %.2f ms, worst %.2f ms\n", ours.medianMs, ours.worstMs);
    std::printf("one-line notes (floor):  median %.2f ms, worst %.2f ms\n", floor.medianMs, floor.worstMs);
    std::printf("ratio: %.2f\n", ours.medianMs / floor.medianMs);
    const bool met = ours.worstMs < 100 && ours.medianMs <= 1.5 * floor.medianMs;
    std::printf("goal (worst < 100 ms, within 1.5x): %s\n", met ? "met" : "missed");
    return met ? 0 : 1;
}
