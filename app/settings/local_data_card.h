#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class TextButton;

enum class DiskEncryption { on, off, unknown };

// Sum of the regular files below `folder`, symbolic links never followed nor
// counted; 0 for a missing folder. Throws FileSystemError for a folder that
// cannot be listed.
[[nodiscard]] qint64 directorySize(const QString &folder);
// Deletes the Logger's files directly in `folder` last modified before `now`
// minus `days` calendar days; other files and subfolders are left alone. The
// bytes freed; throws FileSystemError on the first file that cannot be removed.
qint64 cleanOldLogs(const QString &folder, int days, const QDateTime &now = QDateTime::currentDateTime());

// "corvana_local" in the application data folder.
[[nodiscard]] QString localDataFolder();
// The folder the Logger writes (the one it will write before its sink starts).
[[nodiscard]] QString localLogsFolder();

// Runs a program to its end and answers its standard output; nullopt when it
// did not start or did not end cleanly. Called on a worker thread.
using CommandRunner = std::function<std::optional<QString>(const QString &program, const QStringList &arguments)>;
// Tests: an empty runner restores the real one.
void setCommandRunner(CommandRunner runner);
// dm-crypt below the folder's device: `lsblk -s -n -o TYPE <device>` lists
// the device and what it sits on; a "crypt" among them is on.
[[nodiscard]] DiskEncryption readDiskEncryption(const QString &folder);

struct LocalDataStats
{
    QString dataFolder;
    qint64 databaseBytes = 0;
    qint64 screenshotBytes = 0;
    qint64 attachmentBytes = 0;
    qint64 logBytes = 0;
    DiskEncryption encryption = DiskEncryption::unknown;
    // Set when measuring failed; the rest is then meaningless.
    std::optional<QString> error{};
};

// The blocking measurement; run it on a worker.
[[nodiscard]] LocalDataStats measureLocalData(const QString &dataFolder, const QString &logsFolder);

// The settings card "本地数据": where the data lives, its size by kind, the
// disk encryption and the clean-up of old logs. Folders are walked on a worker
// (tens of thousands of screenshots); results reach only a living card.
class LocalDataCard : public QWidget
{
    Q_OBJECT
public:
    enum class Status { loading, ready, error };

    explicit LocalDataCard(QWidget *parent = nullptr);

    QCoro::Task<> loadLocalDataStats();
    QCoro::Task<> cleanLogs();
    QCoro::Task<> reveal();

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] const LocalDataStats &stats() const { return m_stats; }
    [[nodiscard]] bool isCleaning() const { return m_cleaning; }

    // Tests: the data folder the card measures (empty restores the real one).
    static void setDataFolderForTests(QString dataFolder);

private:
    void rebuild();

    Status m_status = Status::loading;
    LocalDataStats m_stats;
    bool m_cleaning = false;
    quint64 m_statsGeneration = 0;
    QWidget *m_body = nullptr;
    TextButton *m_reveal = nullptr;
};

} // namespace corvana
