#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QColor>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace corvana {

struct AppPalette;

// A client's contract. A plain value: built once by one of its readers.
// The amount is text, as the user or the server wrote it.
struct Contract
{
    QString id{};
    QString companyId{};
    std::optional<QString> companyName{};
    std::optional<QString> projectId{};
    std::optional<QString> projectName{};
    std::optional<QString> customerId{};
    std::optional<QString> customerName{};
    std::optional<QString> contractNo{};
    QString title{};
    QString contractType = QStringLiteral("other");
    QString status = QStringLiteral("draft");
    std::optional<QString> amount{};
    QString currency = QStringLiteral("CNY");
    std::optional<DateTime> signedDate{};
    std::optional<DateTime> startDate{};
    std::optional<DateTime> endDate{};
    bool isRenewable = false;
    std::optional<qint64> reminderDays{};
    std::optional<QString> paymentTerms{};
    QStringList tags{};
    std::optional<QString> notes{};
    std::optional<qint64> daysUntilExpiry{};
    DateTime createdAt{};
    std::optional<DateTime> updatedAt{};
    std::optional<QString> ownerId{};
    std::optional<QString> ownerName{};

    // Read by the same field reader as a pulled contract; throws JsonReadError
    // for a missing id, company or creation time, a value of the wrong kind or
    // a date text that does not parse.
    [[nodiscard]] static Contract fromJson(const Json &data);
    // The record's 23 keys in their order, absent values null; the outbox
    // payload is written by the same writer.
    [[nodiscard]] Json toOutboxJson() const;
    // The row the record stands for (display names and the remaining days dropped).
    [[nodiscard]] LocalContract toRow() const;
};

// Never fails: tags that do not decode are dropped (one debug line).
[[nodiscard]] Contract contractFromRow(const LocalContract &row);

// Calendar days from today to the date's day in the device's zone.
[[nodiscard]] std::optional<qint64> daysUntil(const std::optional<DateTime> &date);

struct ContractStats
{
    qint64 total = 0;
    qint64 active = 0;
    qint64 expiringSoon = 0;
    double totalAmount = 0;
    QMap<QString, double> amountsByCurrency{};

    // Throws JsonReadError for a count that is no integer, an amount that is
    // no number or a breakdown that is not a list of objects.
    [[nodiscard]] static ContractStats fromJson(const Json &data);
};

struct ContractPage
{
    std::vector<Contract> items{};
    qint64 total = 0;
    bool failed = false;

    // Throws when any item does not read.
    [[nodiscard]] static ContractPage fromJson(const Json &data);
    [[nodiscard]] static ContractPage failure() { return ContractPage{{}, 0, true}; }
};

// Keys and labels in the order of every choice list.
[[nodiscard]] const std::vector<std::pair<QString, QString>> &contractTypes();
[[nodiscard]] const std::vector<std::pair<QString, QString>> &contractStatuses();
// An unknown key is shown as itself.
[[nodiscard]] QString contractTypeLabel(const QString &key);
[[nodiscard]] QString contractStatusLabel(const QString &key);
// An unknown key takes the muted text colour.
[[nodiscard]] QColor contractStatusColor(const QString &key, const AppPalette &palette);
[[nodiscard]] std::vector<std::pair<QString, QColor>> contractStatusColors(const AppPalette &palette);

// Trimmed and upper-cased; empty counts as "CNY".
[[nodiscard]] QString normalizeCurrency(const QString &code);
// "¥", "$", else the code and one space.
[[nodiscard]] QString currencySymbol(const QString &code);
// "#,##0.##" after the currency symbol; "--" for nothing, a text that is not a
// number as it is.
[[nodiscard]] QString formatContractAmount(const std::optional<QString> &amount, const QString &currency);
// The date's own calendar fields as yyyy-MM-dd; "—" for none.
[[nodiscard]] QString formatContractDate(const std::optional<DateTime> &date);

} // namespace corvana

// Screens below the contract area (the client page) carry contracts as QVariants.
Q_DECLARE_METATYPE(corvana::Contract)
