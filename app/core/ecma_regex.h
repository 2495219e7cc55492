#pragma once

#include <QFlags>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace corvana {

// The members of the ECMAScript white-space class: tab to CR, space, U+00A0,
// U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
// QRegularExpression's own `\s` is ASCII-only, and its Unicode property option
// would also let `\d` take full-width digits. Without the brackets, so that
// patterns can add members of their own.
[[nodiscard]] QString whiteSpaceClassMembers();

// One regular expression written in ECMAScript syntax (no unicode flag),
// translated once into QRegularExpression's dialect and compiled at
// construction. Keep instances in statics or take them from `cached`, so that
// no pattern is compiled per call. An invalid pattern logs once and matches
// nothing.
class EcmaRegex
{
public:
    enum Flag {
        NoFlags = 0,
        IgnoreCase = 1, // the /i flag
        MultiLine = 2,  // the /m flag
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    explicit EcmaRegex(QStringView pattern, Flags flags = NoFlags);

    // A process-wide instance for a pattern built at run time; compiled on the
    // first request, kept for the life of the process.
    [[nodiscard]] static const EcmaRegex &cached(const QString &pattern, Flags flags = NoFlags);

    // The pattern in QRegularExpression's dialect.
    [[nodiscard]] static QString translate(QStringView pattern, Flags flags = NoFlags);

    [[nodiscard]] bool isValid() const { return m_regex.isValid(); }
    [[nodiscard]] const QString &source() const { return m_source; }
    [[nodiscard]] const QRegularExpression &native() const { return m_regex; }

    // True when the pattern matches anywhere in the text (RegExp.test).
    [[nodiscard]] bool test(const QString &text) const;
    // The first match from `offset` on.
    [[nodiscard]] QRegularExpressionMatch match(const QString &text, qsizetype offset = 0) const;
    [[nodiscard]] QRegularExpressionMatchIterator globalMatch(const QString &text) const;
    // The text with the first match (or every match) removed.
    [[nodiscard]] QString removeFirst(const QString &text) const;
    [[nodiscard]] QString removeAll(const QString &text) const;
    // The text with the first match (or every match) replaced by a literal text.
    [[nodiscard]] QString replaceFirst(const QString &text, const QString &with) const;
    [[nodiscard]] QString replaceAll(const QString &text, const QString &with) const;

private:
    QString m_source;
    QRegularExpression m_regex;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(EcmaRegex::Flags)

} // namespace corvana
