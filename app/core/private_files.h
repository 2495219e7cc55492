#pragma once

#include <QFile>
#include <QFileDevice>
#include <QString>

#include <memory>

namespace corvana {

// Owner-only modes for what this user's data lives in: the preferences hold
// the tokens' fallback copies, the database and logs hold CRM data.
inline constexpr QFileDevice::Permissions kPrivateFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kPrivateFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder (and its parents) and leaves the folder itself 0700.
// False when it could not be created, or when the path is a link or a folder of
// another user (someone could read or redirect what goes in).
bool ensurePrivateFolder(const QString &path);
// Sets an existing file (or folder) to 0600 (0700) when it is more open; a
// missing path is no failure.
void restrictToOwner(const QString &path);
// Replaces the file in one step (QSaveFile) with `bytes`; its new copy is 0600
// before the first byte goes in. False, with the old file kept and the reason in
// `error`, when it could not be written.
bool savePrivateFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// Start-up: the data, state and cache folders an older version left open.
void restrictPrivateLocations();

// The one folder of this user's private temporary files: $XDG_RUNTIME_DIR/corvana,
// else "tmp" in the cache home, 0700. Empty when neither can be made.
[[nodiscard]] QString privateTempFolder();
// A new empty file there, made with NewOnly and 0600, whose name ends in
// `suffix`. Its path, or empty when it could not be made.
[[nodiscard]] QString createPrivateTempFile(const QString &suffix = {});
// A new file there named `stem` + the time in milliseconds since 1970 + `suffix`,
// made with NewOnly and 0600 and open for writing; write through it, never by
// path. A taken name moves on to the next millisecond (the name keeps digits
// only). Null, with the reason in `error`, when none could be made.
[[nodiscard]] std::unique_ptr<QFile> createPrivateNamedFile(const QString &stem, const QString &suffix,
                                                            QString *error = nullptr);

// Copies a private temporary file (a finished download) over `target` in one
// step (QSaveFile), also across file systems: a reader never sees half a file
// under the final name, and a failure keeps the old file. The temporary stays.
bool replaceFromPrivateTemp(const QString &temporary, const QString &target, QString *error);

} // namespace corvana
