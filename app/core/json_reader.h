#pragma once

#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

// A REST answer or pulled record that does not have the expected shape. The
// key path ("items[2].client.name") says where, so one log line finds the fault.
class JsonReadError : public FormatError
{
public:
    JsonReadError(QString path, QString message);

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_path;
    QString m_message;
};

// The one set of strict readers for REST answers and pulled records.
// Required reads throw on absence, null or another type; optional reads answer
// nullopt on absence or null and throw on another type. Nothing half-applies.
class JsonReader
{
public:
    explicit JsonReader(const Json &value, QString path = {});

    [[nodiscard]] const Json &json() const { return *m_value; }
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] QString pathOf(const char *key) const;
    [[nodiscard]] bool isObject() const { return m_value->is_object(); }

    // Present and not null.
    [[nodiscard]] bool has(const char *key) const;
    // The raw value; null when absent.
    [[nodiscard]] const Json &at(const char *key) const;

    [[nodiscard]] QString text(const char *key) const;
    [[nodiscard]] std::optional<QString> optText(const char *key) const;
    [[nodiscard]] QString textOr(const char *key, const QString &fallback) const;
    // An id a backend may send as text or as a whole number (42 → "42");
    // nullopt on absence or null; any other value throws.
    [[nodiscard]] std::optional<QString> optIdText(const char *key) const;

    // Whole numbers only (3.0 is refused: counters must be integers).
    [[nodiscard]] qint64 integer(const char *key) const;
    [[nodiscard]] std::optional<qint64> optInteger(const char *key) const;
    [[nodiscard]] qint64 integerOr(const char *key, qint64 fallback) const;

    // Any JSON number.
    [[nodiscard]] double number(const char *key) const;
    [[nodiscard]] std::optional<double> optNumber(const char *key) const;
    // Any JSON number with its fraction dropped (12.7 → 12), for counts a
    // backend may send as reals; past qint64's range the nearest end.
    [[nodiscard]] std::optional<qint64> optTruncated(const char *key) const;

    [[nodiscard]] bool boolean(const char *key) const;
    [[nodiscard]] std::optional<bool> optBool(const char *key) const;
    [[nodiscard]] bool boolOr(const char *key, bool fallback) const;

    // ISO-8601 text; an unparseable text throws.
    [[nodiscard]] DateTime dateTime(const char *key) const;
    [[nodiscard]] std::optional<DateTime> optDateTime(const char *key) const;

    // A list of texts; absent or null → empty; a non-text item throws.
    [[nodiscard]] QStringList textList(const char *key) const;

    [[nodiscard]] JsonReader object(const char *key) const;
    [[nodiscard]] std::optional<JsonReader> optObject(const char *key) const;
    // Array items as readers ("key[3]"); absent or null → empty.
    [[nodiscard]] std::vector<JsonReader> array(const char *key) const;
    // The value itself as an array (for a top-level list answer).
    [[nodiscard]] std::vector<JsonReader> items() const;

    [[noreturn]] void fail(const char *key, const QString &message) const;

private:
    [[noreturn]] void typeError(const char *key, const char *expected) const;

    const Json *m_value;
    QString m_path;
};

// Reads `value` as an object: throws JsonReadError when it is not one.
[[nodiscard]] JsonReader readObject(const Json &value, const QString &what = {});

} // namespace corvana
