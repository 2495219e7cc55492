/*
 * Finds the executable for a command name and prepares the PATH its child process gets. The search
 * goes through the PATH directories first and then through extra tool directories, among them the
 * bin directory of the newest Node version under the home directory. resolveStdioLaunch uses this
 * to build a launch or throws McpCommandNotFound, while isCommandAvailable and probeMcpCommand
 * only report whether the command is there. The path tests are passed in as functions, so
 * resolveCommand and composeChildPath touch no disk themselves.
 */
#include "app/core/command_lookup.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace corvana {

QString commandNotFoundMessage(const QString &rawCommand)
{
    const QString command = rawCommand.trimmed();
    if (command == u"npx" || command == u"node")
        return QStringLiteral("未找到 npx（需要 Node.js）。请安装 Node.js 后重启应用，或改用云端接入");
    if (command == u"uvx" || command == u"uv")
        return QStringLiteral("未找到 uvx（需要 uv）。请安装 uv 后重启应用，或改用云端接入");
    return QStringLiteral("未找到 ") + command + QStringLiteral("。请安装对应运行时后重启应用，或改用云端接入");
}

McpCommandNotFound::McpCommandNotFound(const QString &command)
    : std::runtime_error(commandNotFoundMessage(command).toStdString())
    , m_command(command.trimmed())
{
}

QStringList splitPathList(const std::optional<QString> &value)
{
    if (!value)
        return {};
    // Empty entries are dropped: "/a::/b" gives two directories.
    return value->split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList listDirEntries(const QString &path)
{
    QStringList out;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

std::optional<QList<int>> parseNodeVersion(const QString &name)
{
    const QString rest = name.startsWith(QLatin1Char('v')) ? name.mid(1) : name;
    if (rest.isEmpty())
        return std::nullopt;
    QList<int> version;
    for (const QString &part : rest.split(QLatin1Char('.'))) {
        if (part.isEmpty())
            return std::nullopt;
        // Checked by hand because toInt would also accept a sign or surrounding spaces.
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        bool ok = false;
        const int number = part.toInt(&ok);
        // Digits alone can still overflow an int; such a name is no version.
        if (!ok)
            return std::nullopt;
        version.append(number);
    }
    return version;
}

bool isVersionNotOlder(const QList<int> &a, const QList<int> &b)
{
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        // Missing parts count as 0, so 20 and 20.0.0 are equal, and equal versions return true.
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return true;
}

std::optional<QString> newestNvmNodeBin(const std::optional<QString> &home)
{
    if (!home || home->isEmpty())
        return std::nullopt;
    std::optional<QString> result;
    QList<int> best;
    // Stray files are listed too, but a name that does not parse is skipped. A missing directory
    // lists nothing and leaves the result empty.
    for (const QString &entry : listDirEntries(*home + QStringLiteral("/.nvm/versions/node"))) {
        const auto version = parseNodeVersion(entry.section(QLatin1Char('/'), -1));
        // The empty best counts as all zeros, so the first parsed version is accepted. Numbers are
        // compared, not text: v18.0.0 beats v9.11.2.
        if (!version || !isVersionNotOlder(*version, best))
            continue;
        best = *version;
        result = entry + QStringLiteral("/bin");
    }
    return result;
}

QStringList extraToolDirs(const std::optional<QString> &home)
{
    QStringList dirs{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")};
    if (home && !home->isEmpty()) {
        dirs.append(*home + QStringLiteral("/.local/bin"));
        if (const auto node = newestNvmNodeBin(home))
            dirs.append(*node);
    }
    return dirs;
}

std::optional<QString> resolveCommand(const QString &rawCommand, const PathTest &exists, const QStringList &extra,
                                      const QStringList &pathDirs)
{
    const QString command = rawCommand.trimmed();
    if (command.isEmpty())
        return std::nullopt;
    // A command with a slash is taken as a path and returned without calling exists.
    if (command.contains(QLatin1Char('/')))
        return command;
    QSet<QString> tried;
    // PATH comes first, so the user's own choice wins over the extra directories; tried keeps a
    // directory in both lists from being tested twice.
    for (const QStringList *dirs : {&pathDirs, &extra}) {
        for (const QString &dir : *dirs) {
            if (dir.isEmpty() || tried.contains(dir))
                continue;
            tried.insert(dir);
            const QString candidate = dir + QLatin1Char('/') + command;
            if (exists(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

QString composeChildPath(const std::optional<QString> &pathText, const QStringList &extra, const PathTest &isDirectory)
{
    QStringList parts = splitPathList(pathText);
    const QStringList given = parts;
    // Appended at the end to keep the given order in front: "/usr/bin" with an existing
    // "/opt/homebrew/bin" becomes "/usr/bin:/opt/homebrew/bin". This lets a script such as npx
    // find the node beside it.
    for (const QString &dir : extra)
        if (!dir.isEmpty() && !given.contains(dir) && !parts.contains(dir) && isDirectory(dir))
            parts.append(dir);
    return parts.join(QLatin1Char(':'));
}

namespace {

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

bool dirExists(const QString &path)
{
    return QFileInfo(path).isDir();
}

std::optional<QString> processEnv(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

} // namespace

bool isCommandAvailable(const QString &rawCommand)
{
    const QString command = rawCommand.trimmed();
    if (command.isEmpty())
        return false;
    // resolveCommand would return a path untested, so the file is checked here.
    if (command.contains(QLatin1Char('/')))
        return fileExists(command);
    return resolveCommand(command, fileExists, extraToolDirs(processEnv("HOME")), splitPathList(processEnv("PATH")))
        .has_value();
}

StdioLaunch resolveStdioLaunch(const QString &command, const std::optional<QHash<QString, QString>> &environment)
{
    std::optional<QString> pathText;
    // A PATH in the given environment replaces the process's PATH even when it is empty; HOME is
    // still read from the process.
    if (environment && environment->contains(QStringLiteral("PATH")))
        pathText = environment->value(QStringLiteral("PATH"));
    else
        pathText = processEnv("PATH");
    const QStringList extra = extraToolDirs(processEnv("HOME"));
    const auto executable = resolveCommand(command, fileExists, extra, splitPathList(pathText));
    if (!executable)
        throw McpCommandNotFound(command);
    StdioLaunch launch;
    launch.executable = *executable;
    // Holds the caller's entries plus PATH; other variables of this process are not copied in.
    launch.environment = environment.value_or(QHash<QString, QString>());
    launch.environment.insert(QStringLiteral("PATH"), composeChildPath(pathText, extra, dirExists));
    return launch;
}

QCoro::Task<McpCommandLookup> probeMcpCommand(QString command)
{
    // In test mode the answer does not depend on the tools installed on the machine.
    if (qEnvironmentVariable("CORVANA_TEST_MODE") == QStringLiteral("true"))
        co_return McpCommandLookup::unknown;
    const QString trimmed = command.trimmed();
    if (trimmed.isEmpty())
        co_return McpCommandLookup::unknown;
    // Nothing is awaited, so the file checks run in the calling thread.
    co_return isCommandAvailable(trimmed) ? McpCommandLookup::found : McpCommandLookup::notFound;
}

} // namespace corvana
