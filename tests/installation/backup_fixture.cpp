/*
 * Builds and inspects the files the backup tests work on, using Qt and libzip directly rather than
 * the backup code itself. The writers report trouble as test failures, while the readers return an
 * empty result for a file they cannot open, so a caller sees that as a content mismatch. Each ZIP
 * function opens and closes its own archive, so no handle is shared between calls.
 */
#include "backup_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <zip.h>

namespace corvana::test {

// QVERIFY and QCOMPARE leave the enclosing function with a plain return on failure, so helpers
// that use them must return void.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    // ZIP_CREATE would open an existing archive and add to it, so the old file goes first.
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &error);
    QVERIFY(archive);
    for (const auto &[name, bytes] : entries) {
        const QByteArray utf8 = name.toUtf8();
        if (name.endsWith(QLatin1Char('/'))) {
            // libzip appends the closing slash itself, so it is cut off here.
            QVERIFY(zip_dir_add(archive, utf8.left(utf8.size() - 1).constData(), ZIP_FL_ENC_UTF_8) >= 0);
            continue;
        }
        // libzip reads the buffer as late as zip_close(), so each file entry gets a heap copy, and
        // the last argument 1 hands it to libzip to free. At least one byte is requested because
        // malloc(0) may return null.
        void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
        QVERIFY(zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    QCOMPARE(zip_close(archive), 0);
}

QStringList zipNames(const QString &path)
{
    QStringList names;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)));
    zip_discard(archive);
    return names;
}

QByteArray zipEntry(const QString &path, const QString &name)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    const QByteArray utf8 = name.toUtf8();
    // An absent name skips the read and gives empty bytes, just like an empty entry. `stat.size`
    // is the uncompressed size, so the buffer fits the whole content.
    if (zip_stat(archive, utf8.constData(), 0, &stat) == 0) {
        zip_file_t *file = zip_fopen(archive, utf8.constData(), 0);
        bytes.resize(qsizetype(stat.size));
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
    }
    zip_discard(archive);
    return bytes;
}

QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        // Without FollowSymlinks the iterator does not enter linked folders, but it still lists
        // links to files, which are dropped here.
        if (!it.fileInfo().isSymLink())
            contents.insert(base.relativeFilePath(path), readBytes(path));
    }
    return contents;
}

QStringList namesStartingWith(const QString &parent, const QString &prefix)
{
    QStringList names;
    // Hidden is needed to find names that begin with a dot.
    const QStringList all = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : all)
        if (name.startsWith(prefix))
            names.append(name);
    return names;
}

} // namespace corvana::test
