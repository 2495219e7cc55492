#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class QTemporaryDir;

namespace corvana {

// An expected refusal of a backup or a restore; the message is shown as it is.
class BackupError : public std::runtime_error
{
public:
    explicit BackupError(const QString &message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The key derivation of the backup file: PBKDF2-HMAC-SHA-256, one 32-byte block.
class YieldingPbkdf2
{
public:
    static constexpr quint32 defaultIterations = 150000;
    static constexpr int bits = 256;
    // The pauses keep a shared thread responsive; the derivation runs on a
    // worker here, where they would only cost time (the key is the same).
    static constexpr int yieldEvery = 2000;
    static constexpr int yieldPauseMs = 1;

    explicit YieldingPbkdf2(quint32 iterations = defaultIterations) : m_iterations(iterations) {}
    [[nodiscard]] quint32 iterations() const { return m_iterations; }
    [[nodiscard]] QByteArray deriveKey(const QByteArray &password, const QByteArray &salt) const;

private:
    quint32 m_iterations;
};

// A 0700 folder "corvana_backup_work-…" beside the data folder (same file
// system, never the shared temp folder: it holds every record in clear),
// removed with everything in it when the last holder lets go.
class BackupWorkFolder
{
public:
    // The folder name's fixed start; the rest is random.
    static inline const QString namePrefix = QStringLiteral("corvana_backup_work-");

    // Throws std::runtime_error when the folder cannot be made.
    explicit BackupWorkFolder(const QString &dataFolder);
    ~BackupWorkFolder();
    BackupWorkFolder(const BackupWorkFolder &) = delete;
    BackupWorkFolder &operator=(const BackupWorkFolder &) = delete;

    [[nodiscard]] QString path() const;
    [[nodiscard]] QString filePath(const QString &name) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// One file to restore: its segments below the data folder and where its bytes
// sit in the deciphered archive.
struct BackupEntry
{
    QStringList segments;
    qint64 archiveIndex = -1;
    qint64 size = 0;
};

// A checked backup: the deciphered archive in its work folder and the files
// in archive order. The work folder goes away with the last copy.
struct PreparedRestore
{
    std::shared_ptr<BackupWorkFolder> workFolder;
    QString archivePath;
    QList<BackupEntry> entries;

    // An entry below "screenshots" (top level or in a space folder), not its "thumbs".
    [[nodiscard]] bool hasScreenshots() const;
};

// A file below a "screenshots" folder of the data folder or of a space folder,
// not below its "thumbs": a screenshot original (segments below the data folder).
[[nodiscard]] bool isScreenshotOriginalPath(const QStringList &segments);

// Enciphers the finished payload archive into `outputFile` (replaced
// atomically: a failure leaves an earlier file there as it was); the bytes written.
qint64 writeBackupFile(const QString &payloadFile, const QString &outputFile, const QString &password,
                       quint32 iterations = YieldingPbkdf2::defaultIterations);
// Checks the container and deciphers it into `plainFile` (made 0600, removed
// again on any failure); nothing of it may be used before this returns.
void readBackupFile(const QString &backupFile, const QString &password, const QString &plainFile);
// Reads, deciphers and checks a backup into a new work folder beside `dataFolder`.
[[nodiscard]] PreparedRestore prepareRestore(const QString &backupFile, const QString &password,
                                             const QString &dataFolder);
// The segments below the data folder of an archive entry name, or none.
[[nodiscard]] std::optional<QStringList> parseEntryPath(const QString &name);

} // namespace corvana
