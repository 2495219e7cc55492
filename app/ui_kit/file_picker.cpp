/*
 * Asks the user for files and folders and keeps the last folder of each purpose in the
 * preferences. Each picker first looks for a replacement chooser and otherwise runs a modal
 * QFileDialog, which may use the desktop's native dialog once g_portalAnswered is true. At
 * start-up selectPortalPlatformTheme() has to run before Qt reads the environment, and
 * probeFileChooserPortal() after the application object exists. The probe's reply arrives later
 * through the event loop; a picker opened before that gets Qt's own dialog.
 */
#include "app/ui_kit/file_picker.h"

#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvana {

namespace {

const QString kFolderKeyPrefix = QStringLiteral("file_picker_folder_");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kTag = QStringLiteral("FilePicker");

// Set by the reply to the probe and read whenever a picker builds its dialog, so the answer
// affects the next dialog and not one already open.
bool g_portalAnswered = false;

SaveFileChooser &saveFileChooser()
{
    // Built at the first call, so a chooser can be set without depending on the order in which
    // static objects are initialised.
    static SaveFileChooser chooser;
    return chooser;
}

bool isFolder(const QString &path)
{
    // A preference that was never saved arrives here as an empty string, and a folder deleted
    // since then fails isDir().
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool sessionBusKnown()
{
    // Looks at the environment and the disk without connecting, because this runs before the
    // application object exists. Without an address in the environment, a socket named "bus" in
    // the runtime folder counts as a session bus.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The folders the session bus activates services from (XDG data dirs).
bool portalServiceInstalled()
{
    // An empty variable is treated like an unset one, and both get the default folders of the XDG
    // base directory standard.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty parts are skipped, so "/a::/b" gives /a and /b. An empty part would otherwise search
    // "/dbus-1/services" at the root of the disk.
    const QStringList dirs = QStringList{dataHome} + dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString file = QStringLiteral("/dbus-1/services/") + kPortalService + QStringLiteral(".service");
    for (const QString &dir : dirs) {
        if (QFileInfo::exists(dir + file))
            return true;
    }
    return false;
}

} // namespace

QString filePickerStartFolder(const QString &purpose)
{
    // Checked again at each call, since the folder may have been deleted or unmounted after it was
    // saved.
    const QString remembered = PreferencesStore::instance().getString(kFolderKeyPrefix + purpose).value_or(QString());
    if (isFolder(remembered))
        return remembered;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(documents))
        return documents;
    return QDir::homePath();
}

void rememberFilePickerFolder(const QString &purpose, const QString &pickedFile)
{
    // A cancelled pick leaves the folder saved earlier in place.
    if (pickedFile.isEmpty())
        return;
    const QFileInfo info(pickedFile);
    // A picked folder is kept itself, a file by its parent: "/a/b/c.docx" keeps "/a/b". This also
    // works for a file to be saved that does not exist yet, because isDir() is then false.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // A failed write costs only the memory of the folder; the pick still goes through.
    if (!PreferencesStore::instance().setString(kFolderKeyPrefix + purpose, folder))
        Logger::warning(QStringLiteral("选择文件的文件夹未能保存"), kTag);
}

std::optional<QString> rememberedFilePickerFolder(const QString &purpose)
{
    // No fallback to Documents or home as in filePickerStartFolder(), so a caller can tell that
    // nothing usable is remembered.
    const QString remembered = PreferencesStore::instance().getString(kFolderKeyPrefix + purpose).value_or(QString());
    return isFolder(remembered) ? std::optional<QString>(remembered) : std::nullopt;
}

void setSaveFileChooser(SaveFileChooser chooser)
{
    saveFileChooser() = std::move(chooser);
}

QString pickFileToSave(QWidget *context, const FilePickerRequest &request, const QString &startPath)
{
    QString picked;
    // The replacement stands in for the dialog alone: its pick runs through the same code below
    // and is remembered as well.
    if (saveFileChooser()) {
        picked = saveFileChooser()(context, request, startPath);
    } else {
        QFileDialog dialog(context ? context->window() : nullptr, request.title, startPath, request.nameFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Accepts a name that does not exist yet, which a save needs.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        dialog.setOption(QFileDialog::DontUseNativeDialog, !fileChooserPortalAnswered());
        dialog.setPalette(toQPalette(AppPalette::of(context)));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            picked = dialog.selectedFiles().first();
    }
    if (!picked.isEmpty())
        rememberFilePickerFolder(request.purpose, picked);
    return picked;
}

namespace {

OpenFileChooser &openFileChooser()
{
    static OpenFileChooser chooser;
    return chooser;
}

} // namespace

void setOpenFileChooser(OpenFileChooser chooser)
{
    openFileChooser() = std::move(chooser);
}

QStringList pickFilesToOpen(QWidget *context, const FilePickerRequest &request)
{
    if (const OpenFileChooser &chooser = openFileChooser()) {
        const QStringList files = chooser(context, request);
        // The first file stands for the whole pick when its folder is remembered.
        if (!files.isEmpty())
            rememberFilePickerFolder(request.purpose, files.first());
        return files;
    }
    QFileDialog dialog(context ? context->window() : nullptr, request.title, filePickerStartFolder(request.purpose),
                       request.nameFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog, !fileChooserPortalAnswered());
    // A window takes no palette from its parent; Qt's dialog would be light.
    dialog.setPalette(toQPalette(AppPalette::of(context)));
    // Returns before the folder is saved, so cancelling changes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        rememberFilePickerFolder(request.purpose, files.first());
    return files;
}

namespace {

FolderChooser &folderChooserSlot()
{
    static FolderChooser chooser;
    return chooser;
}

} // namespace

void setFolderChooser(FolderChooser chooser)
{
    folderChooserSlot() = std::move(chooser);
}

QString pickFolderToOpen(QWidget *context, const FilePickerRequest &request)
{
    // Unlike the file pickers, this one saves no folder on either path. The dialog takes only the
    // title from the request; purpose, filter and suffix have no effect on it.
    if (const FolderChooser &chooser = folderChooserSlot())
        return chooser(context, request);
    QFileDialog dialog(context ? context->window() : nullptr, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, !fileChooserPortalAnswered());
    dialog.setPalette(toQPalette(AppPalette::of(context)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void selectPortalPlatformTheme()
{
    // A variable that is set but empty counts as a choice too, hence the test for being set and
    // not for being empty.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"))
        return; // the user's choice
    // Both are needed: a bus to talk to, and a service file from which that bus can start the
    // portal.
    if (!sessionBusKnown() || !portalServiceInstalled())
        return;
    // A missing plugin is harmless: Qt then takes the desktop's usual theme.
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

void probeFileChooserPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Reading a property is enough to learn whether the file chooser interface is there, and it
    // opens no window.
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.portal.FileChooser") << QStringLiteral("version");
    // The call does not block start-up and gives up after 5000 ms, which arrives as an error
    // reply. The application object owns the watcher in case it ends before the reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *w) {
        // Deletion waits for the event loop, so the watcher can still be read in the lines below.
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        g_portalAnswered = !reply.isError();
        if (reply.isError())
            Logger::info(QStringLiteral("桌面门户的文件选择器未应答，使用程序自带的对话框: ") + reply.error().message(), kTag);
    });
}

bool fileChooserPortalAnswered()
{
    return g_portalAnswered;
}

} // namespace corvana
