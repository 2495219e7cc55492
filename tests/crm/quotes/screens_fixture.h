/*
 * Helpers for the screen tests: some reach into the dialog on top, the others put rows into the
 * fixture's local tables. Each seeding function fills a companion row with the given values plus
 * plain defaults and inserts it through the SyncFixture. Creation times are a fixed date plus a
 * number of seconds, so the order of rows is set by the caller and not by the clock.
 */
#pragma once

#include "app/core/date_time.h"
#include "app/data/local_db/local_tables.h"
#include "app/ui_kit/dialog_frame.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"

#include <QString>

namespace corvana::test {

// The widget of type W in the dialog on top, if one shows.
template <typename W>
W *topmostIn()
{
    DialogRoute *route = DialogRoute::topmost();
    if (!route)
        return nullptr;
    // The content is tried first, because a W that is the content itself should win over another W
    // nested inside it. Null means either no dialog or no such widget in it, so check the result
    // before use.
    if (auto *w = qobject_cast<W *>(route->content()))
        return w;
    return route->findChild<W *>();
}

// Answers the confirmation on top: its confirm or its cancel button.
void answerConfirm(bool confirm);

// sortOrder also sets the creation time: 3 gives three seconds past midnight. Sorting by either
// column therefore gives the same order, and products left at 0 tie on both.
inline void seedProduct(SyncFixture &fx, const QString &id, const QString &name, double price,
                        const std::optional<QString> &code = std::nullopt, qint64 sortOrder = 0)
{
    LocalProductsCompanion p;
    p.set(LocalProductsTable::id, id)
        .set(LocalProductsTable::name, name)
        .set(LocalProductsTable::code, code)
        .set(LocalProductsTable::basePrice, price)
        .set(LocalProductsTable::status, QStringLiteral("active"))
        .set(LocalProductsTable::sortOrder, sortOrder)
        .set(LocalProductsTable::createdAt, DateTime::local(2025, 1, 1).addSeconds(sortOrder));
    fx.insert(p);
}

// Subtotal and total get the same amount, and the customer's name is built from the id, so "k1"
// becomes "客户k1". No client row is added; a test that needs one calls seedClient() with the same
// id.
inline void seedQuotation(SyncFixture &fx, const QString &id, const QString &number,
                          const QString &status = QStringLiteral("draft"), double total = 100,
                          const QString &customerId = QStringLiteral("k1"), qint64 order = 0)
{
    LocalQuotationsCompanion q;
    q.set(LocalQuotationsTable::id, id)
        .set(LocalQuotationsTable::quoteNumber, number)
        .set(LocalQuotationsTable::customerId, customerId)
        .set(LocalQuotationsTable::customerName, QStringLiteral("客户") + customerId)
        .set(LocalQuotationsTable::status, status)
        .set(LocalQuotationsTable::subtotal, total)
        .set(LocalQuotationsTable::total, total)
        .set(LocalQuotationsTable::createdAt, DateTime::local(2025, 3, 1, 9).addSeconds(order));
    fx.insert(q);
}

// Pass a different order for each client when their sequence matters, since equal values give
// equal creation times.
inline void seedClient(SyncFixture &fx, const QString &id, const QString &name, qint64 order = 0)
{
    LocalClientsCompanion row;
    row.set(LocalClientsTable::id, id)
        .set(LocalClientsTable::name, name)
        .set(LocalClientsTable::createdAt, DateTime::local(2024, 5, 1, 9).addSeconds(order));
    fx.insert(row);
}

} // namespace corvana::test
