#pragma once

#include <QString>

#include <functional>

namespace corvana {

// Shows `path` selected in the file manager (org.freedesktop.FileManager1
// over D-Bus), else opens its folder. Throws FileSystemError when neither works.
void revealInFileManager(const QString &path);

// Tests: what revealInFileManager does instead (empty restores the system one).
using FileRevealer = std::function<void(const QString &path)>;
void setFileRevealer(FileRevealer revealer);

} // namespace corvana
