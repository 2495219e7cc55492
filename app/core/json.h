#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// The one JSON type: several outputs fix key order, so objects keep insertion order.
using Json = nlohmann::ordered_json;

namespace json {

[[nodiscard]] inline std::string toStd(const QString &s) { return s.toStdString(); }
[[nodiscard]] inline QString toQString(const std::string &s) { return QString::fromStdString(s); }

// Parses UTF-8 bytes; nullopt for malformed input (never throws).
[[nodiscard]] std::optional<Json> parse(const QByteArray &bytes);
[[nodiscard]] std::optional<Json> parse(const QString &text);
// As parse, with the reader's own message of a failure in `errorText`.
[[nodiscard]] std::optional<Json> parse(const QString &text, QString *errorText);

// Compact form, or a 2-space indent when indent > 0.
[[nodiscard]] QByteArray dumpBytes(const Json &value, int indent = -1);
[[nodiscard]] QString dump(const Json &value, int indent = -1);
// The compact form appended to `out`: long lists written piece by piece
// without a string per piece.
void appendDump(std::string &out, const Json &value);

// The text form of any value: strings unquoted, everything else as JSON.
[[nodiscard]] QString textOf(const Json &value);

// Typed reads that answer nullopt on absence or on a value of another type.
[[nodiscard]] std::optional<QString> stringAt(const Json &object, const char *key);
[[nodiscard]] std::optional<bool> boolAt(const Json &object, const char *key);
[[nodiscard]] std::optional<qint64> intAt(const Json &object, const char *key);
[[nodiscard]] std::optional<double> numberAt(const Json &object, const char *key);

[[nodiscard]] Json fromStringList(const QStringList &list);
[[nodiscard]] QStringList toStringList(const Json &value);

} // namespace json
} // namespace corvana
