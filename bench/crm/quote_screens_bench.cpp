// The quotation wizard with 2,000 products in the catalogue and 200 of them
// chosen: 100 quantity edits, each followed by the repaint it causes (the
// row's tint, the step mark, the estimate and the confirmation lines), and a
// search keystroke over the 2,000. Floor in the same run: 200 bare QLabel and
// QLineEdit rows updated by hand with a bare sum. Each step ends when the
// event loop has painted what the change marked dirty.
// Goals: each edit under 16 ms, its median within 2x the floor; a keystroke
// under 16 ms.

#include "tests/data/sync/sync_fixture.h"

#include "app/core/feature_flags.h"
#include "app/crm/quotes/ui/quotation_wizard.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int productCount = 2'000;
constexpr int chosenCount = 200;
constexpr int edits = 100;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

void seed(SyncFixture &fx)
{
    fx.insert([&] {
        LocalClientsCompanion row;
        row.set(LocalClientsTable::id, QStringLiteral("k1"))
            .set(LocalClientsTable::name, QStringLiteral("客户甲"))
            .set(LocalClientsTable::createdAt, DateTime::local(2024, 5, 1));
        return row;
    }());
    for (int i = 0; i < productCount; ++i) {
        LocalProductsCompanion p;
        p.set(LocalProductsTable::id, QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')))
            .set(LocalProductsTable::name, QStringLiteral("产品 %1 标准版").arg(i))
            .set(LocalProductsTable::basePrice, 10.0 + i)
            .set(LocalProductsTable::status, QStringLiteral("active"))
            .set(LocalProductsTable::sortOrder, qint64(i))
            .set(LocalProductsTable::createdAt, DateTime::local(2025, 1, 1).addSeconds(i));
        fx.insert(p);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    motion::setAnimationsEnabled(false);
    SyncFixture fx;
    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    seed(fx);

    ThemeController controller(AppThemeMode::light);
    QWidget window;
    ThemeProvider provider(&controller, &window);
    auto *column = new QVBoxLayout(&window);
    window.resize(1200, 820);

    // The wizard, on its own in the window.
    auto *wizard = new QuotationWizard(QStringLiteral("k1"), QStringLiteral("客户甲"), {});
    column->addWidget(wizard);
    window.show();
    while (wizard->products().size() != std::size_t(productCount))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < chosenCount; ++i)
        wizard->setQuantity(wizard->products().at(std::size_t(i) * 10).id, 1);
    wizard->setStep(1);
    QApplication::processEvents();
    std::vector<double> editTimes;
    auto *list = wizard->findChild<QListView *>(QStringLiteral("productList"));
    for (int i = 0; i < edits; ++i) {
        const std::size_t at = std::size_t(i % chosenCount) * 10;
        const QString id = wizard->products().at(at).id;
        // The edited row in sight, outside the timing, so its repaint is measured.
        list->scrollTo(list->model()->index(int(at), 0));
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        wizard->setQuantity(id, wizard->quantities().value(id) + 1);
        // What the edit marked dirty is painted here.
        QApplication::processEvents();
        editTimes.push_back(ms(t));
    }
    std::vector<double> keyTimes;
    for (const QString &q : {QStringLiteral("产"), QStringLiteral("产品"), QStringLiteral("产品 1"), QStringLiteral("产品 19"),
                             QStringLiteral("")}) {
        QElapsedTimer t;
        t.start();
        wizard->setProductQuery(q);
        QApplication::processEvents();
        keyTimes.push_back(ms(t));
    }
    delete wizard;

    // The floor: 200 bare rows and a bare sum.
    auto *bare = new QScrollArea;
    auto *rows = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rows);
    std::vector<QLineEdit *> fields;
    std::vector<QLabel *> labels;
    std::vector<double> quantities(chosenCount, 1.0);
    for (int i = 0; i < chosenCount; ++i) {
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(QStringLiteral("产品 %1 标准版").arg(i * 10));
        auto *field = new QLineEdit(QStringLiteral("1"));
        line->addWidget(label, 1);
        line->addWidget(field);
        rowsColumn->addLayout(line);
        labels.push_back(label);
        fields.push_back(field);
    }
    auto *sum = new QLabel;
    rowsColumn->addWidget(sum);
    bare->setWidget(rows);
    bare->setWidgetResizable(true);
    column->addWidget(bare);
    QApplication::processEvents();
    std::vector<double> floorTimes;
    for (int i = 0; i < edits; ++i) {
        const int row = i % chosenCount;
        QElapsedTimer t;
        t.start();
        quantities[std::size_t(row)] += 1;
        fields[std::size_t(row)]->setText(QString::number(quantities[std::size_t(row)]));
        labels[std::size_t(row)]->setText(QStringLiteral("产品 %1 标准版 ×%2").arg(row * 10).arg(quantities[std::size_t(row)]));
        double total = 0;
        for (int k = 0; k < chosenCount; ++k)
            total += (10.0 + k * 10) * quantities[std::size_t(k)];
        sum->setText(QString::number(total, 'f', 2));
        QApplication::processEvents();
        floorTimes.push_back(ms(t));
    }

    const double edit = median(editTimes);
    const double floor = median(floorTimes);
    std::printf("quantity edit (median)   %8.2f ms   worst %8.2f ms   floor %8.2f ms   ratio %.2f\n", edit,
                worst(editTimes), floor, floor > 0 ? edit / floor : 0.0);
    std::printf("search keystroke (median) %7.2f ms   worst %8.2f ms\n", median(keyTimes), worst(keyTimes));
    const bool ok = worst(editTimes) < 16 && edit <= 2 * floor && worst(keyTimes) < 16;
    std::printf("%s\n", ok ? "goals met" : "goals missed");
    return 0;
}
