#include "app/crm/clients/forms/text_patterns.h"

#include "app/core/ecma_regex.h"

#include <QRegularExpression>

namespace corvana {

QStringList splitAtWhiteSpace(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral("[%1]+").arg(whiteSpaceClassMembers()));
    return text.split(runs, Qt::SkipEmptyParts);
}

} // namespace corvana
