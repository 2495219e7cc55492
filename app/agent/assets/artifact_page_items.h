/*
 * Turns a JSON array into typed records one element at a time, so that an element its reader
 * rejects costs only itself.
 */
#pragma once

#include "app/core/json_reader.h"
#include "app/core/logger.h"

namespace corvana {

// Only JsonReadError is caught; anything else `read` throws reaches the caller. Three elements
// with an unreadable second one give two items in their old order.
template<typename T, typename Read>
std::vector<T> readItemsSkipping(const std::vector<JsonReader> &list, const QString &operation, Read read)
{
    std::vector<T> items;
    for (const JsonReader &item : list) {
        try {
            items.push_back(read(item.json()));
        } catch (const JsonReadError &error) {
            // One bad record never empties the list.
            Logger::warning(operation + QStringLiteral("：跳过无法读取的条目"), QStringLiteral("AgentAssets"),
                            Json{{"path", json::toStd(item.path() + QLatin1Char(' ') + error.path())},
                                 {"error", json::toStd(error.message())}});
        }
    }
    return items;
}

template<typename T, typename Read>
std::vector<T> readPageItems(const JsonReader &page, const QString &operation, Read read)
{
    return readItemsSkipping<T>(page.array("items"), operation, read);
}

} // namespace corvana
