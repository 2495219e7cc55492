#pragma once

#include "app/core/json_reader.h"
#include "app/core/logger.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <optional>

// Reads of stream event data shared by the folding files. A value of the
// wrong kind throws JsonReadError, which stops the one event being folded.
namespace corvana::stream_reads {

// A number, integer or decimal, truncated; absent or null → none.
[[nodiscard]] inline std::optional<int> intAt(const JsonReader &data, const char *key)
{
    const auto value = data.optTruncated(key);
    if (!value)
        return std::nullopt;
    return int(std::clamp<qint64>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A text, empty when absent.
[[nodiscard]] inline QString textAt(const JsonReader &data, const char *key)
{
    return data.textOr(key, QString());
}

// True only for the JSON value true; anything else is false, never an error.
[[nodiscard]] inline bool isTrueAt(const JsonReader &data, const char *key)
{
    const Json &value = data.at(key);
    return value.is_boolean() && value.get<bool>();
}

// A list element that is not a map is skipped with one warning, not the list.
inline void warnSkippedElement(const char *list, std::size_t index)
{
    Logger::warning(QStringLiteral("跳过无法读取的 %1[%2]").arg(QString::fromLatin1(list)).arg(index),
                    QStringLiteral("AgentWorkspace"));
}

} // namespace corvana::stream_reads
