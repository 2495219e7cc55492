#include "app/core/command_lookup.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QVersionNumber>

namespace corvana {

namespace {

QString newestNodeBin(const QString &home)
{
    const QDir versions(home + QStringLiteral("/.nvm/versions/node"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString &name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber v = QVersionNumber::fromString(name.startsWith(QLatin1Char('v')) ? name.mid(1) : name);
        if (best.isEmpty() || v > bestVersion) {
            best = name;
            bestVersion = v;
        }
    }
    return best.isEmpty() ? QString() : versions.filePath(best) + QStringLiteral("/bin");
}

} // namespace

bool isCommandAvailable(const QString &rawCommand)
{
    const QString command = rawCommand.trimmed();
    if (command.isEmpty())
        return false;
    if (command.contains(QLatin1Char('/')))
        return QFileInfo(command).isFile();
    QStringList dirs;
    for (const QString &dir : qEnvironmentVariable("PATH").split(QLatin1Char(':')))
        if (!dir.isEmpty())
            dirs.append(dir);
    dirs << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin");
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) {
        dirs << home + QStringLiteral("/.local/bin");
        const QString nodeBin = newestNodeBin(home);
        if (!nodeBin.isEmpty())
            dirs << nodeBin;
    }
    QSet<QString> seen;
    for (const QString &dir : dirs) {
        if (seen.contains(dir))
            continue;
        seen.insert(dir);
        if (QFileInfo(dir + QLatin1Char('/') + command).isFile())
            return true;
    }
    return false;
}

QCoro::Task<McpCommandLookup> probeMcpCommand(QString command)
{
    if (qEnvironmentVariable("CORVANA_TEST_MODE") == QStringLiteral("true"))
        co_return McpCommandLookup::unknown;
    const QString trimmed = command.trimmed();
    if (trimmed.isEmpty())
        co_return McpCommandLookup::unknown;
    co_return isCommandAvailable(trimmed) ? McpCommandLookup::found : McpCommandLookup::notFound;
}

} // namespace corvana
