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

} // namespace corvana
