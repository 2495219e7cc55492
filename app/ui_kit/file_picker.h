#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace corvana {

// One file chooser; each purpose (what the files are for) keeps the folder
// of its own last pick.
struct FilePickerRequest
{
    QString purpose; // a preference-key word: "followup_attachment"
    QString title;
    QString nameFilter; // "图片 (*.png *.jpg)"; empty: every file
    // Saving: added by the dialog to a typed name without one, so that its
    // replace question is about the file that will really be written.
    QString defaultSuffix; // "docx"
};

// Where a chooser for `purpose` opens: the folder of its last pick while that
// still exists, else the XDG Documents folder, else home.
[[nodiscard]] QString filePickerStartFolder(const QString &purpose);
// Keeps the folder of `pickedFile` for the next chooser of `purpose`.
void rememberFilePickerFolder(const QString &purpose, const QString &pickedFile);

// The folder of the last pick for `purpose` while it still exists.
[[nodiscard]] std::optional<QString> rememberedFilePickerFolder(const QString &purpose);

// The file the user chose to write (empty when cancelled), starting at
// `startPath` (a folder, or a folder and a suggested name); the folder of the
// pick is kept for `purpose`. Replaceable for tests (empty restores the dialog).
using SaveFileChooser = std::function<QString(QWidget *context, const FilePickerRequest &request,
                                              const QString &startPath)>;
[[nodiscard]] QString pickFileToSave(QWidget *context, const FilePickerRequest &request, const QString &startPath);
void setSaveFileChooser(SaveFileChooser chooser);

// Existing files the user chose (empty when cancelled): the desktop's chooser
// through the XDG portal once the portal has answered, else Qt's own dialog in
// the palette of `context`'s theme scope.
[[nodiscard]] QStringList pickFilesToOpen(QWidget *context, const FilePickerRequest &request);
// Replaces the open dialog for tests (empty restores it).
using OpenFileChooser = std::function<QStringList(QWidget *context, const FilePickerRequest &request)>;
void setOpenFileChooser(OpenFileChooser chooser);

// An existing folder the user chose (empty when cancelled), in the same
// dialogs as pickFilesToOpen; it opens on no remembered folder.
[[nodiscard]] QString pickFolderToOpen(QWidget *context, const FilePickerRequest &request);
// Replaces the folder dialog for tests (empty restores it).
using FolderChooser = std::function<QString(QWidget *context, const FilePickerRequest &request)>;
void setFolderChooser(FolderChooser chooser);

// Before the QApplication exists: asks Qt for its portal platform theme
// (QT_QPA_PLATFORMTHEME=xdgdesktopportal) unless the user chose a theme, and
// only when a session bus can start the portal.
void selectPortalPlatformTheme();
// After the QApplication exists: asks the portal's file chooser for its
// version. Qt's portal dialog shows nothing when the portal fails, so the
// pickers use it only after this answered.
void probeFileChooserPortal();
[[nodiscard]] bool fileChooserPortalAnswered();

} // namespace corvana
