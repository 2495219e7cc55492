// One column of the client table widened in 100 steps of 2 px with a repaint
// forced per step, against a bare QTableView of the same texts (the floor).
#include "app/crm/clients/list/client_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>

using namespace corvana;

namespace {

// The row and step counts are shared by both tables, so their totals can be compared directly. 100
// steps of 2 px widen the column by 200 px.
constexpr int rows = 50;
constexpr int columns = 20;
constexpr int steps = 100;

// The total runs over all steps and is divided by their number when printed; the worst is the
// longest single step.
struct Timing
{
    double totalMs = 0;
    double worstMs = 0;
};

// Takes the default columns, appends one for the owner and turns all of them visible, so columns
// hidden by default are painted too.
ClientColumns twentyColumns()
{
    ClientColumns out = defaultClientColumns();
    ClientColumn owner;
    owner.id = QStringLiteral("owner");
    owner.defaultLabel = QStringLiteral("负责人");
    out.push_back(owner);
    for (ClientColumn &c : out)
        c.visible = true;
    return out;
}

std::vector<Client> sampleClients()
{
    std::vector<Client> out;
    for (int i = 0; i < rows; ++i) {
        Client c;
        c.id = QStringLiteral("c%1").arg(i);
        c.name = QStringLiteral("澜序客户%1有限公司").arg(i);
        c.industry = QStringLiteral("信息科技-大数据");
        c.city = QStringLiteral("上海");
        // Levels repeat every four rows: row 5 has 5 % 4 = 1 and gets "B".
        c.customerLevel = QStringLiteral("ABCD").mid(i % 4, 1);
        c.defaultProjectStage = QStringLiteral("proposing");
        c.tags = {QStringLiteral("重点"), QStringLiteral("老客户"), QStringLiteral("华东")};
        c.notes = QStringLiteral("第二次拜访后对方希望下周收到方案和报价，预算待确认。");
        c.latestFollowupSummary = QStringLiteral("电话沟通了交付范围，约定周五前发送报价单。");
        c.website = QStringLiteral("https://example.com/%1").arg(i);
        c.contactsBrief = {{QStringLiteral("王经理"), QStringLiteral("13800000000")}};
        c.activeProjectCount = i % 3;
        c.contractCount = i % 2;
        c.followupCount = i;
        c.createdAt = DateTime::local(2024, 5, 1, 9);
        c.lastActivityAt = DateTime::local(2024, 6, 1, 10);
        c.ownerName = QStringLiteral("张三");
        out.push_back(std::move(c));
    }
    return out;
}

// Calls the step with a 0-based index and times it together with its painting. repaint draws at
// once instead of queuing a request, and processing events afterwards charges any work the step
// posted to that same step.
template<typename Step>
Timing run(QWidget &view, Step step)
{
    Timing t;
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(i);
        view.repaint();
        QApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        t.totalMs += ms;
        t.worstMs = std::max(t.worstMs, ms);
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is built, so this must be set
    // first. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ClientTableInput input;
    input.columns = twentyColumns();
    input.clients = sampleClients();
    input.total = rows;
    ClientTable table({});
    table.resize(1400, 900);
    table.setInput(input);
    table.show();
    QApplication::processEvents();

    // The bare model has 23 columns. The texts go into 2 to 21, the same indices as in the client
    // table's model, which leaves two empty columns before them and one after.
    QStandardItemModel model(rows, columns + 3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            model.setItem(r, c + 2, new QStandardItem(table.model()->index(r, c + 2).data().toString()));
    }
    QTableView bare;
    bare.setModel(&model);
    bare.resize(1400, 900);
    bare.show();
    QApplication::processEvents();

    // Ours is driven as a user drags: press on the first column's handle, move 2 px a step.
    table.setColumnWidth(input.columns.front().id, 180);
    QHeaderView *header = table.view()->horizontalHeader();
    QWidget *handle = header->viewport();
    // The press lands 3 px inside the right edge of section 2. With the section at 100 and 180 px
    // wide, that is x = 277.
    const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 3;
    // Delivers the event straight to the header's viewport and returns once it is handled, so a
    // move's work falls inside the step that sent it.
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(x, 18);
        QMouseEvent event(type, at, handle->mapToGlobal(at), button, buttons, {});
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    // Positions are measured from the press, not from the previous move: edge + 2 first, edge +
    // 200 last. A move names no button of its own but reports the left one as held, which makes it
    // a drag.
    const Timing ours = run(table, [&](int i) { send(QEvent::MouseMove, edge + 2 * (i + 1), Qt::NoButton, Qt::LeftButton); });
    send(QEvent::MouseButtonRelease, edge + 2 * steps, Qt::LeftButton, Qt::NoButton);
    // The width must be 180 + 200 = 380 px. Otherwise the drag had no effect and the times would
    // describe plain repaints, so the run ends with an error.
    if (header->sectionSize(2) != 180 + 2 * steps) {
        std::fprintf(stderr, "the drag did not resize the column (%d px)\n", header->sectionSize(2));
        return 1;
    }
    // Goes through the same widths, 182 to 380 px, by setting them directly.
    const Timing floor = run(bare, [&](int i) { bare.horizontalHeader()->resizeSection(2, 180 + 2 * (i + 1)); });

    std::printf("client table: %.2f ms per step, worst %.2f ms\n", ours.totalMs / steps, ours.worstMs);
    std::printf("bare table:   %.2f ms per step, worst %.2f ms\n", floor.totalMs / steps, floor.worstMs);
    std::printf("ratio: %.2f\n", ours.totalMs / floor.totalMs);
    return 0;
}
