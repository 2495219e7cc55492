/*
 * Moves column values between the typed row form, the SQL form, and text or JSON, and builds whole
 * rows and partial writes on top of that. A write enters through setValue, where coerce fixes the
 * kind; toColumns relies on this, because toSql reads the variant by column kind and would throw
 * on a mismatch. Rows and companions keep a pointer to their TableDef, so it must outlive them,
 * and its columns and field names are read by the same index as the values. Embedding vectors and
 * new ids have their own helpers at the end.
 */
#include "app/data/local_db/local_row.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>
#include <stdexcept>

namespace corvana {

using localdb::ColumnDef;
using localdb::ColumnKind;
using localdb::TableDef;

namespace localdb {

// Expects a value that coerce has already matched to the kind: std::get throws
// std::bad_variant_access on any other alternative. Null is handled first because it is legal for
// every kind.
SqlValue toSql(ColumnKind kind, const LocalValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::monostate{};
    switch (kind) {
    case ColumnKind::text:
        return std::get<QString>(value);
    case ColumnKind::integer:
        return std::get<qint64>(value);
    case ColumnKind::real:
        return std::get<double>(value);
    case ColumnKind::boolean:
        return qint64(std::get<bool>(value) ? 1 : 0);
    case ColumnKind::dateTime:
        // Truncating division, as the stored form has always been written.
        return qint64(std::get<DateTime>(value).millisecondsSinceEpoch() / 1000);
    case ColumnKind::blob:
        return std::get<QByteArray>(value);
    }
    return std::monostate{};
}

// More lenient than toSql, since a stored value need not have the type its column suggests. Each
// kind takes its natural type first and then converts what it can, for example integer 42 in a
// text column becomes "42".
LocalValue fromSql(ColumnKind kind, const SqlValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::monostate{};
    // Shared by the integer, real, boolean and date-time cases. A double loses its fraction (2.9
    // gives 2), text that is not a whole number gives 0, and so does a blob.
    auto asInt = [&]() -> qint64 {
        if (const auto *i = std::get_if<qint64>(&value))
            return *i;
        if (const auto *d = std::get_if<double>(&value))
            return static_cast<qint64>(*d);
        if (const auto *s = std::get_if<QString>(&value))
            return s->toLongLong();
        return 0;
    };
    switch (kind) {
    case ColumnKind::text:
        if (const auto *s = std::get_if<QString>(&value))
            return *s;
        if (const auto *i = std::get_if<qint64>(&value))
            return QString::number(*i);
        if (const auto *d = std::get_if<double>(&value))
            return QString::number(*d);
        // Null, integer, double and text have been ruled out by now, so the blob is the one
        // alternative left and this get cannot throw.
        return QString::fromUtf8(std::get<QByteArray>(value));
    case ColumnKind::integer:
        return asInt();
    case ColumnKind::real:
        if (const auto *d = std::get_if<double>(&value))
            return *d;
        return static_cast<double>(asInt());
    case ColumnKind::boolean:
        return asInt() != 0;
    case ColumnKind::dateTime:
        // Reverses the division in toSql, without the lost fraction: 1999 ms is stored as 1 and
        // comes back as 1000 ms, so such a row differs from the value first written.
        return DateTime::fromMillisecondsSinceEpoch(asInt() * 1000, false);
    case ColumnKind::blob:
        if (const auto *b = std::get_if<QByteArray>(&value))
            return *b;
        if (const auto *s = std::get_if<QString>(&value))
            return s->toUtf8();
        return QByteArray();
    }
    return std::monostate{};
}

// Null passes for any column, even one that is not nullable; validate reports that later. The sole
// conversion is integer to real, so 3 becomes 3.0, while a double offered to an integer column
// throws.
LocalValue coerce(const ColumnDef &column, LocalValue value)
{
    if (std::holds_alternative<std::monostate>(value))
        return value;
    bool fits = false;
    switch (column.kind) {
    case ColumnKind::text:
        fits = std::holds_alternative<QString>(value);
        break;
    case ColumnKind::integer:
        fits = std::holds_alternative<qint64>(value);
        break;
    case ColumnKind::real:
        if (const auto *i = std::get_if<qint64>(&value))
            return static_cast<double>(*i);
        fits = std::holds_alternative<double>(value);
        break;
    case ColumnKind::boolean:
        fits = std::holds_alternative<bool>(value);
        break;
    case ColumnKind::dateTime:
        fits = std::holds_alternative<DateTime>(value);
        break;
    case ColumnKind::blob:
        fits = std::holds_alternative<QByteArray>(value);
        break;
    }
    if (!fits)
        throw std::invalid_argument(std::string("value of another kind for column ") + column.name);
    return value;
}

} // namespace localdb

namespace {

// Pads with zeros and never cuts: 7 gives "007".
QString threeDigits(int n)
{
    return QString::number(n).rightJustified(3, QLatin1Char('0'));
}

QString valueText(const LocalValue &v)
{
    struct Visitor
    {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(qint64 i) const { return QString::number(i); }
        // Goes through the JSON writer so that a double is spelled the same in text as in JSON
        // output.
        QString operator()(double d) const { return QString::fromStdString(Json(d).dump()); }
        QString operator()(const QString &s) const { return s; }
        QString operator()(const QByteArray &b) const
        {
            QStringList parts;
            // The cast to unsigned char matters where char is signed: byte 0xFF must show as 255,
            // not -1.
            for (char c : b)
                parts.append(QString::number(static_cast<unsigned char>(c)));
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        QString operator()(const DateTime &dt) const
        {
            const DateTime local = dt.toLocal();
            return formatLocalDateTime(local) + QLatin1Char('.') + threeDigits(local.millisecond());
        }
    };
    return std::visit(Visitor{}, v);
}

// Blobs become arrays of numbers from 0 to 255, and date-times become milliseconds since the
// epoch, unlike the whole seconds of the SQL form.
Json valueJson(const LocalValue &v)
{
    struct Visitor
    {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(bool b) const { return b; }
        Json operator()(qint64 i) const { return i; }
        Json operator()(double d) const { return d; }
        Json operator()(const QString &s) const { return s.toStdString(); }
        Json operator()(const QByteArray &b) const
        {
            Json list = Json::array();
            for (char c : b)
                list.push_back(static_cast<int>(static_cast<unsigned char>(c)));
            return list;
        }
        Json operator()(const DateTime &dt) const { return dt.millisecondsSinceEpoch(); }
    };
    return std::visit(Visitor{}, v);
}

// Must agree with operator== on rows: values that compare equal have to hash alike. Values of
// different kinds may share a hash, which costs an extra comparison but no correctness.
size_t valueHash(const LocalValue &v)
{
    struct Visitor
    {
        size_t operator()(std::monostate) const { return 0x9e37; }
        size_t operator()(bool b) const { return std::hash<bool>{}(b); }
        size_t operator()(qint64 i) const { return std::hash<qint64>{}(i); }
        size_t operator()(double d) const { return std::hash<double>{}(d); }
        size_t operator()(const QString &s) const { return qHash(s); }
        size_t operator()(const QByteArray &b) const { return qHash(b); }
        size_t operator()(const DateTime &dt) const { return std::hash<qint64>{}(dt.microsecondsSinceEpoch()); }
    };
    return std::visit(Visitor{}, v);
}

} // namespace

// The second initializer reads m_message, as the parameter has already been moved from. This
// depends on m_message being declared before m_what in the class. The full text is stored because
// what() returns a pointer into it.
InvalidDataException::InvalidDataException(QString message)
    : m_message(std::move(message))
    , m_what((QStringLiteral("InvalidDataException: ") + m_message).toStdString())
{
}

LocalDatabaseException::LocalDatabaseException(QString message, int code)
    : m_message(std::move(message))
    , m_code(code)
    , m_what(m_message.toStdString())
{
}

// The width is checked on m_values because the parameter is empty after the move. Only the count
// is checked here, not the kinds or nulls.
LocalRow::LocalRow(const TableDef &table, std::vector<LocalValue> values)
    : m_table(&table)
    , m_values(std::move(values))
{
    if (m_values.size() != table.columns.size())
        throw std::invalid_argument("row of the wrong width");
}

// Resolves the name to an index and hands over to the indexed overload. The reference points into
// this row and is valid no longer than the row.
const LocalValue &LocalRow::value(std::string_view column) const
{
    const int i = m_table->indexOf(column);
    if (i < 0)
        throw std::invalid_argument(std::string("no column ") + std::string(column));
    return value(i);
}

Json LocalRow::toJson() const
{
    Json out = Json::object();
    const QStringList &fields = m_table->fieldNames();
    for (size_t i = 0; i < m_values.size(); ++i)
        out[fields[static_cast<int>(i)].toStdString()] = valueJson(m_values[i]);
    return out;
}

QString LocalRow::toString() const
{
    const QStringList &fields = m_table->fieldNames();
    QStringList parts;
    for (size_t i = 0; i < m_values.size(); ++i)
        parts.append(fields[static_cast<int>(i)] + QStringLiteral(": ") + valueText(m_values[i]));
    return QLatin1String(m_table->rowClass) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Multiplying before adding makes column order count: hashes 1 then 2 add 1 * 31 + 2 = 33, while 2
// then 1 add 63. The table name seeds the result, so equal values in differently named tables
// usually hash apart.
size_t LocalRow::hash() const
{
    size_t h = qHash(QLatin1String(m_table->name));
    for (const LocalValue &v : m_values)
        h = h * 31 + valueHash(v);
    return h;
}

// Tables are compared by address, so rows built from two separate TableDef objects differ even if
// the definitions match.
bool operator==(const LocalRow &a, const LocalRow &b)
{
    // Variant equality compares doubles by value, byte arrays element by element
    // and date-times by instant.
    return a.m_table == b.m_table && a.m_values == b.m_values;
}

// Every field starts absent: the values are null and no bit is set in m_present.
LocalCompanion::LocalCompanion(const TableDef &table)
    : m_table(&table)
    , m_values(table.columns.size())
{
}

// Bit n of m_present marks column n, so setting column 3 adds 8 to the mask; its 64 bits cover
// columns 0 to 63. The index is not checked here and must belong to the table. If coerce throws,
// neither the old value nor its bit has changed.
void LocalCompanion::setValue(int column, LocalValue value)
{
    const auto &def = m_table->columns[static_cast<size_t>(column)];
    m_values[static_cast<size_t>(column)] = localdb::coerce(def, std::move(value));
    m_present |= (std::uint64_t(1) << column);
}

void LocalCompanion::setValue(std::string_view column, LocalValue value)
{
    const int i = m_table->indexOf(column);
    if (i < 0)
        throw std::invalid_argument(std::string("no column ") + std::string(column));
    setValue(i, std::move(value));
}

// The bit is what makes a field absent; the value is also reset so that valueAt does not return
// stale data. With columns 1 and 3 present the mask is 10, and dropping column 3 leaves 2.
void LocalCompanion::setAbsent(int column)
{
    m_values[static_cast<size_t>(column)] = std::monostate{};
    m_present &= ~(std::uint64_t(1) << column);
}

// A present null is kept and bound as null, while an absent field is left out altogether. The
// rowid is not included, so a caller that needs it must ask hasRowid and rowid.
std::vector<std::pair<QString, SqlValue>> LocalCompanion::toColumns() const
{
    std::vector<std::pair<QString, SqlValue>> out;
    for (int i = 0; i < m_table->columnCount(); ++i) {
        if (!isPresent(i))
            continue;
        const ColumnDef &c = m_table->columns[static_cast<size_t>(i)];
        out.emplace_back(QLatin1String(c.name), localdb::toSql(c.kind, m_values[static_cast<size_t>(i)]));
    }
    return out;
}

// A present null in a column that is not nullable is an error for inserts and updates alike. A
// missing field is an error on insert alone, since an update may leave columns untouched.
std::vector<ValidationError> LocalCompanion::validate(bool isInsert) const
{
    std::vector<ValidationError> errors;
    const QStringList &fields = m_table->fieldNames();
    for (int i = 0; i < m_table->columnCount(); ++i) {
        const ColumnDef &c = m_table->columns[static_cast<size_t>(i)];
        if (isPresent(i)) {
            if (!c.nullable && std::holds_alternative<std::monostate>(m_values[static_cast<size_t>(i)]))
                errors.push_back({fields[i], localdb::notNullableMessage});
        } else if (isInsert && c.requiredOnInsert()) {
            errors.push_back({fields[i], localdb::requiredMessage});
        }
    }
    return errors;
}

// Builds one message from all errors, with the companion's own text first and then one bulleted
// line per field, each ending in a newline.
void LocalCompanion::ensureValid(bool isInsert) const
{
    const auto errors = validate(isInsert);
    if (errors.empty())
        return;
    QString message = QStringLiteral("Sorry, ") + toString() + QStringLiteral(" cannot be used for that because: \n");
    for (const auto &e : errors)
        message += QStringLiteral("• ") + e.field + QStringLiteral(": ") + e.message + QLatin1Char('\n');
    throw InvalidDataException(message);
}

// Keeps null and absent apart: a field set to null shows as Value(null), an unset one as
// Value.absent().
QString LocalCompanion::toString() const
{
    const QStringList &fields = m_table->fieldNames();
    QStringList parts;
    for (int i = 0; i < m_table->columnCount(); ++i) {
        const QString shown = isPresent(i)
            ? QStringLiteral("Value(") + valueText(m_values[static_cast<size_t>(i)]) + QLatin1Char(')')
            : QStringLiteral("Value.absent()");
        parts.append(fields[i] + QStringLiteral(": ") + shown);
    }
    // The rowid has the same three states, held in two members: the flag tells whether it was set,
    // and an empty optional means it was set to null.
    const QString rowid = m_rowidPresent
        ? QStringLiteral("Value(") + (m_rowid ? QString::number(*m_rowid) : QStringLiteral("null")) + QLatin1Char(')')
        : QStringLiteral("Value.absent()");
    parts.append(QStringLiteral("rowid: ") + rowid);
    return QLatin1String(m_table->companionClass) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Takes four bytes per component, so three components give 12 bytes. The buffer can start
// uninitialized because the loop overwrites all of it.
QByteArray encodeEmbeddingVector(const std::vector<double> &vector)
{
    QByteArray out(static_cast<qsizetype>(vector.size() * 4), Qt::Uninitialized);
    for (size_t i = 0; i < vector.size(); ++i) {
        // Narrowing to float loses precision: 0.1 decodes as about 0.100000001, so a round trip is
        // not exact for every double.
        const float f = static_cast<float>(vector[i]);
        quint32 bits;
        // Copies the bit pattern, as a cast would convert the number instead; 1.0 becomes
        // 0x3F800000 and is written as 3F 80 00 00 on any host.
        std::memcpy(&bits, &f, 4);
        qToBigEndian(bits, out.data() + i * 4);
    }
    return out;
}

std::vector<double> decodeEmbeddingVector(const QByteArray &blob)
{
    // Integer division ignores one to three trailing bytes: a blob of 10 bytes gives 2 components,
    // and an empty one gives an empty vector.
    const size_t n = static_cast<size_t>(blob.size()) / 4;
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        const quint32 bits = qFromBigEndian<quint32>(blob.constData() + i * 4);
        float f;
        std::memcpy(&f, &bits, 4);
        out[i] = static_cast<double>(f);
    }
    return out;
}

QString newId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    unsigned char b[16];
    std::memcpy(b, words, 16);
    // Sets the version in the high half of byte 6 and keeps the random low half: 0xAB becomes
    // 0x4B, so the third group of the id starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // Sets the top two bits to the variant 10 and keeps six random ones: 0xFF becomes 0xBF, so the
    // fourth group starts with 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(b), 16).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20, 12));
}

} // namespace corvana
