#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvana::test {

// One entry of a .docx as libzip reads it back.
struct DocxEntry
{
    QString name;
    QByteArray bytes;
    int method = -1;          // compression method
    unsigned unixMode = 0;    // permission bits of the external attributes
    bool unixAttributes = false;
    long long mtime = 0;
};

// Empty when the bytes are no ZIP archive.
[[nodiscard]] std::vector<DocxEntry> readDocxEntries(const QByteArray &docx);
// Every check a Word reader needs of the three parts; the faults found, none when it opens.
[[nodiscard]] QStringList docxPackageFaults(const QByteArray &docx);

} // namespace corvana::test
