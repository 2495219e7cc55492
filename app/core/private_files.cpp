#include "app/core/private_files.h"

#include "app/core/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace corvana {

bool ensurePrivateFolder(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    restrictToOwner(path);
    return true;
}

void restrictToOwner(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink())
        return;
    const auto wanted = info.isDir() ? kPrivateFolderMode : kPrivateFileMode;
    // QFile reports the owner bits also as the user bits; compare what the others get.
    constexpr auto open = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!(info.permissions() & open))
        return;
    if (!QFile::setPermissions(path, wanted))
        Logger::warning(QStringLiteral("无法收紧文件权限: ") + path, QStringLiteral("PrivateFiles"));
}

bool savePrivateFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // QSaveFile makes a new file with the umask's mode, or copies the mode of the
    // one it replaces: narrowed while the file is still empty.
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(kPrivateFileMode)
        && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return written;
}

void restrictPrivateLocations()
{
    // The files are tightened by their owners when they open them (preferences,
    // database, logs); a closed folder already keeps the rest from other users.
    restrictToOwner(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    restrictToOwner(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    restrictToOwner(Logger::defaultLogDirectory());
}

QString privateTempFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ensurePrivateFolder(runtime + QStringLiteral("/corvana")))
        return runtime + QStringLiteral("/corvana");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty() && ensurePrivateFolder(cache + QStringLiteral("/tmp")))
        return cache + QStringLiteral("/tmp");
    return {};
}

QString createPrivateTempFile(const QString &suffix)
{
    const QString folder = privateTempFolder();
    if (folder.isEmpty())
        return {};
    // NewOnly: a name someone else made first is never reused, so it cannot be a planted link.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileMode))
            return path;
    }
    return {};
}

} // namespace corvana
