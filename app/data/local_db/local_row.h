#pragma once

#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_schema.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace corvana {

// A column value in its row form; std::monostate is null.
using LocalValue = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, DateTime>;
// A value as bound to or read from SQLite.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

namespace localdb {
// Row form -> SQL form: date-times become whole seconds (the sub-second part is
// dropped), booleans 0 or 1.
[[nodiscard]] SqlValue toSql(ColumnKind kind, const LocalValue &value);
// SQL form -> row form; null stays null.
[[nodiscard]] LocalValue fromSql(ColumnKind kind, const SqlValue &value);
// Brings a generic value to the column's kind (integers into real columns);
// throws std::invalid_argument for a value of another kind.
[[nodiscard]] LocalValue coerce(const ColumnDef &column, LocalValue value);
} // namespace localdb

// A write refused before any SQL ran; the message lists one line per field.
class InvalidDataException : public std::exception
{
public:
    explicit InvalidDataException(QString message);
    [[nodiscard]] const QString &message() const { return m_message; }
    // "InvalidDataException: " followed by the message.
    [[nodiscard]] const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// A failure of the engine or of opening the file; `code` is SQLite's result code.
class LocalDatabaseException : public std::exception
{
public:
    LocalDatabaseException(QString message, int code = 0);
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    int m_code;
    std::string m_what;
};

// SQLITE_FULL: the disk, or the database's page limit, is full.
class LocalDiskFullException : public LocalDatabaseException, public DiskFullCondition
{
public:
    using LocalDatabaseException::LocalDatabaseException;
};

struct ValidationError
{
    QString field;
    QString message;
};

// One row of any table, values in column order. Made only by the row reading
// of its table; a missing value in a NOT NULL column is refused there.
class LocalRow
{
public:
    LocalRow(const localdb::TableDef &table, std::vector<LocalValue> values);

    [[nodiscard]] const localdb::TableDef &table() const { return *m_table; }
    [[nodiscard]] const LocalValue &value(int column) const { return m_values.at(static_cast<size_t>(column)); }
    // Throws std::invalid_argument for a name the table does not have.
    [[nodiscard]] const LocalValue &value(std::string_view column) const;
    [[nodiscard]] bool isNull(int column) const { return std::holds_alternative<std::monostate>(value(column)); }
    [[nodiscard]] const std::vector<LocalValue> &values() const { return m_values; }

    template<typename T>
    [[nodiscard]] T as(int column) const;

    // Keys are the camelCase field names, in column order.
    [[nodiscard]] Json toJson() const;
    // "LocalClient(id: …, name: …)".
    [[nodiscard]] QString toString() const;
    [[nodiscard]] size_t hash() const;

    friend bool operator==(const LocalRow &a, const LocalRow &b);

private:
    const localdb::TableDef *m_table;
    std::vector<LocalValue> m_values;
};

enum class InsertMode { insert, insertOrReplace, insertOrIgnore };

// A partial write of one table: each field absent or present (present may be null).
class LocalCompanion
{
public:
    explicit LocalCompanion(const localdb::TableDef &table);

    [[nodiscard]] const localdb::TableDef &table() const { return *m_table; }

    // Present, with the value brought to the column's kind; std::monostate is a present null.
    void setValue(int column, LocalValue value);
    // Throws std::invalid_argument for a name the table does not have.
    void setValue(std::string_view column, LocalValue value);
    void setNull(std::string_view column) { setValue(column, std::monostate{}); }
    void setAbsent(int column);
    void setRowid(std::optional<qint64> rowid) { m_rowid = rowid; m_rowidPresent = true; }

    [[nodiscard]] bool isPresent(int column) const { return (m_present >> column) & 1U; }
    [[nodiscard]] const LocalValue &valueAt(int column) const { return m_values[static_cast<size_t>(column)]; }
    [[nodiscard]] std::uint64_t presentMask() const { return m_present; }
    [[nodiscard]] bool hasRowid() const { return m_rowidPresent; }
    [[nodiscard]] std::optional<qint64> rowid() const { return m_rowid; }

    // Column name -> value to bind, one entry per present field, in column order.
    [[nodiscard]] std::vector<std::pair<QString, SqlValue>> toColumns() const;
    // At most one error per field, in column order.
    [[nodiscard]] std::vector<ValidationError> validate(bool isInsert) const;
    // Throws InvalidDataException when validate() finds anything.
    void ensureValid(bool isInsert) const;
    // "LocalClientsCompanion(id: Value(…), name: Value.absent(), …, rowid: Value.absent())".
    [[nodiscard]] QString toString() const;

private:
    const localdb::TableDef *m_table;
    std::vector<LocalValue> m_values;
    std::uint64_t m_present = 0;
    std::optional<qint64> m_rowid;
    bool m_rowidPresent = false;
};

namespace localdb {
inline const QString requiredMessage = QStringLiteral("This value was required, but isn't present");
inline const QString notNullableMessage =
    QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
} // namespace localdb

// The embedding vector: big-endian float32 components, no header.
[[nodiscard]] QByteArray encodeEmbeddingVector(const std::vector<double> &vector);
[[nodiscard]] std::vector<double> decodeEmbeddingVector(const QByteArray &blob);

// Random UUID version 4, lower-case, 36 characters.
[[nodiscard]] QString newId();

namespace localdb::detail {
template<typename T>
struct IsOptional : std::false_type
{};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
    using Inner = T;
};
template<typename T>
struct Unwrap
{
    using type = T;
};
template<typename T>
struct Unwrap<std::optional<T>>
{
    using type = T;
};
} // namespace localdb::detail

template<typename T>
T LocalRow::as(int column) const
{
    const LocalValue &v = value(column);
    if constexpr (localdb::detail::IsOptional<T>::value) {
        if (std::holds_alternative<std::monostate>(v))
            return std::nullopt;
        return std::get<typename localdb::detail::IsOptional<T>::Inner>(v);
    } else {
        return std::get<T>(v);
    }
}

} // namespace corvana

template<>
struct std::hash<corvana::LocalRow>
{
    size_t operator()(const corvana::LocalRow &row) const { return row.hash(); }
};
