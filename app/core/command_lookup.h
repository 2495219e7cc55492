#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace corvana {

enum class McpCommandLookup { found, notFound, unknown };

// What a local tool server's child gets: the executable found and the
// environment to lay over this process's own (always holding "PATH").
struct StdioLaunch
{
    QString executable;
    QHash<QString, QString> environment;
};

// The user's text for a missing runtime ("未找到 npx（需要 Node.js）…").
[[nodiscard]] QString commandNotFoundMessage(const QString &command);

// A local server's command found in no folder searched.
class McpCommandNotFound : public std::runtime_error
{
public:
    explicit McpCommandNotFound(const QString &command);
    [[nodiscard]] const QString &command() const { return m_command; }
    [[nodiscard]] QString message() const { return commandNotFoundMessage(m_command); }

private:
    QString m_command;
};

// ":"-separated folders, empty parts dropped; none counts as empty.
[[nodiscard]] QStringList splitPathList(const std::optional<QString> &value);
// A program started outside a shell sees a short PATH: the folders package
// managers and the Node version manager install into.
[[nodiscard]] QStringList extraToolDirs(const std::optional<QString> &home);
[[nodiscard]] std::optional<QString> newestNvmNodeBin(const std::optional<QString> &home);
// "v20.11.1" → 20, 11, 1; a suffix ("-rc.1") or an empty part gives none.
[[nodiscard]] std::optional<QList<int>> parseNodeVersion(const QString &name);
// Missing positions count as 0; equal versions answer true, so a later entry wins.
[[nodiscard]] bool isVersionNotOlder(const QList<int> &a, const QList<int> &b);
// Not recursive, links followed; a missing folder gives an empty list.
[[nodiscard]] QStringList listDirEntries(const QString &path);

using PathTest = std::function<bool(const QString &path)>;
// A command with "/" is taken as it is; a bare name is tried in the PATH
// folders, then the extra ones, each folder once.
[[nodiscard]] std::optional<QString> resolveCommand(const QString &command, const PathTest &exists,
                                                    const QStringList &extra, const QStringList &pathDirs);
// The PATH entries, then each extra folder that exists and is not among them.
[[nodiscard]] QString composeChildPath(const std::optional<QString> &pathText, const QStringList &extra,
                                       const PathTest &isDirectory);

// Existence only: the execute bit is not tested. Never fails.
[[nodiscard]] bool isCommandAvailable(const QString &command);
// The search uses the given environment's PATH when it has one (else this
// process's), the extra folders always this process's HOME. Throws McpCommandNotFound.
[[nodiscard]] StdioLaunch resolveStdioLaunch(const QString &command,
                                             const std::optional<QHash<QString, QString>> &environment);

// unknown under the test runner (CORVANA_TEST_MODE=true) and for a blank command.
QCoro::Task<McpCommandLookup> probeMcpCommand(QString command);

} // namespace corvana
