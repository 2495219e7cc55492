#include "app/core/private_files.h"

#include "app/core/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace corvana {

bool ensurePrivateFolder(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    // mkpath accepts a link to a folder and a folder someone else made first.
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        Logger::warning(QStringLiteral("私有目录不可用（链接或他人所有）: ") + path, QStringLiteral("PrivateFiles"));
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        Logger::warning(QStringLiteral("无法收紧文件权限: ") + path, QStringLiteral("PrivateFiles"));
        return false;
    }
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

std::unique_ptr<QFile> createPrivateNamedFile(const QString &stem, const QString &suffix, QString *error)
{
    const QString folder = privateTempFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法创建私有临时目录");
        return nullptr;
    }
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // A planted file or link under the next names only costs a few steps.
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
        const QString path = folder + QLatin1Char('/') + stem + QString::number(stamp) + suffix;
        auto file = std::make_unique<QFile>(path);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileMode))
            return file;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            if (error)
                *error = file->errorString();
            return nullptr;
        }
    }
    if (error)
        *error = QStringLiteral("文件名已被占用");
    return nullptr;
}

bool replaceFromPrivateTemp(const QString &temporary, const QString &target, QString *error)
{
    QFile source(temporary);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace corvana
