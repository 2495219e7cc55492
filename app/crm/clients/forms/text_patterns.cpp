#include "app/crm/clients/forms/text_patterns.h"

#include <QRegularExpression>

namespace corvana {

QString whiteSpaceClassMembers()
{
    return QStringLiteral("\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
                          "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
}

QString trimWhiteSpace(const QString &text)
{
    static const QRegularExpression ends(QStringLiteral("^[%1]+|[%1]+\\z").arg(whiteSpaceClassMembers()));
    return QString(text).remove(ends);
}

QStringList splitAtWhiteSpace(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral("[%1]+").arg(whiteSpaceClassMembers()));
    return text.split(runs, Qt::SkipEmptyParts);
}

} // namespace corvana
