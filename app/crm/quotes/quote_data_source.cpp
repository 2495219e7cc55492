/*
 * Chooses between device and backend storage and reads the whole product catalogue through
 * whichever is in use. quoteDataSource() shares one instance through a holder, while
 * createQuoteDataSource() builds a fresh one at each call.
 */
#include "app/crm/quotes/quote_data_source.h"

#include "app/core/feature_flags.h"
#include "app/crm/quotes/api_quotation_repo.h"
#include "app/crm/quotes/local_quotation_repo.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

std::shared_ptr<QuoteDataSource> createQuoteDataSource()
{
    if (isLocalDataMode())
        return std::make_shared<LocalQuotationRepo>(LocalDatabase::current());
    return std::make_shared<ApiQuotationRepo>();
}

std::shared_ptr<QuoteDataSource> quoteDataSource()
{
    static RepositoryHolder<QuoteDataSource> holder(createQuoteDataSource);
    return holder.get();
}

QCoro::Task<ProductListResult> listAllProducts(std::shared_ptr<QuoteDataSource> source, qint64 pageSize)
{
    ProductListResult all;
    for (qint64 skip = 0;;) {
        auto listing = source->listProducts(skip, pageSize);
        ProductListResult page = co_await listing;
        if (page.loadFailed) {
            all.loadFailed = true;
            co_return all;
        }
        const auto count = qint64(page.products.size());
        all.total = page.total;
        all.products.insert(all.products.end(), std::make_move_iterator(page.products.begin()),
                            std::make_move_iterator(page.products.end()));
        skip += count;
        // With 450 products and pages of 200, the third page brings 50 and ends the loop. With
        // 400, the total ends it after two, without asking for an empty page.
        if (count < pageSize || count == 0 || skip >= page.total)
            break;
    }
    co_return all;
}

} // namespace corvana
