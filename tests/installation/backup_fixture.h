#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace corvana::test {

void writeBytes(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray readBytes(const QString &path);
// A ZIP file of (name, bytes); a name ending in "/" is a folder entry.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);
// The entry names of a ZIP file, in order, and one entry's bytes.
[[nodiscard]] QStringList zipNames(const QString &path);
[[nodiscard]] QByteArray zipEntry(const QString &path, const QString &name);
// Every file below `folder` (relative path → bytes); links not followed.
[[nodiscard]] QMap<QString, QByteArray> folderContents(const QString &folder);
// Names in `parent` starting with `prefix`.
[[nodiscard]] QStringList namesStartingWith(const QString &parent, const QString &prefix);

} // namespace corvana::test
