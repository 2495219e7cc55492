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

namespace {

// The byte length of the sequence at `at` and the UTF-16 units it makes; 0
// for a sequence a decoder would replace.
std::pair<std::size_t, qsizetype> sequenceAt(const std::string &utf8, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
    const auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return {1, 1};
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(at + 1) ? std::pair<std::size_t, qsizetype>{2, 1} : std::pair<std::size_t, qsizetype>{0, 0};
    if (lead >= 0xE0 && lead <= 0xEF) {
        const bool second = lead == 0xE0 ? follows(at + 1, 0xA0) : lead == 0xED ? follows(at + 1, 0x80, 0x9F)
                                                                                : follows(at + 1);
        return second && follows(at + 2) ? std::pair<std::size_t, qsizetype>{3, 1} : std::pair<std::size_t, qsizetype>{0, 0};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0 ? follows(at + 1, 0x90) : lead == 0xF4 ? follows(at + 1, 0x80, 0x8F)
                                                                                : follows(at + 1);
        return second && follows(at + 2) && follows(at + 3) ? std::pair<std::size_t, qsizetype>{4, 2}
                                                            : std::pair<std::size_t, qsizetype>{0, 0};
    }
    return {0, 0};
}

} // namespace

std::string leftUnitsUtf8(const Json &value, qsizetype units)
{
    // A byte-order mark and malformed bytes take the decoding way.
    if (value.is_string() && value.get_ref<const std::string &>().rfind("\xEF\xBB\xBF", 0) != 0) {
        const std::string &utf8 = value.get_ref<const std::string &>();
        std::size_t at = 0;
        qsizetype taken = 0;
        bool wellFormed = true;
        while (at < utf8.size()) {
            const auto [bytes, made] = sequenceAt(utf8, at);
            if (bytes == 0) {
                wellFormed = false;
                break;
            }
            if (taken + made > units)
                return utf8.substr(0, at); // a pair is never split: one unit less
            taken += made;
            at += bytes;
        }
        if (wellFormed)
            return utf8;
    }
    return json::toStd(leftUnitsOf(value, units));
}

} // namespace corvana::engine
