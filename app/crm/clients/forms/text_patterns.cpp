/*
 * Trims and splits text at runs of the characters from whiteSpaceClassMembers, with each pattern
 * built once.
 */
#include "app/crm/clients/forms/text_patterns.h"

#include "app/core/ecma_regex.h"

#include <QRegularExpression>

namespace corvana {

QString trimWhiteSpace(const QString &text)
{
    // The \z matches only at the very end, whereas $ would also match before a final newline.
    static const QRegularExpression ends(QStringLiteral("^[%1]+|[%1]+\\z").arg(whiteSpaceClassMembers()));
    return QString(text).remove(ends);
}

QStringList splitAtWhiteSpace(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral("[%1]+").arg(whiteSpaceClassMembers()));
    return text.split(runs, Qt::SkipEmptyParts);
}

} // namespace corvana
