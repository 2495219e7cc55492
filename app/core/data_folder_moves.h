#pragma once

#include <QHash>
#include <QString>

#include <stdexcept>

namespace corvana {

// A failed copy or move step; the text is the user-visible reason in the log.
class FileSystemError : public std::runtime_error
{
public:
    explicit FileSystemError(const QString &message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The folders the two one-time moves work on; tests point them at temp dirs.
struct DataFolderPaths
{
    QString home;
    QString documents;
    QString appSupport;

    // HOME, the Documents folder and the app data folder of the running user.
    [[nodiscard]] static DataFolderPaths forCurrentUser();

    [[nodiscard]] QString sandboxContainer() const;
    [[nodiscard]] QString sandboxMarker() const;
    [[nodiscard]] QString oldDataFolder() const;
    [[nodiscard]] QString dataFolder() const;
    [[nodiscard]] QString dataHomeMarker() const;
};

// One-time copy out of an earlier sandboxed installation. Never throws; a
// failure leaves no marker, so the next start tries again.
void runSandboxMigration(const DataFolderPaths &paths);
// Moves "corvana_local" from Documents into the app data folder. Never throws;
// when in doubt both copies stay and the next start tries again.
void runDataHomeMove(const DataFolderPaths &paths);

// The steps; each throws FileSystemError.
void copyIfMissing(const QString &source, const QString &target);
void stagedCopy(const QString &source, const QString &target);
void verifiedCopy(const QString &source, const QString &target);
// Relative path of every plain file below `folder` → its length; links not followed.
[[nodiscard]] QHash<QString, qint64> fileSizeMap(const QString &folder);
// Every file of `target` has the same bytes at the same place in `source`.
[[nodiscard]] bool sameContents(const QString &source, const QString &target);
[[nodiscard]] bool sameFileBytes(const QString &a, const QString &b);
void moveIntoPlace(bool setAside, const QString &target, const QString &source);
void removeOldDataFolder(const QString &folder);

} // namespace corvana
