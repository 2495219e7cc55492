#include "app/core/ecma_regex.h"

#include "app/core/logger.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>
#include <utility>

namespace corvana {

namespace {

// Everything outside the white-space class, for `\S` inside a bracket class.
QString nonWhiteSpaceClassMembers()
{
    return QStringLiteral("\\x{0000}-\\x{0008}\\x{000E}-\\x{001F}\\x{0021}-\\x{009F}\\x{00A1}-\\x{167F}"
                          "\\x{1681}-\\x{1FFF}\\x{200B}-\\x{2027}\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}"
                          "\\x{2060}-\\x{2FFF}\\x{3001}-\\x{FEFE}\\x{FF00}-\\x{10FFFF}");
}

const QString &lineTerminators()
{
    static const QString members = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");
    return members;
}

constexpr auto digitMembers = u"0-9";
constexpr auto nonDigitMembers = u"\\x{0000}-\\x{002F}\\x{003A}-\\x{10FFFF}";
constexpr auto wordMembers = u"A-Za-z0-9_";
constexpr auto nonWordMembers = u"\\x{0000}-\\x{002F}\\x{003A}-\\x{0040}\\x{005B}-\\x{005E}\\x{0060}\\x{007B}-\\x{10FFFF}";

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool hexRun(QStringView pattern, qsizetype from, qsizetype count)
{
    if (from + count > pattern.size())
        return false;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isHex(pattern[i]))
            return false;
    }
    return true;
}

QString codePoint(QStringView hex)
{
    return QStringLiteral("\\x{") + hex.toString() + u'}';
}

QString codePoint(char16_t unit)
{
    return QStringLiteral("\\x{%1}").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
}

// Translates the escape that starts at pattern[i] (the backslash) and moves i
// to its last character. Class-shorthand escapes differ inside brackets.
QString translateEscape(QStringView pattern, qsizetype &i, bool inClass)
{
    if (i + 1 >= pattern.size())
        return QStringLiteral("\\\\");
    const QChar c = pattern[++i];
    switch (c.unicode()) {
    case u'd':
        return inClass ? QString::fromUtf16(digitMembers) : QStringLiteral("[0-9]");
    case u'D':
        return inClass ? QString::fromUtf16(nonDigitMembers) : QStringLiteral("[^0-9]");
    case u'w':
        return inClass ? QString::fromUtf16(wordMembers) : QStringLiteral("[A-Za-z0-9_]");
    case u'W':
        return inClass ? QString::fromUtf16(nonWordMembers) : QStringLiteral("[^A-Za-z0-9_]");
    case u's':
        return inClass ? whiteSpaceClassMembers() : u'[' + whiteSpaceClassMembers() + u']';
    case u'S':
        return inClass ? nonWhiteSpaceClassMembers() : QStringLiteral("[^") + whiteSpaceClassMembers() + u']';
    case u'b':
        return inClass ? codePoint(u'\b') : QStringLiteral("\\b");
    case u'B':
        return inClass ? QStringLiteral("B") : QStringLiteral("\\B");
    case u't':
    case u'n':
    case u'r':
    case u'f':
        return u'\\' + QString(c);
    case u'v':
        return codePoint(u'\v');
    case u'0':
        if (i + 1 < pattern.size() && pattern[i + 1].isDigit())
            break;
        return codePoint(u'\0');
    case u'u':
        if (hexRun(pattern, i + 1, 4)) {
            const auto hex = pattern.mid(i + 1, 4);
            i += 4;
            return codePoint(hex);
        }
        return QStringLiteral("u");
    case u'x':
        if (hexRun(pattern, i + 1, 2)) {
            const auto hex = pattern.mid(i + 1, 2);
            i += 2;
            return codePoint(hex);
        }
        return QStringLiteral("x");
    case u'c':
        if (i + 1 < pattern.size() && isAsciiLetter(pattern[i + 1])) {
            ++i;
            return codePoint(char16_t(pattern[i].unicode() % 32));
        }
        return QStringLiteral("\\\\c");
    case u'k':
        if (!inClass && i + 1 < pattern.size() && pattern[i + 1] == u'<')
            return QStringLiteral("\\k");
        return QStringLiteral("k");
    default:
        break;
    }
    if (c.isDigit())
        return u'\\' + QString(c); // back reference
    // Every other letter is an identity escape in ECMAScript, while PCRE gives
    // many of them a meaning (\h, \R, \z, \Q …).
    if (isAsciiLetter(c))
        return QString(c);
    if (c.unicode() >= 0x80)
        return QString(c);
    return u'\\' + QString(c);
}

} // namespace

QString whiteSpaceClassMembers()
{
    return QStringLiteral("\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
                          "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
}

QString EcmaRegex::translate(QStringView pattern, Flags flags)
{
    const bool multiLine = flags.testFlag(MultiLine);
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            out += translateEscape(pattern, i, inClass);
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            if (c == u'[')
                out += u'\\'; // a POSIX class opener in PCRE
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'[':
            if (pattern.mid(i, 2) == u"[]") {
                out += QStringLiteral("(?!)");
                ++i;
            } else if (pattern.mid(i, 3) == u"[^]") {
                out += QStringLiteral("(?s:.)");
                i += 2;
            } else {
                inClass = true;
                out += c;
                if (i + 1 < pattern.size() && pattern[i + 1] == u'^') {
                    out += u'^';
                    ++i;
                }
                // PCRE reads a leading "]" as a member; ECMAScript has closed the
                // class already, which the cases above cover.
            }
            break;
        case u'.':
            out += QStringLiteral("[^") + lineTerminators() + u']';
            break;
        case u'$':
            out += multiLine ? QStringLiteral("(?=[") + lineTerminators() + QStringLiteral("]|\\z)")
                             : QStringLiteral("\\z");
            break;
        case u'^':
            out += multiLine ? QStringLiteral("(?:\\A|(?<=[") + lineTerminators() + QStringLiteral("]))")
                             : QStringLiteral("\\A");
            break;
        default:
            out += c;
        }
    }
    return out;
}

EcmaRegex::EcmaRegex(QStringView pattern, Flags flags)
    : m_source(pattern.toString())
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (flags.testFlag(IgnoreCase))
        options |= QRegularExpression::CaseInsensitiveOption;
    m_regex = QRegularExpression(translate(pattern, flags), options);
    if (!m_regex.isValid()) {
        Logger::warning(QStringLiteral("invalid pattern %1: %2").arg(m_source, m_regex.errorString()),
                        QStringLiteral("EcmaRegex"));
        return;
    }
    m_regex.optimize();
}

const EcmaRegex &EcmaRegex::cached(const QString &pattern, Flags flags)
{
    static QMutex mutex;
    static std::map<std::pair<QString, int>, std::unique_ptr<EcmaRegex>> entries;
    QMutexLocker lock(&mutex);
    auto &entry = entries[{pattern, int(flags.toInt())}];
    if (!entry)
        entry = std::make_unique<EcmaRegex>(pattern, flags);
    return *entry;
}

bool EcmaRegex::test(const QString &text) const
{
    return m_regex.isValid() && m_regex.match(text).hasMatch();
}

QRegularExpressionMatch EcmaRegex::match(const QString &text, qsizetype offset) const
{
    return m_regex.match(text, offset);
}

QRegularExpressionMatchIterator EcmaRegex::globalMatch(const QString &text) const
{
    return m_regex.globalMatch(text);
}

QString EcmaRegex::removeFirst(const QString &text) const
{
    return replaceFirst(text, QString());
}

QString EcmaRegex::removeAll(const QString &text) const
{
    return replaceAll(text, QString());
}

QString EcmaRegex::replaceFirst(const QString &text, const QString &with) const
{
    const auto found = match(text);
    if (!found.hasMatch())
        return text;
    QString result = text;
    result.replace(found.capturedStart(), found.capturedLength(), with);
    return result;
}

QString EcmaRegex::replaceAll(const QString &text, const QString &with) const
{
    if (!m_regex.isValid())
        return text;
    QString result;
    qsizetype last = 0;
    auto it = globalMatch(text);
    while (it.hasNext()) {
        const auto found = it.next();
        result += QStringView(text).mid(last, found.capturedStart() - last);
        result += with;
        last = found.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

} // namespace corvana
