/*
 * Finds where each top-level item of a JSON array lies in its text without building the values,
 * and parses a single item on demand. arrayItems moves an ItemScanner over the text and records
 * one span per item; parseItem later hands one span's bytes to the library. The scanner's methods
 * share one position that only moves forward, so after value() fails it stands wherever the check
 * stopped and the scan has to be given up. One bad byte, even behind the closing bracket, makes
 * the whole result nullopt.
 */
#include "app/core/json_items.h"

namespace corvana::json {

namespace {

// A checker with the library's grammar (no comments) over UTF-8 text. The
// library's own lexer costs most of a whole parse even without a tree; this
// one moves over the text once and keeps the top-level items' places.
class ItemScanner
{
public:
    ItemScanner(const char *begin, const char *end)
        : m_p(begin)
        , m_end(end)
    {
    }

    [[nodiscard]] const char *at() const { return m_p; }
    [[nodiscard]] bool atEnd() const { return m_p == m_end; }
    // Steps over `c` only when it comes next; otherwise the position stays, so the caller can try
    // another character.
    [[nodiscard]] bool take(char c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // One whole value; containers are followed with a stack, not recursion,
    // so a deeply nested text cannot exhaust the thread's stack.
    bool value()
    {
        // Cleared rather than rebuilt, so the vector's storage can serve the next item too.
        m_open.clear();
        for (;;) {
            skipSpace();
            if (m_p == m_end)
                return false;
            const char c = *m_p;
            if (c == '{' || c == '[') {
                ++m_p;
                skipSpace();
                if (take(c == '{' ? '}' : ']')) {
                    // empty: a complete value
                } else {
                    // For `{"a":[1,2]}` the stack grows to `{` and then `{[`; the comma after 1
                    // leads to the next value, `]` pops the array, `}` pops the object, and the
                    // empty stack ends the value.
                    m_open.push_back(c);
                    if (c == '{' && !key())
                        return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // A value is complete: a comma starts the next one, else containers close.
            for (;;) {
                // Returns before trailing blanks are skipped, so the position is right behind the
                // value and a size taken from it has no blanks.
                if (m_open.empty())
                    return true;
                skipSpace();
                const bool inObject = m_open.back() == '{';
                // A comma commits to another entry: `[1,]` fails because `]` cannot start a value,
                // and `{"a":1,}` fails in key().
                if (take(',')) {
                    if (inObject && !key())
                        return false;
                    break;
                }
                if (!take(inObject ? '}' : ']'))
                    return false;
                m_open.pop_back();
            }
        }
    }

private:
    bool key()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '"' || !string())
            return false;
        skipSpace();
        return take(':');
    }

    // Reads the current byte unchecked: value() has already made sure there is one.
    bool scalar()
    {
        switch (*m_p) {
        case '"': return string();
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: return number();
        }
    }

    bool word(const char *text)
    {
        for (; *text; ++text)
            if (!take(*text))
                return false;
        return true;
    }

    bool digits()
    {
        const char *start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != start;
    }

    // Stops at the first byte that cannot belong to the number and leaves it to the caller. `01`
    // is read as `0`, and the `1` left over is refused there, being neither a comma nor a closing
    // bracket.
    bool number()
    {
        (void)take('-');
        if (take('0')) {
            // no leading zeros: what follows is not part of the number
        } else if (m_p == m_end || *m_p < '1' || *m_p > '9' || !digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                (void)take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    int hexDigit()
    {
        if (m_p == m_end)
            return -1;
        const char c = *m_p++;
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hex digits, highest first: `00e9` gives 0, 0, 14, then 14 * 16 + 9 = 233. A real result
    // lies within 0 to 0xFFFF, so -1 can stand for failure.
    int codePoint()
    {
        int out = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit();
            if (d < 0)
                return -1;
            out = out * 16 + d;
        }
        return out;
    }

    bool escape()
    {
        if (m_p == m_end)
            return false;
        switch (*m_p++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': return true;
        case 'u': break;
        default: return false;
        }
        const int first = codePoint();
        if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
            return false;
        if (first < 0xD800 || first > 0xDBFF)
            return true;
        // A high surrogate needs its low half right after it.
        if (!take('\\') || !take('u'))
            return false;
        // A failed read gives -1, which the range check refuses as well.
        const int second = codePoint();
        return second >= 0xDC00 && second <= 0xDFFF;
    }

    // The default range takes any continuation byte; utf8Character narrows it for the second byte
    // where the lead alone cannot rule out a bad character.
    bool continuation(unsigned char low = 0x80, unsigned char high = 0xBF)
    {
        if (m_p == m_end)
            return false;
        const auto c = static_cast<unsigned char>(*m_p);
        if (c < low || c > high)
            return false;
        ++m_p;
        return true;
    }

    // One multi-byte character: the well-formed sequences of RFC 3629 only.
    bool utf8Character()
    {
        // Stray continuation bytes, C0 and C1 (overlong forms only) and F5 upwards match no branch
        // and reach the final refusal.
        const auto lead = static_cast<unsigned char>(*m_p++);
        if (lead >= 0xC2 && lead <= 0xDF)
            return continuation();
        // With a second byte below A0 the character would fit in two bytes, an overlong form.
        if (lead == 0xE0)
            return continuation(0xA0) && continuation();
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            return continuation() && continuation();
        // Second bytes above 9F would encode the surrogates U+D800 to U+DFFF.
        if (lead == 0xED)
            return continuation(0x80, 0x9F) && continuation();
        // With a second byte below 90 the character would fit in three bytes.
        if (lead == 0xF0)
            return continuation(0x90) && continuation() && continuation();
        if (lead >= 0xF1 && lead <= 0xF3)
            return continuation() && continuation() && continuation();
        // A second byte above 8F would pass U+10FFFF, the last code point.
        if (lead == 0xF4)
            return continuation(0x80, 0x8F) && continuation() && continuation();
        return false;
    }

    // Starts on the opening quote, which the caller has seen. The inner loop runs over plain
    // ASCII; the byte that stops it is the closing quote, a raw control character (refused), an
    // escape or the lead of a multi-byte character.
    bool string()
    {
        ++m_p;
        for (;;) {
            while (m_p != m_end) {
                const auto c = static_cast<unsigned char>(*m_p);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                    break;
                ++m_p;
            }
            if (m_p == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++m_p;
                if (!escape())
                    return false;
            } else if (!utf8Character()) {
                return false;
            }
        }
    }

    const char *m_p;
    const char *m_end;
    // The opening brackets of the containers not yet closed, innermost last.
    std::vector<char> m_open;
};

} // namespace

std::optional<std::vector<ItemSpan>> arrayItems(QByteArrayView text)
{
    const char *begin = text.data();
    // The reader skips a byte-order mark.
    const qsizetype bom = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    ItemScanner scan(begin + bom, begin + text.size());
    scan.skipSpace();
    if (!scan.take('['))
        return std::nullopt;
    std::vector<ItemSpan> out;
    scan.skipSpace();
    if (!scan.take(']')) {
        for (;;) {
            scan.skipSpace();
            const char *start = scan.at();
            if (!scan.value())
                return std::nullopt;
            // Offsets count from the start of the text, byte-order mark included, because
            // parseItem adds them to data(). `[1, {"a":2}]` gives {1, 1, false} and {4, 7, true}.
            // `*start` can be read since value() took at least one byte.
            out.push_back({qsizetype(start - begin), qsizetype(scan.at() - start), *start == '{'});
            scan.skipSpace();
            if (scan.take(']'))
                break;
            if (!scan.take(','))
                return std::nullopt;
        }
    }
    scan.skipSpace();
    // Only blanks may follow the closing bracket: `[1] 2` is refused as a whole.
    if (!scan.atEnd())
        return std::nullopt;
    return out;
}

std::optional<Json> parseItem(QByteArrayView text, const ItemSpan &item)
{
    const char *first = text.data() + item.begin;
    // With exceptions off, the library reports malformed text as a discarded value. The span
    // itself is not checked against the text's length.
    Json value = Json::parse(first, first + item.size, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace corvana::json
