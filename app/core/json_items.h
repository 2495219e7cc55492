#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace corvana::json {

// One item of a JSON array: where its text lies in the array's text.
struct ItemSpan
{
    qsizetype begin = 0;
    qsizetype size = 0;
    bool isObject = false;
};

// The items of a stored list without building them: long lists of which only
// the last few are read. None unless the whole text is valid JSON (as parse
// accepts it) and an array.
[[nodiscard]] std::optional<std::vector<ItemSpan>> arrayItems(QByteArrayView text);
// One item read; the span must come from arrayItems over the same text.
[[nodiscard]] std::optional<Json> parseItem(QByteArrayView text, const ItemSpan &item);

} // namespace corvana::json
