#include "app/agent/engine/engine_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

std::string leftUnitsUtf8(const Json &value, qsizetype units)
{
    // A byte-order mark and malformed bytes take the decoding way.
    if (!value.is_string() || value.get_ref<const std::string &>().rfind("\xEF\xBB\xBF", 0) == 0)
        return json::toStd(leftUnitsOf(value, units));
    const std::string &utf8 = value.get_ref<const std::string &>();
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t at = 0;
    qsizetype taken = 0;
    while (at < size) {
        // Eight ASCII bytes at a time while the cut is not among them.
        std::uint64_t word = 0;
        if (at + 8 <= size && taken + 8 <= units && (std::memcpy(&word, bytes + at, 8), (word & 0x8080808080808080ull) == 0)) {
            at += 8;
            taken += 8;
            continue;
        }
        const unsigned lead = bytes[at];
        std::size_t length = 1;
        qsizetype made = 1;
        if (lead >= 0x80) {
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                made = 2;
            } else {
                return json::toStd(leftUnitsOf(value, units));
            }
            if (at + length > size)
                return json::toStd(leftUnitsOf(value, units));
            // No overlong forms, no encoded surrogates, nothing past U+10FFFF.
            const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            bool wellFormed = bytes[at + 1] >= low && bytes[at + 1] <= high;
            for (std::size_t i = 2; i < length; ++i)
                wellFormed = wellFormed && (bytes[at + i] & 0xC0) == 0x80;
            if (!wellFormed)
                return json::toStd(leftUnitsOf(value, units));
        }
        if (taken + made > units)
            return utf8.substr(0, at); // a pair is never split: one unit less
        taken += made;
        at += length;
    }
    return utf8;
}

} // namespace corvana::engine
