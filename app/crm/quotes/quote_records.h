#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace corvana {

class JsonReader;

// A product's attribute pairs (规格), in their stored order.
using ProductAttributes = std::vector<std::pair<QString, QString>>;

struct Product
{
    QString id{};
    QString name{};
    std::optional<QString> code{};
    QString type = QStringLiteral("product");
    std::optional<QString> unitOfMeasure{};
    double basePrice = 0;
    std::optional<double> costPrice{};
    std::optional<QString> description{};
    ProductAttributes attributes{};

    friend bool operator==(const Product &, const Product &) = default;
};

struct QuotationItem
{
    QString productId{};
    double quantity = 0;
    double unitPrice = 0;
    double subtotal = 0;
    double total = 0;
    std::optional<QString> notes{};

    friend bool operator==(const QuotationItem &, const QuotationItem &) = default;
};

struct Quotation
{
    QString id{};
    QString quoteNumber{};
    QString customerId{};
    std::optional<QString> customerName{};
    std::optional<DateTime> validUntil{};
    std::optional<QString> terms{};
    QString status = QStringLiteral("draft");
    double total = 0;
    std::optional<QString> notes{};
    std::vector<QuotationItem> lineItems{};
    std::optional<DateTime> createdAt{};

    friend bool operator==(const Quotation &, const Quotation &) = default;
};

struct QuotationPage
{
    std::vector<Quotation> quotations{};
    qint64 total = 0;
    bool loadFailed = false;
};

// `total` counts every active product, across the pages the catalogue asks for.
struct ProductListResult
{
    std::vector<Product> products{};
    qint64 total = 0;
    bool loadFailed = false;
};

enum class QuotationListSort { defaultOrder, amountDesc, amountAsc, createdDesc, createdAsc, validUntilAsc };
enum class QuotationDeleteOutcome { deleted, failed, cancelled };

[[nodiscard]] QString quotationListSortName(QuotationListSort sort);
[[nodiscard]] QString quotationDeleteOutcomeName(QuotationDeleteOutcome outcome);

// Keys in display order; a key outside the table is shown as itself.
namespace ProductType {
[[nodiscard]] const QStringList &keys();
[[nodiscard]] QString label(const QString &key);
} // namespace ProductType
namespace QuotationStatus {
[[nodiscard]] const QStringList &keys();
[[nodiscard]] QString label(const QString &key);
} // namespace QuotationStatus

inline const QString DEFAULT_QUOTE_TERMS = QStringLiteral("自接受之日起 30 天内付款");

// Strict readers of the backend's answers: a missing id or a value of another
// JSON type (a price sent as text) throws JsonReadError.
[[nodiscard]] Product productFromJson(const Json &object);
[[nodiscard]] Quotation quotationFromJson(const Json &object);
[[nodiscard]] QuotationItem quotationItemFromJson(const Json &object);
[[nodiscard]] QuotationPage quotationPageFromJson(const Json &object);
[[nodiscard]] ProductListResult productListFromJson(const Json &object);

[[nodiscard]] Product productFromRow(const LocalProduct &row);
[[nodiscard]] Quotation quotationFromRow(const LocalQuotation &row,
                                         const std::optional<std::vector<LocalQuotationItem>> &items = std::nullopt);

// A JSON object's members as text pairs; any other value gives "{}".
[[nodiscard]] QString attributesToJsonText(const Json &value);
// Never throws: broken JSON or a non-object gives no pairs.
[[nodiscard]] ProductAttributes attributesFromJsonText(const QString &text);
[[nodiscard]] ProductAttributes attributesFromJson(const Json &value);

// Half-up to cents on the value's shortest decimal text, so 1.005 gives 1.01;
// negatives, NaN, the infinities and values without a third decimal come back unchanged.
[[nodiscard]] double roundMoney2(double x);
// "#,##0.00": 1234.5 → "1,234.50".
[[nodiscard]] QString moneyFormat(double value);

} // namespace corvana
