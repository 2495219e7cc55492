/*
 * Measures the app's local data, finds out whether its disk is encrypted, and shows both on a
 * settings card that can also clear old logs. Measuring and deleting run on worker threads through
 * plain functions that know nothing of the card; their failures come back as values. The
 * coroutines resume on the card, check that it still exists, update its state and call rebuild(),
 * which draws the whole body from that state. A generation counter decides which of several
 * overlapping measurements may be shown.
 */
#include "app/settings/local_data_card.h"

#include "app/core/byte_size_text.h"
#include "app/core/data_folder_moves.h"
#include "app/core/logger.h"
#include "app/ui_kit/file_reveal.h"
#include "app/settings/settings_widgets.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("LocalData");

CommandRunner &commandRunner()
{
    static CommandRunner runner;
    return runner;
}

// Yields the program's output, or nullopt when it does not start within 3 seconds, does not finish
// within 5, crashes or exits with a non-zero code. An installed runner replaces all of this. It
// blocks, so it belongs on a worker thread.
std::optional<QString> runCommand(const QString &program, const QStringList &arguments)
{
    if (commandRunner())
        return commandRunner()(program, arguments);
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(3000) || !process.waitForFinished(5000))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString &testDataFolder()
{
    static QString folder;
    return folder;
}

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

qint64 directorySize(const QString &folder)
{
    // A missing folder counts as 0, since a space need not have screenshots or attachments. A
    // folder that exists but cannot be read throws, so that a total which is too small is not
    // passed off as the real one.
    const QFileInfo root(folder);
    if (!root.exists())
        return 0;
    if (!root.isReadable())
        throw FileSystemError(QStringLiteral("无法读取目录: ") + folder);
    qint64 total = 0;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link is neither counted nor followed: a loop would never end.
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            total += directorySize(entry.absoluteFilePath());
        else if (entry.isFile())
            total += entry.size();
    }
    return total;
}

qint64 cleanOldLogs(const QString &folder, int days, const QDateTime &now)
{
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    // With now at 10 March 12:00 and 7 days, the cut-off is 3 March 12:00. A file changed at
    // exactly that moment is kept, as the test below is >=.
    const QDateTime cutOff = now.addDays(-days);
    qint64 freed = 0;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // Only regular files directly in the folder whose names the logger recognises are
        // candidates, so other files there survive.
        if (entry.isSymLink() || !entry.isFile() || !Logger::isLogFileName(entry.fileName())
            || entry.lastModified() >= cutOff)
            continue;
        const qint64 size = entry.size();
        // The first failure ends the run: files deleted before it stay deleted, but their sizes
        // are not reported.
        if (!QFile::remove(entry.absoluteFilePath()))
            throw FileSystemError(QStringLiteral("无法删除日志: ") + entry.fileName());
        freed += size;
    }
    return freed;
}

QString localDataFolder()
{
    // The override wins whenever it is not empty; setting it to an empty string brings back the
    // app data location.
    return testDataFolder().isEmpty() ? appDataFolder() + QStringLiteral("/corvana_local") : testDataFolder();
}

QString localLogsFolder()
{
    // The directory the logger writes to comes first, so measuring and cleaning work on the logs
    // in use; the default serves when the logger reports none.
    const QString writing = Logger::logDirectory();
    return writing.isEmpty() ? Logger::defaultLogDirectory() : writing;
}

void setCommandRunner(CommandRunner runner)
{
    commandRunner() = std::move(runner);
}

DiskEncryption readDiskEncryption(const QString &folder)
{
    // A folder not made yet sits on the device of its nearest existing parent.
    QString probe = folder;
    // Climbs one level at a time: for "/a/b/c" with only "/a" present it stops at "/a". A path
    // that is its own parent ends the climb with an empty probe, which becomes the root below.
    while (!probe.isEmpty() && !QFileInfo::exists(probe))
        probe = QFileInfo(probe).absolutePath() == probe ? QString() : QFileInfo(probe).absolutePath();
    const QStorageInfo storage(probe.isEmpty() ? QDir::rootPath() : probe);
    const QString device = QString::fromLocal8Bit(storage.device());
    if (!storage.isValid() || device.isEmpty())
        return DiskEncryption::unknown;
    // With -s, lsblk lists the device followed by the ones it rests on, and -n leaves out the
    // heading. An encrypted volume might give "lvm", "crypt", "part", "disk"; a single "crypt"
    // line is enough for on.
    const auto output = runCommand(QStringLiteral("lsblk"),
                                   {QStringLiteral("-s"), QStringLiteral("-n"), QStringLiteral("-o"),
                                    QStringLiteral("TYPE"), device});
    // No answer gives unknown and not off, because off makes the card show a warning.
    if (!output || output->trimmed().isEmpty())
        return DiskEncryption::unknown;
    const QStringList types = output->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &type : types)
        if (type.trimmed() == QStringLiteral("crypt"))
            return DiskEncryption::on;
    return DiskEncryption::off;
}

// Runs on a worker thread, so it takes the folders as arguments and touches no widget. An
// exception from any step is turned into stats.error, and the caller then ignores the other
// figures.
LocalDataStats measureLocalData(const QString &dataFolder, const QString &logsFolder)
{
    LocalDataStats stats;
    try {
        stats.dataFolder = dataFolder;
        const qint64 total = directorySize(dataFolder);
        // Each space keeps its screenshots and attachments beside its database;
        // older builds kept one shared folder of each.
        const QString screenshots = QStringLiteral("screenshots");
        const QString attachments = QStringLiteral("followup_attachments");
        stats.screenshotBytes = directorySize(dataFolder + u'/' + screenshots);
        stats.attachmentBytes = directorySize(dataFolder + u'/' + attachments);
        const QStringList spaces = QDir(dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QString &space : spaces) {
            stats.screenshotBytes += directorySize(dataFolder + u'/' + space + u'/' + screenshots);
            stats.attachmentBytes += directorySize(dataFolder + u'/' + space + u'/' + attachments);
        }
        // The database figure is whatever remains: 100 bytes in total with 30 of screenshots and
        // 20 of attachments leaves 50. The total is taken first, so files added during the walk
        // could push the difference below zero; hence the clamp.
        stats.databaseBytes = std::max<qint64>(0, total - stats.screenshotBytes - stats.attachmentBytes);
        stats.logBytes = directorySize(logsFolder);
        stats.encryption = readDiskEncryption(dataFolder);
    } catch (const std::exception &error) {
        stats.error = QString::fromUtf8(error.what());
    }
    return stats;
}

void LocalDataCard::setDataFolderForTests(QString dataFolder)
{
    testDataFolder() = std::move(dataFolder);
}

LocalDataCard::LocalDataCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("localDataCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer<LocalDataCard> self(this);
    m_reveal = new TextButton(QStringLiteral("在文件管理器中显示"), [self] {
        if (self) {
            auto revealing = self->reveal();
            Q_UNUSED(revealing)
        }
    });
    m_reveal->setLabelSize(12);
    m_reveal->setObjectName(QStringLiteral("localDataReveal"));
    column->addWidget(new CardHeader(Glyph::inventory, QStringLiteral("本地数据"), {m_reveal}, this));
    auto *note = new StyledLabel(
        QStringLiteral("你的客户数据存储在本机（本地优先），不上传云端（启用同步/AI 等云功能时除外）。"
                       "建议定期通过各板块的导出功能备份重要数据。"),
        [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    note->setWordWrap(true);
    column->addWidget(note);
    m_body = new QWidget(this);
    // The layout installs itself on m_body. rebuild() relies on it being there and on its being a
    // QVBoxLayout, which it casts to.
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body);
    // Needs both m_reveal and m_body, so it comes after they are created. The first measurement is
    // started afterwards and redraws the body when it is done.
    rebuild();
    auto loading = loadLocalDataStats();
    Q_UNUSED(loading)
}

QCoro::Task<> LocalDataCard::loadLocalDataStats()
{
    QPointer<LocalDataCard> self(this);
    const QString data = localDataFolder();
    const QString logs = localLogsFolder();
    // A measurement overtaken by a newer one (after a clean-up) is dropped.
    const quint64 generation = ++m_statsGeneration;
    // The paths are captured by value, so the worker does not depend on the card, which may be
    // gone before it finishes.
    auto future = QtConcurrent::run([data, logs] { return measureLocalData(data, logs); });
    const LocalDataStats stats = co_await future;
    // The self test must come first, because reading m_statsGeneration needs a living card. If run
    // 1 ends after run 2 has started, its 1 no longer matches 2 and its result is dropped.
    if (!self || generation != m_statsGeneration)
        co_return;
    if (stats.error) {
        Logger::error(QStringLiteral("本地数据统计失败: ") + *stats.error, kTag);
        // m_stats keeps its previous figures here; rebuild() does not show them in this state.
        m_status = Status::error;
    } else {
        m_stats = stats;
        m_status = Status::ready;
    }
    rebuild();
}

QCoro::Task<> LocalDataCard::cleanLogs()
{
    // Stops a second run while one is active. The flag stays up through the new measurement as
    // well, so the button remains disabled until the new sizes are in.
    if (m_cleaning)
        co_return;
    QPointer<LocalDataCard> self(this);
    m_cleaning = true;
    rebuild();
    const QString logs = localLogsFolder();
    auto future = QtConcurrent::run([logs]() -> std::pair<qint64, std::optional<QString>> {
        try {
            // The 7 is repeated in the success toast and in the button label, so all three have to
            // change together.
            return {cleanOldLogs(logs, 7), std::nullopt};
        } catch (const std::exception &error) {
            // The error travels as text in the pair, with 0 as the freed size, so the awaiting
            // side needs no try block.
            return {0, QString::fromUtf8(error.what())};
        }
    });
    const auto [freed, error] = co_await future;
    if (!self)
        co_return;
    if (error) {
        Logger::error(QStringLiteral("日志清理失败: ") + *error, kTag);
        showErrorToast(this, QStringLiteral("清理失败，请重试"), {{}, QStringLiteral("日志清理")});
    } else {
        showSuccessToast(this,
                         QStringLiteral("已清理 ") + byteSizeText(freed) + QStringLiteral("（保留最近 7 天）"),
                         {QStringLiteral("日志清理")});
        auto reloading = loadLocalDataStats();
        co_await reloading;
        // The card may also have been destroyed during the second wait, so it is tested again
        // before the flag is touched.
        if (!self)
            co_return;
    }
    m_cleaning = false;
    rebuild();
}

QCoro::Task<> LocalDataCard::reveal()
{
    const QString folder = m_stats.dataFolder;
    // The folder is known only once a measurement has succeeded; until then there is nothing to
    // open.
    if (folder.isEmpty())
        co_return;
    QPointer<LocalDataCard> self(this);
    std::optional<QString> error;
    // Creates the folder if needed, since it may not exist before the first data is written. An
    // existing folder counts as success.
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("无法创建目录: ") + folder;
    } else {
        auto revealing = revealInFileManager(folder);
        error = co_await revealing;
    }
    if (!error)
        co_return;
    Logger::error(QStringLiteral("文件管理器定位失败: ") + *error, kTag);
    // Only the toast needs the card; the error is logged even if the card has gone.
    if (self)
        showErrorToast(self, QStringLiteral("打开位置失败"), {{}, QStringLiteral("本地数据")});
}

// Redraws the body from m_status, m_stats and m_cleaning, so callers set those first and then call
// this. Loading and error each show a single widget and return; the rows below are for the ready
// state only.
void LocalDataCard::rebuild()
{
    clearLayout(m_body->layout());
    m_reveal->setVisible(m_status == Status::ready);
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    QPointer<LocalDataCard> self(this);
    if (m_status == Status::loading) {
        column->addWidget(new BusyRing(18), 0, Qt::AlignLeft);
        return;
    }
    if (m_status == Status::error) {
        column->addWidget(new ErrorState(QStringLiteral("无法统计本地数据，请重试"), {}, [self] {
            if (self) {
                auto loading = self->loadLocalDataStats();
                Q_UNUSED(loading)
            }
        }));
        return;
    }
    column->addWidget(new InfoRow(Glyph::inventory, QStringLiteral("数据库（客户 · 跟进 · 待确认）"),
                                  byteSizeText(m_stats.databaseBytes)));
    column->addWidget(new InfoRow(Glyph::brokenImage, QStringLiteral("截图原件"),
                                  byteSizeText(m_stats.screenshotBytes)));
    if (m_stats.attachmentBytes > 0)
        column->addWidget(new InfoRow(Glyph::inbox, QStringLiteral("跟进附件"),
                                      byteSizeText(m_stats.attachmentBytes)));
    auto *logRow = new InfoRow(Glyph::timeline, QStringLiteral("运行日志"), byteSizeText(m_stats.logBytes));
    logRow->setObjectName(QStringLiteral("localDataLogRow"));
    // The button appears for any log size above zero, even if no file is old enough; cleaning then
    // reports 0 bytes freed.
    if (m_stats.logBytes > 0) {
        auto *clean = new TextButton(m_cleaning ? QStringLiteral("清理中…") : QStringLiteral("清理 7 天前日志"), [self] {
            if (self) {
                auto cleaning = self->cleanLogs();
                Q_UNUSED(cleaning)
            }
        });
        clean->setObjectName(QStringLiteral("localDataClean"));
        clean->setLabelSize(12);
        clean->setEnabled(!m_cleaning);
        logRow->addTrailing(clean);
    }
    column->addWidget(logRow);
    column->addSpacing(6);
    switch (m_stats.encryption) {
    case DiskEncryption::on:
        column->addWidget(new NoteLine(Glyph::checkCircle, QStringLiteral("磁盘加密（LUKS）已开启"), false));
        break;
    case DiskEncryption::off:
        column->addWidget(new NoteLine(
            Glyph::warning, QStringLiteral("磁盘加密（LUKS）未开启——建议开启以保护数据（设备丢失时他人无法读取）"), true));
        break;
    case DiskEncryption::unknown:
        column->addWidget(
            new NoteLine(Glyph::infoOutline, QStringLiteral("磁盘加密（LUKS）状态未知——建议启用全盘加密"), false));
        break;
    }
}

} // namespace corvana

#include "moc_local_data_card.cpp"
