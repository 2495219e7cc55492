#include "app/agent/engine/engine_text.h"

#include <algorithm>

namespace corvana::engine {

QString leftUnits(const QString &text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    if (units > 0 && text.at(units - 1).isHighSurrogate() && text.at(units).isLowSurrogate())
        --units;
    return text.left(units);
}

QString leftUnitsOf(const Json &value, qsizetype units)
{
    if (!value.is_string())
        return leftUnits(json::textOf(value), units);
    const std::string &utf8 = value.get_ref<const std::string &>();
    // No UTF-16 unit takes more than three bytes, so these decode to at least
    // units + 1 whole units (the cut looks one past itself), once the end is
    // moved back to the start of a sequence.
    std::size_t reach = std::size_t(std::max<qsizetype>(units, 0)) * 3 + 6;
    if (utf8.size() <= reach)
        return leftUnits(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), units);
    while (reach > 0 && (static_cast<unsigned char>(utf8[reach]) & 0xC0) == 0x80)
        --reach;
    return leftUnits(QString::fromUtf8(utf8.data(), qsizetype(reach)), units);
}

} // namespace corvana::engine
