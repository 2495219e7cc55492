#include "app/core/private_files.h"

#include "app/core/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

void restrictPrivateLocations()
{
    // The files are tightened by their owners when they open them (preferences,
    // database, logs); a closed folder already keeps the rest from other users.
    restrictToOwner(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    restrictToOwner(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    restrictToOwner(Logger::defaultLogDirectory());
}

} // namespace corvana
