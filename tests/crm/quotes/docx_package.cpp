/*
 * Reads a .docx back through libzip and compares it with the one package layout these tests
 * accept. The archive is first unpacked into memory, entry by entry in stored order. The fault
 * check then works on those copies: names and order first, then compression, mode and time stamp,
 * and last the XML of the three parts. Because the parts are addressed by position, the name check
 * has to come before everything else and ends the check when it fails.
 */
#include "docx_package.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <ctime>

namespace corvana::test {

std::vector<DocxEntry> readDocxEntries(const QByteArray &docx)
{
    std::vector<DocxEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which still belongs to the caller. The archive
    // reads from it until zip_close, so the bytes must stay alive and unchanged until then.
    zip_source_t *source = zip_source_buffer_create(docx.constData(), zip_uint64_t(docx.size()), 0, &error);
    if (!source)
        return entries;
    // ZIP_CHECKCONS makes opening fail on inconsistent headers as well as on bytes that are no
    // archive.
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // Only a successful open hands the source over to the archive, so it is released here and
        // must not be released after zip_close.
        zip_source_free(source);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, index, 0, &stat);
        DocxEntry entry;
        entry.name = QString::fromUtf8(stat.name);
        entry.method = stat.comp_method;
        entry.mtime = stat.mtime;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes);
        entry.unixAttributes = opsys == ZIP_OPSYS_UNIX;
        // The Unix mode sits in the upper 16 bits, and the mask drops the file type: 0100644
        // becomes 0644.
        entry.unixMode = (attributes >> 16) & 07777;
        // The size is the uncompressed one, and the buffer must have it before zip_fread writes
        // into it.
        entry.bytes.resize(qsizetype(stat.size));
        if (zip_file_t *file = zip_fopen_index(archive, index, 0)) {
            zip_fread(file, entry.bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

namespace {

// The root's namespace, or the parse error.
QString rootOf(const QByteArray &xml, QString *fault, QString *firstAttributeOfOverride = nullptr,
               QString *relationshipTarget = nullptr)
{
    QXmlStreamReader reader(xml);
    QString root;
    // Reading goes on past the root because the Override and Relationship elements lie below it.
    // The root is taken from the first start element only, whereas a later Override or
    // Relationship replaces the value of an earlier one.
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (root.isEmpty())
            root = reader.namespaceUri().toString();
        if (firstAttributeOfOverride && reader.name() == u"Override")
            *firstAttributeOfOverride = reader.attributes().value(QStringLiteral("PartName")).toString();
        if (relationshipTarget && reader.name() == u"Relationship")
            *relationshipTarget = reader.attributes().value(QStringLiteral("Target")).toString();
    }
    if (reader.hasError())
        *fault = reader.errorString();
    return root;
}

} // namespace

QStringList docxPackageFaults(const QByteArray &docx)
{
    QStringList faults;
    const auto entries = readDocxEntries(docx);
    QStringList names;
    for (const auto &e : entries)
        names << e.name;
    const QStringList expected{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                               QStringLiteral("word/document.xml")};
    // Returns at once, since the checks below index entries 0 to 2 and count on this order. Bytes
    // that are no archive give an empty list and end here too.
    if (names != expected)
        return {QStringLiteral("entries: ") + names.join(u',')};
    const long long now = std::time(nullptr);
    for (const auto &e : entries) {
        if (e.method != ZIP_CM_DEFLATE)
            faults << e.name + QStringLiteral(": not deflated");
        if (!e.unixAttributes || e.unixMode != 0644)
            faults << e.name + QStringLiteral(": mode %1").arg(e.unixMode, 0, 8);
        // Two minutes either way leave room for the time the build takes and for the coarse time
        // stamps of ZIP.
        if (e.mtime < now - 120 || e.mtime > now + 120)
            faults << e.name + QStringLiteral(": not stamped now");
    }
    QString fault;
    QString overridePart;
    QString target;
    if (rootOf(entries[0].bytes, &fault, &overridePart) != u"http://schemas.openxmlformats.org/package/2006/content-types")
        faults << QStringLiteral("content types root ") + fault;
    if (overridePart != u"/word/document.xml")
        faults << QStringLiteral("override names ") + overridePart;
    if (rootOf(entries[1].bytes, &fault, nullptr, &target) != u"http://schemas.openxmlformats.org/package/2006/relationships")
        faults << QStringLiteral("relationships root ") + fault;
    // A relationship target is relative to the package root and so equals an entry name as it
    // stands, while the part name of the override above starts with a slash.
    if (!names.contains(target))
        faults << QStringLiteral("relationship target missing: ") + target;
    if (rootOf(entries[2].bytes, &fault) != u"http://schemas.openxmlformats.org/wordprocessingml/2006/main")
        faults << QStringLiteral("document root ") + fault;
    return faults;
}

} // namespace corvana::test
