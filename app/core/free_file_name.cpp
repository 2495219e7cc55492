#include "app/core/free_file_name.h"

#include <QFileInfo>

#include <utility>

namespace corvana {

namespace {

// ".env" has no extension: a leading dot belongs to the stem.
std::pair<QString, QString> splitFreeNameExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

} // namespace

QString firstFreeFileName(const QString &folder, const QString &wantedName)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const auto [stem, extension] = splitFreeNameExtension(wantedName);
    QString candidate = base + wantedName;
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + stem + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")") + extension;
    return candidate;
}

} // namespace corvana
