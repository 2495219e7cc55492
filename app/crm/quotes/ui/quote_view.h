#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/crm/quotes/quote_records.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

struct AppPalette;
class QuoteDataSource;
class RevisionNotifier;

// The one label and colour of a quotation status wherever one is shown: a key
// outside the table shows itself in the muted colour.
[[nodiscard]] QString quotationStatusLabel(const QString &status);
[[nodiscard]] QColor quotationStatusColor(const QString &status, const AppPalette &palette);

// "yyyy-MM-dd" of the date as held, "-" without one; the Local form converts
// to the device's zone first (creation times).
[[nodiscard]] QString formatQuotationDate(const std::optional<DateTime> &date);
[[nodiscard]] QString formatQuotationDateLocal(const std::optional<DateTime> &date);
// The first 8 characters, or all of a shorter id.
[[nodiscard]] QString shortIdForDisplay(const QString &id);
// The client name when not empty, else "客户 " + the short client id.
[[nodiscard]] QString quotationClientDisplay(const Quotation &quotation);
// The name when it is not blank, else "未命名客户".
[[nodiscard]] QString clientDisplayName(const QString &name);
// 3 → "3", 2.5 → "2.50".
[[nodiscard]] QString quotationQuantityText(double quantity);

struct ValidUntilCheck
{
    std::optional<QDate> date{};
    std::optional<QString> message{};
};
// Empty: no date, no message. "yyyy-MM-dd" and "yyyyMMdd", with an optional
// time after "T" or a blank, are read strictly: a day or month out of range is
// "日期无效（示例：2026-12-31）", never rolled into the next month; anything else
// is "日期格式应为 yyyy-MM-dd".
[[nodiscard]] ValidUntilCheck validateValidUntil(const QString &text);

struct QuotationEditResult
{
    std::optional<QDate> validUntil{};
    QString terms{};
    QString notes{};
};
// {"valid_until": "yyyy-MM-dd" or null, "terms", "notes"}.
[[nodiscard]] Json quotationEditPatch(const QuotationEditResult &result);

// The process-wide notice the quotation screens bump after a change.
[[nodiscard]] RevisionNotifier &quotationsChanged();

// A pill with the status label in its colour on a 12 % tint of it.
class QuotationStatusPill : public QWidget
{
    Q_OBJECT
public:
    explicit QuotationStatusPill(QString status, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return quotationStatusLabel(m_status); }
    [[nodiscard]] QColor tone() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_status;
};

// One change a screen makes through the data source, and what it says after.
struct QuoteChange
{
    std::function<QCoro::Task<bool>()> run;
    QString logTag;
    // Logged when `run` throws.
    QString failureLog;
    QString failureText;
    QString successText;
};

// Runs the change and toasts how it went on `context` (a throw counts as a
// failure). True when it was made and `context` is still there.
QCoro::Task<bool> runQuoteChange(QWidget *context, QuoteChange change);

// Sending and deleting a quotation ask and answer alike from the list and from its detail.
[[nodiscard]] QCoro::Task<bool> confirmQuotationSend(QWidget *context, const QString &quoteNumber);
[[nodiscard]] QCoro::Task<bool> confirmQuotationDelete(QWidget *context, const QString &quoteNumber);
[[nodiscard]] QuoteChange quotationSendChange(std::shared_ptr<QuoteDataSource> source, QString quotationId,
                                              QString logTag);
[[nodiscard]] QuoteChange quotationDeleteChange(std::shared_ptr<QuoteDataSource> source, QString quotationId,
                                                QString logTag);

} // namespace corvana
