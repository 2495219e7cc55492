/*
 * Turns one stored file into plain text for indexing. The extension of the path picks the route:
 * images go to the host's recognition channel, while documents are read whole into memory, decoded
 * as strict UTF-8 and reduced to text by pattern matching rather than by an XML or HTML parser.
 * The helpers report trouble by throwing, and extract() turns what they throw into a warning and
 * no text. Text that comes out empty is handed on as nullopt, so callers have one form of
 * "nothing" to test.
 */
#include "app/agent/llm/rag/asset_text_extractor.h"

#include "app/core/api_errors.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace corvana {

namespace {

const QString kExtractorLogTag = QStringLiteral("LocalFirst");

QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a lazy object, and the bytes are converted when it is assigned to a
    // QString. With auto here, hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("invalid UTF-8");
    return text;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The bytes of "word/document.xml", none when the archive has no such entry.
std::optional<QByteArray> documentXml(const QByteArray &archive)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from the archive's bytes, so
    // they must stay alive and unchanged until the zip is discarded.
    zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source) {
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(message);
    }
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!zip) {
        // A failed open leaves the source with the caller; a successful one takes it over, so it
        // is freed on this path alone.
        zip_source_free(source);
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(message);
    }
    zip_error_fini(&error);
    // Declared before the entry's handle below, so that on every way out the entry is closed first
    // and the archive discarded after it.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> owned(zip, &zip_discard);
    const zip_int64_t index = zip_name_locate(zip, "word/document.xml", ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0)
        throw std::runtime_error(zip_strerror(zip));
    zip_file_t *entry = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!entry)
        throw std::runtime_error(zip_strerror(zip));
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(entry, &zip_fclose);
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const zip_int64_t read = zip_fread(entry, buffer, sizeof buffer);
        if (read < 0)
            throw std::runtime_error(zip_file_strerror(entry));
        if (read == 0)
            break;
        bytes.append(buffer, qsizetype(read));
    }
    return bytes;
}

std::optional<QString> readDocx(const QString &path)
{
    // A missing Word file gives no text and no warning; a missing HTML or text file fails in
    // readWhole() and is logged.
    if (!QFile::exists(path))
        return std::nullopt;
    const auto xml = documentXml(readWhole(path));
    if (!xml)
        return std::nullopt;
    return docxToText(strictUtf8(*xml));
}

} // namespace

QString fileExtension(const QString &path)
{
    // "/docs/Plan.DOCX" gives "docx" and "notes." gives an empty string. Directories count too:
    // "/data.v2/readme" gives "v2/readme", which matches no branch of extract().
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == path.size() - 1)
        return {};
    return path.mid(dot + 1).toLower();
}

std::optional<QString> docxToText(const QString &xml)
{
    static const QRegularExpression run(QStringLiteral("<w:t[^>]*>([^<]*)</w:t>"));
    QString out;
    // A paragraph's runs are joined with nothing between them, since Word may split a word over
    // several: "Hel" and "lo" become "Hello". Blank paragraphs are dropped, so the output has no
    // empty lines between paragraphs.
    for (const QString &paragraph : xml.split(QStringLiteral("</w:p>"))) {
        QString joined;
        for (auto it = run.globalMatch(paragraph); it.hasNext();)
            joined += it.next().captured(1);
        if (joined.trimmed().isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += joined;
    }
    return nonEmpty(out.trimmed());
}

std::optional<QString> htmlToText(const QString &html)
{
    using O = QRegularExpression;
    // Scripts and styles go first, contents included; removing just their tags would leave the
    // code behind as text.
    static const O script(QStringLiteral("<script[^>]*>.*?</script>"), O::DotMatchesEverythingOption);
    static const O style(QStringLiteral("<style[^>]*>.*?</style>"), O::DotMatchesEverythingOption);
    static const O block(QStringLiteral("</?(?:p|div|br|h[1-6]|li|tr)[^>]*>"));
    static const O tag(QStringLiteral("<[^>]+>"));
    QString text = html;
    text.remove(script);
    text.remove(style);
    // Block tags become line breaks before the remaining tags vanish: "<p>A</p><p>B</p>" ends as
    // "A", an empty line and "B".
    text.replace(block, QStringLiteral("\n"));
    text.remove(tag);
    // Entities are decoded after the tags are gone, so an escaped "&lt;b&gt;" stays in the text as
    // "<b>" and isn't removed as a tag.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    return nonEmpty(lines.join(QLatin1Char('\n')).trimmed());
}

QCoro::Task<std::optional<QString>> AssetTextExtractor::extract(QString path)
{
    const QString extension = fileExtension(path);
    try {
        if (extension == u"png" || extension == u"jpg" || extension == u"jpeg" || extension == u"heic") {
            // An empty text or the channel's own error text: no text, nothing logged.
            const OcrResult result = co_await VisionOcrChannel::recognizeText(path);
            co_return nonEmpty(result.fullText);
        }
        if (extension == u"docx")
            co_return readDocx(path);
        if (extension == u"html" || extension == u"htm")
            co_return htmlToText(strictUtf8(readWhole(path)));
        if (extension == u"txt" || extension == u"md")
            co_return nonEmpty(strictUtf8(readWhole(path)).trimmed());
    } catch (...) {
        Logger::warning(QStringLiteral("资产文本抽取失败（不阻断索引）: ") + path + QStringLiteral(": ")
                            + describeException(std::current_exception()),
                        kExtractorLogTag);
    }
    // Reached after a logged failure, and silently for an extension that no branch handles.
    co_return std::nullopt;
}

} // namespace corvana
