/*
 * Carries user data from older locations into the app data folder in two one-time moves, which log
 * a failed step instead of throwing. Folders are copied to a sibling staging folder, checked
 * against the source and then renamed, so a half-finished copy does not appear under the final
 * name. Marker files record a finished move and are written after its copying steps; without one,
 * the next run tries again. The sandbox move fills the Documents folder that the data home move
 * reads, so running it first lets one start do both.
 */
#include "app/core/data_folder_moves.h"

#include "app/core/logger.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvana {

namespace {

const QString kSandboxTag = QStringLiteral("SandboxMigration");
const QString kDataHomeTag = QStringLiteral("AppDataHome");
// Shared by stagedCopy, moveIntoPlace and the leftover check in runDataHomeMove; all three must
// build the same name, or an interrupted move goes unnoticed.
const QString kStagingSuffix = QStringLiteral(".migrating");

bool isTestMode()
{
    // Being set is enough, whatever the value: "false" or an empty value also counts as test mode.
    return qEnvironmentVariableIsSet("CORVANA_TEST_MODE");
}

bool exists(const QString &path)
{
    // A dangling link counts as present: nothing may be written over it.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A missing path matches neither branch and counts as removed.
void removeTree(const QString &path)
{
    const QFileInfo info(path);
    // The link test comes first because isDir() follows links: for a link to a folder, the link
    // itself goes and the folder it points to stays.
    if (info.isSymLink() || info.isFile()) {
        if (!QFile::remove(path))
            throw FileSystemError(QStringLiteral("删除失败: ") + path);
        return;
    }
    if (info.isDir() && !QDir(path).removeRecursively())
        throw FileSystemError(QStringLiteral("删除失败: ") + path);
}

void touchMarker(const QString &path)
{
    // The marker's folder may not exist yet, and opening a file does not create its parents.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileSystemError(QStringLiteral("无法创建目录: ") + QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("无法写入标记文件: ") + path);
}

void renamePath(const QString &from, const QString &to)
{
    if (!QDir().rename(from, to))
        throw FileSystemError(QStringLiteral("重命名失败: ") + from + QStringLiteral(" → ") + to);
}

// Hidden and system entries count, so a folder holding just a dot file such as the data home
// marker is not empty.
bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Links are neither listed nor followed: a link out of the folder must not pull
// foreign data into the copy.
QDir::Filters walkFilters(QDir::Filters kinds)
{
    return kinds | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks;
}

} // namespace

// toStdString() encodes as UTF-8, which message() and the log calls decode again; another encoding
// would garble the Chinese texts.
FileSystemError::FileSystemError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

DataFolderPaths DataFolderPaths::forCurrentUser()
{
    DataFolderPaths paths;
    // An unset HOME gives an empty string, which runSandboxMigration tests for.
    paths.home = qEnvironmentVariable("HOME");
    paths.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt builds this path from the application's names, so they must be set before this call.
    paths.appSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return paths;
}

QString DataFolderPaths::sandboxContainer() const
{
    return home + QStringLiteral("/Library/Containers/com.corvana.app/Data");
}

QString DataFolderPaths::sandboxMarker() const
{
    return appSupport + QStringLiteral("/.sandbox_migration_done");
}

QString DataFolderPaths::oldDataFolder() const
{
    return documents + QStringLiteral("/corvana_local");
}

QString DataFolderPaths::dataFolder() const
{
    return appSupport + QStringLiteral("/corvana_local");
}

// The marker lies inside the folder it vouches for, so it disappears when that folder is renamed
// away or deleted.
QString DataFolderPaths::dataHomeMarker() const
{
    return dataFolder() + QStringLiteral("/.app_support_home_done");
}

QHash<QString, qint64> fileSizeMap(const QString &folder)
{
    QHash<QString, qint64> sizes;
    const QDir root(folder);
    if (!root.exists())
        return sizes;
    QDirIterator it(folder, walkFilters(QDir::Files), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Keys are relative to the folder, so the maps of two different roots can be compared
        // directly. Empty folders leave no trace here.
        sizes.insert(root.relativeFilePath(info.filePath()), info.size());
    }
    return sizes;
}

void verifiedCopy(const QString &source, const QString &target)
{
    // Copying into an existing folder would mix two sets of files and make the size comparison
    // below meaningless.
    if (exists(target))
        throw FileSystemError(QStringLiteral("复制目标已存在: ") + target);
    if (!QDir().mkpath(target))
        throw FileSystemError(QStringLiteral("无法创建目录: ") + target);
    const QDir sourceRoot(source);
    const QDir targetRoot(target);
    // Folders are walked as well as files so that empty ones are recreated too.
    QDirIterator it(source, walkFilters(QDir::Files | QDir::Dirs), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = sourceRoot.relativeFilePath(info.filePath());
        const QString destination = targetRoot.filePath(relative);
        if (info.isDir()) {
            if (!QDir().mkpath(destination))
                throw FileSystemError(QStringLiteral("无法创建目录: ") + destination);
        } else if (info.isFile()) {
            QDir().mkpath(QFileInfo(destination).absolutePath());
            if (!QFile::copy(info.filePath(), destination))
                throw FileSystemError(QStringLiteral("复制文件失败: ") + info.filePath());
        }
    }
    // The source is listed again after the copy, so a file added or resized meanwhile makes the
    // check fail. Lengths are compared here, not bytes.
    const auto sourceSizes = fileSizeMap(source);
    const auto targetSizes = fileSizeMap(target);
    // With equal counts, finding each source entry in the copy proves that the copy holds nothing
    // extra.
    bool same = sourceSizes.size() == targetSizes.size();
    for (auto entry = sourceSizes.cbegin(); same && entry != sourceSizes.cend(); ++entry) {
        const auto found = targetSizes.constFind(entry.key());
        same = found != targetSizes.cend() && found.value() == entry.value();
    }
    if (!same)
        throw FileSystemError(QStringLiteral("复制结果与源目录不一致，副本不完整"));
}

void stagedCopy(const QString &source, const QString &target)
{
    if (exists(target))
        throw FileSystemError(QStringLiteral("复制目标已存在: ") + target);
    // For a target "x/corvana_local" this is "x/corvana_local.migrating". Being in the same
    // folder, it can take its final name by a plain rename.
    const QString staging = target + kStagingSuffix;
    // Left by an interrupted run; verifiedCopy refuses a target that exists.
    if (exists(staging))
        removeTree(staging);
    verifiedCopy(source, staging);
    renamePath(staging, target);
}

void copyIfMissing(const QString &source, const QString &target)
{
    if (!exists(source))
        return;
    // Any existing target wins, even an empty folder. This also lets a retry pass over the steps
    // an earlier run completed.
    if (exists(target)) {
        Logger::debug(QStringLiteral("目标已存在，跳过: ") + target, kSandboxTag);
        return;
    }
    stagedCopy(source, target);
    Logger::info(QStringLiteral("已迁移: ") + source + QStringLiteral(" → ") + target, kSandboxTag);
}

// Reads as many bytes as `b` has, so a longer `a` with the same beginning also passes;
// sameContents has compared the lengths before calling.
bool sameFileBytes(const QString &a, const QString &b)
{
    QFile fileB(b);
    QFile fileA(a);
    const qint64 lengthB = QFileInfo(b).size();
    if (lengthB == 0)
        return true;
    if (!fileB.open(QIODevice::ReadOnly) || !fileA.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 65'536;
    qint64 done = 0;
    while (done < lengthB) {
        // For 100,000 bytes the reads are 65,536 and then 34,464. An empty read before the end
        // means an error or a shrunken file and counts as different.
        const QByteArray fromB = fileB.read(std::min(chunk, lengthB - done));
        if (fromB.isEmpty())
            return false;
        const QByteArray fromA = fileA.read(fromB.size());
        if (fromA.size() != fromB.size() || fromA != fromB)
            return false;
        done += fromB.size();
    }
    return true;
}

// One-sided: the source may hold more files than the target, and an empty target passes. Lengths
// are compared first, so differing sizes are found without opening a file.
bool sameContents(const QString &source, const QString &target)
{
    const auto targetSizes = fileSizeMap(target);
    const auto sourceSizes = fileSizeMap(source);
    for (auto entry = targetSizes.cbegin(); entry != targetSizes.cend(); ++entry) {
        const auto found = sourceSizes.constFind(entry.key());
        if (found == sourceSizes.cend() || found.value() != entry.value())
            return false;
        if (!sameFileBytes(QDir(source).filePath(entry.key()), QDir(target).filePath(entry.key())))
            return false;
    }
    return true;
}

// Takes the target before the source, the reverse of the copy functions above. The existing target
// stays untouched until the new copy is complete and checked.
void moveIntoPlace(bool setAside, const QString &target, const QString &source)
{
    const QString staging = target + kStagingSuffix;
    if (exists(staging))
        removeTree(staging);
    verifiedCopy(source, staging);

    QString superseded;
    if (exists(target)) {
        // The time in milliseconds keeps this name apart from folders set aside by earlier runs.
        superseded = target + QStringLiteral(".superseded-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        renamePath(target, superseded);
    }
    if (!QDir().rename(staging, target)) {
        const QString first = QStringLiteral("重命名失败: ") + staging + QStringLiteral(" → ") + target;
        // Puts the previous folder back so the app still finds its data. If that fails too, the
        // error names all three places where data now lies.
        if (!superseded.isEmpty() && exists(superseded)) {
            if (!QDir().rename(superseded, target)) {
                const QString second = QStringLiteral("重命名失败: ") + superseded + QStringLiteral(" → ") + target;
                throw FileSystemError(QStringLiteral("迁移落位失败且原目录未能放回（原数据在 ") + superseded
                                      + QStringLiteral("，完整副本在 ") + staging + QStringLiteral("，旧数据在 ")
                                      + source + QStringLiteral("）：") + first + QStringLiteral(" / ") + second);
            }
        }
        throw FileSystemError(first);
    }
    if (!superseded.isEmpty()) {
        // With setAside the previous content may exist nowhere else, so it is kept; otherwise
        // sameContents found its files in the source, or it was missing or empty.
        if (setAside)
            Logger::warning(QStringLiteral("目标原有数据已保留在 ") + superseded, kDataHomeTag);
        else
            removeTree(superseded);
    }
}

// Swallows the failure because the data is already in its new place; the marker branch of
// runDataHomeMove tries the deletion again.
void removeOldDataFolder(const QString &folder)
{
    try {
        removeTree(folder);
        Logger::info(QStringLiteral("旧目录已清理: ") + folder, kDataHomeTag);
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("旧目录删除失败（下次启动重试）: ") + QString::fromUtf8(e.what()), kDataHomeTag);
    }
}

void runSandboxMigration(const DataFolderPaths &paths)
{
    // With an empty home the container path would start at the file system root.
    if (isTestMode() || paths.home.isEmpty())
        return;
    const QString container = paths.sandboxContainer();
    if (!QFileInfo(container).isDir()) {
        // Only installations of the sandboxed build ever had one.
        Logger::info(QStringLiteral("未发现沙盒容器数据，跳过迁移: ") + container, kSandboxTag);
        return;
    }
    if (exists(paths.sandboxMarker()))
        return;
    try {
        Logger::info(QStringLiteral("检测到沙盒容器数据，开始迁移到标准路径…"), kSandboxTag);
        copyIfMissing(container + QStringLiteral("/Documents/corvana_local"), paths.oldDataFolder());
        // Must come before the logs: copying those creates the app data folder, and copyIfMissing
        // would then skip this step.
        copyIfMissing(container + QStringLiteral("/Library/Application Support/com.corvana.app"), paths.appSupport);
        copyIfMissing(container + QStringLiteral("/Library/Logs/corvana"), paths.appSupport + QStringLiteral("/logs"));
        const QString oldPlist = container + QStringLiteral("/Library/Preferences/com.corvana.app.plist");
        const QString plist = paths.home + QStringLiteral("/Library/Preferences/com.corvana.app.plist");
        if (QFileInfo(oldPlist).isFile() && !exists(plist)) {
            // QFile::copy neither creates the parent folder nor overwrites an existing file.
            QDir().mkpath(QFileInfo(plist).absolutePath());
            if (!QFile::copy(oldPlist, plist))
                throw FileSystemError(QStringLiteral("复制文件失败: ") + oldPlist);
        }
        // Reached when no step threw. It also creates the app data folder if need be, so writing
        // it earlier would block that folder's copy.
        touchMarker(paths.sandboxMarker());
        Logger::info(QStringLiteral("沙盒容器迁移完成"), kSandboxTag);
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("沙盒容器迁移失败（不阻断启动）: ") + QString::fromUtf8(e.what()), kSandboxTag);
    }
}

void runDataHomeMove(const DataFolderPaths &paths)
{
    if (isTestMode())
        return;
    const QString dataFolder = paths.dataFolder();
    const QString oldFolder = paths.oldDataFolder();
    try {
        // With the marker present the copy is complete, so an old folder still here is one whose
        // deletion failed.
        if (exists(paths.dataHomeMarker())) {
            if (exists(oldFolder))
                removeOldDataFolder(oldFolder);
            return;
        }
        if (!exists(oldFolder))
            return;
        Logger::info(QStringLiteral("检测到 Documents 本地数据，迁移到 Application Support…"), kDataHomeTag);
        bool setAside = false;
        if (exists(dataFolder) && !isEmptyFolder(dataFolder)) {
            // Leftover staging means an earlier move stopped before its last rename. What the
            // target holds now may be newer data, so it is set aside rather than compared.
            if (exists(dataFolder + kStagingSuffix)) {
                setAside = true;
            } else if (!sameContents(oldFolder, dataFolder)) {
                Logger::error(QStringLiteral("目标目录已有一份与旧目录不同的数据，为避免丢失两边都保持原样：应用继续使用 ")
                                  + dataFolder + QStringLiteral("，旧数据仍在 ") + oldFolder + QStringLiteral("（未迁移）"),
                              kDataHomeTag);
                return;
            }
        }
        moveIntoPlace(setAside, dataFolder, oldFolder);
        // Written before the deletion: if the deletion is cut short, the next run finishes it
        // instead of comparing a half-deleted folder with the new one.
        touchMarker(paths.dataHomeMarker());
        removeOldDataFolder(oldFolder);
        Logger::info(QStringLiteral("本地数据迁移完成: ") + dataFolder, kDataHomeTag);
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("本地数据目录迁移未完成（不阻断启动，下次启动重试；旧数据仍在原处）：")
                          + QString::fromUtf8(e.what()),
                      kDataHomeTag, QString::fromUtf8(e.what()));
    }
}

} // namespace corvana
