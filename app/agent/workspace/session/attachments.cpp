/*
 * Turns picked files into what a chat turn sends: it vets paths into attachments or refusal texts,
 * builds prompt text from text files and encodes images as data URLs. Vetting runs on the caller's
 * thread; the two coroutines at the end push reading and decoding to the Qt thread pool with their
 * own copies of the input. Warnings raised there gather in a list reached through a thread-local
 * pointer and are logged after the await. Files are opened again at send time, so the size limit
 * is checked both at the pick and at the read.
 */
#include "app/agent/workspace/session/attachments.h"

#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/ui_kit/file_picker.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <stdexcept>

namespace corvana {

namespace {

// ".csv" of "data.backup.CSV"; the whole lowercased name when it holds no point.
QString attachmentExtensionOf(const QString &name)
{
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // The point is put back in front in both cases, so "README" gives ".readme" and a file named
    // just "csv" gives ".csv" and counts as a table.
    return QLatin1Char('.') + (dot < 0 ? lower : lower.mid(dot + 1));
}

// Gives the advice for formats a user is likely to try but that are not taken. The comparison is
// case-sensitive, so `ext` must come lowercased and with its point, as attachmentExtensionOf
// returns it.
std::optional<QString> refusalForExtension(const QString &ext)
{
    static const QList<std::pair<QStringList, QString>> table = {
        {{QStringLiteral(".gif")}, QStringLiteral("暂不支持 GIF，请转存为 PNG/JPG 后重试")},
        {{QStringLiteral(".rtf")}, QStringLiteral("暂不支持 RTF，请另存为 TXT/MD 后重试")},
        {{QStringLiteral(".heic")}, QStringLiteral("暂不支持 HEIC，请先转换为 JPG")},
        {{QStringLiteral(".heif")}, QStringLiteral("暂不支持 HEIF，请先转换为 JPG")},
        {{QStringLiteral(".pdf")}, QStringLiteral("暂不支持读取 PDF 内容，请把关键内容粘贴到对话中，或另存为 TXT/MD")},
        {{QStringLiteral(".doc"), QStringLiteral(".docx")},
         QStringLiteral("暂不支持读取 Word 内容，请把关键内容粘贴到对话中，或另存为 TXT/MD")},
        {{QStringLiteral(".xls"), QStringLiteral(".xlsx")}, QStringLiteral("暂不支持读取 Excel 内容，请另存为 CSV 后重试")},
    };
    for (const auto &[extensions, text] : table)
        if (extensions.contains(ext))
            return text;
    return std::nullopt;
}

// The whole file, or nothing (with `error`) when it cannot be read or holds
// more than the file limit: a file that grew since the pick is not read whole.
std::optional<QByteArray> readAttachmentBytes(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // One byte more than the limit is asked for: a file of exactly the limit passes, while one
    // extra byte proves that the file is too large without reading the rest.
    QByteArray bytes = file.read(kAttachmentFileLimit + 1);
    if (bytes.size() > kAttachmentFileLimit) {
        *error = QStringLiteral("文件超过 10MB 上限");
        return std::nullopt;
    }
    // A read that fails midway can still return the bytes it got, so the error state is checked
    // before they count as the whole file.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// The log is the UI thread's: a worker collects its warnings and the
// awaiting coroutine logs them.
thread_local QStringList *tAttachmentWarnings = nullptr;

// Text code below warns through here without knowing its thread: on a worker the pointer is set
// and the line is collected, elsewhere it is logged at once.
void warnAttachment(const QString &text)
{
    if (tAttachmentWarnings)
        tAttachmentWarnings->append(text);
    else
        Logger::warning(text, QStringLiteral("Attachments"));
}

// What a worker hands back through its future: the result together with the warnings raised while
// making it.
template<typename Result>
struct AttachmentWork
{
    Result result;
    QStringList warnings;
};

AttachmentWork<QString> promptOnWorker(const QString &text, const QList<ChatAttachment> &attachments)
{
    AttachmentWork<QString> work;
    // The pointer refers to a local of this call, so it is cleared before returning; pool threads
    // are reused, and a later job on this thread would otherwise append to a dead list.
    tAttachmentWarnings = &work.warnings;
    work.result = promptWithAttachments(text, attachments);
    tAttachmentWarnings = nullptr;
    return work;
}

AttachmentWork<PreparedImages> imagesOnWorker(const QList<ChatAttachment> &attachments)
{
    AttachmentWork<PreparedImages> work;
    tAttachmentWarnings = &work.warnings;
    work.result = imageDataUrls(attachments);
    tAttachmentWarnings = nullptr;
    return work;
}

void logAttachmentWarnings(const QStringList &warnings)
{
    for (const QString &line : warnings)
        Logger::warning(line, QStringLiteral("Attachments"));
}

} // namespace

QStringList acceptedAttachmentExtensions()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
            QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("csv"),  QStringLiteral("tsv")};
}

QString attachmentNameFilter()
{
    QStringList patterns;
    // Both cases are listed, as "*.png *.PNG", for file dialogs that match patterns
    // case-sensitively. A mixed form such as "Photo.Png" may be hidden there, yet the type check
    // accepts it because it lowercases the name.
    for (const QString &ext : acceptedAttachmentExtensions())
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    return QStringLiteral("附件 (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

std::optional<AttachmentType> attachmentTypeForPath(const QString &name)
{
    const QString ext = attachmentExtensionOf(name);
    if (ext == QLatin1String(".png") || ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")
        || ext == QLatin1String(".webp"))
        return AttachmentType::image;
    if (ext == QLatin1String(".txt") || ext == QLatin1String(".md"))
        return AttachmentType::document;
    if (ext == QLatin1String(".csv") || ext == QLatin1String(".tsv"))
        return AttachmentType::spreadsheet;
    return std::nullopt;
}

bool isSupportedAttachment(const ChatAttachment &attachment)
{
    return attachmentTypeForPath(attachment.name).has_value();
}

// Steps in units of 1024 with one decimal from KB up: 1023 gives "1023B", 1536 gives "1.5KB" and
// 1048576 gives "1.0MB". The last value below the MB step, 1048575, rounds to "1024.0KB".
QString formatByteSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral("B");
    if (bytes > 1048575)
        return QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral("MB");
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
}

std::optional<QString> mimeForImagePath(const QString &path)
{
    static const QHash<QString, QString> mimes = {
        {QStringLiteral(".png"), QStringLiteral("image/png")},
        {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".webp"), QStringLiteral("image/webp")},
        {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral(".txt"), QStringLiteral("text/plain")},
        {QStringLiteral(".md"), QStringLiteral("text/markdown")},
        {QStringLiteral(".docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral(".doc"), QStringLiteral("application/msword")},
        {QStringLiteral(".csv"), QStringLiteral("text/csv")},
        {QStringLiteral(".xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral(".xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral(".tsv"), QStringLiteral("text/tab-separated-values")},
    };
    // Only the file name is searched for a point, so a directory such as "/a.png/notes" does not
    // lend its ending to the file. The table also covers text and office types, since every
    // accepted attachment gets its mime from here.
    const auto it = mimes.constFind(attachmentExtensionOf(QFileInfo(path).fileName()));
    if (it == mimes.constEnd())
        return std::nullopt;
    return *it;
}

// Compares the leading bytes with the PNG, JPEG and WebP signatures; any of the three passes,
// whichever extension the name has. A file that cannot be opened or read answers true, so a read
// problem is not reported as a wrong type.
bool isRealImageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(12);
    if (file.error() != QFileDevice::NoError)
        return true;
    if (head.startsWith("\x89PNG"))
        return true;
    if (head.startsWith("\xFF\xD8"))
        return true;
    // A WebP file starts with "RIFF", four bytes of size, then "WEBP" at offset 8, which is why 12
    // bytes are read and a shorter head fails.
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

// Vets the paths one by one against what is already attached. Each path ends either in `accepted`
// or with one line in `refusals`, and a refusal does not stop the paths after it. The cheap checks
// on size and extension come before the one that opens the file.
AttachmentPick prepareAttachmentFiles(const QList<ChatAttachment> &current, const QStringList &paths)
{
    AttachmentPick pick;
    int images = 0;
    qint64 total = 0;
    for (const ChatAttachment &a : current) {
        if (a.type == AttachmentType::image)
            ++images;
        // An attachment without a known size counts as 0 towards the budget.
        total += a.size.value_or(0);
    }
    // One time stamp serves the whole batch; the index in `accepted` tells its ids apart, as in
    // "att_<stamp>_0" and "att_<stamp>_1".
    const qint64 stamp = DateTime::now().microsecondsSinceEpoch();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        const qint64 size = info.exists() ? info.size() : 0;
        if (size <= 0) {
            pick.refusals << name + QStringLiteral(" 文件为空或大小不可读");
            continue;
        }
        if (size > kAttachmentFileLimit) {
            warnAttachment(QStringLiteral("附件过大: ") + name + QStringLiteral(" (") + formatByteSize(size)
                           + QStringLiteral(")，跳过"));
            pick.refusals << name + QStringLiteral(" 超过 10MB 上限（") + formatByteSize(size) + QStringLiteral("）");
            continue;
        }
        // Asked before the general type check, which would refuse these extensions too but without
        // saying what to do instead.
        if (const auto refusal = refusalForExtension(attachmentExtensionOf(name))) {
            pick.refusals << name + QLatin1Char(' ') + *refusal;
            continue;
        }
        const auto type = attachmentTypeForPath(name);
        if (!type) {
            warnAttachment(QStringLiteral("不支持的文件类型: ") + name + QStringLiteral("，跳过"));
            pick.refusals << name + QStringLiteral(" 类型不支持");
            continue;
        }
        if (*type == AttachmentType::image) {
            if (!isRealImageFile(path)) {
                warnAttachment(QStringLiteral("附件内容与扩展名不符: ") + name + QStringLiteral("，跳过"));
                pick.refusals << name + QStringLiteral(" 文件内容与扩展名不符（非真实图片）");
                continue;
            }
            // Counted once accepted: an image refused for the budget takes no slot.
            if (images + 1 > kAttachmentImageLimit) {
                pick.refusals << name + QStringLiteral(" 图片超过 ") + QString::number(kAttachmentImageLimit)
                        + QStringLiteral(" 张上限");
                continue;
            }
        }
        // The total grows only with accepted files, so a smaller one may still fit after a
        // refusal: with 15 MB held and the 20 MB budget, a 6 MB file is refused and a following 4
        // MB file is taken.
        if (total + size > kAttachmentBudget) {
            pick.refusals << name + QStringLiteral(" 附件总大小超过 20MB 预算");
            continue;
        }
        ChatAttachment attachment;
        attachment.id = QStringLiteral("att_") + QString::number(stamp) + QLatin1Char('_')
                + QString::number(pick.accepted.size());
        attachment.name = name;
        attachment.type = *type;
        attachment.path = path;
        attachment.mime = mimeForImagePath(name);
        attachment.size = size;
        pick.accepted.append(attachment);
        total += size;
        if (*type == AttachmentType::image)
            ++images;
    }
    return pick;
}

AttachmentPick pickAttachments(QWidget *context, const QList<ChatAttachment> &current)
{
    FilePickerRequest request;
    request.purpose = QStringLiteral("agent_attachment");
    request.title = QStringLiteral("添加附件");
    request.nameFilter = attachmentNameFilter();
    const QStringList paths = pickFilesToOpen(context, request);
    // No paths, as after a cancelled dialog, gives a pick with neither accepted files nor
    // refusals.
    if (paths.isEmpty())
        return {};
    return prepareAttachmentFiles(current, paths);
}

QString readTextTolerant(const QString &path)
{
    QString error;
    const auto bytes = readAttachmentBytes(path, &error);
    if (!bytes)
        throw std::runtime_error(error.toStdString());
    QStringDecoder strict(QStringConverter::Utf8);
    // Decoding happens while the result is converted to QString, so the type must be spelled out:
    // with auto it would be put off and hasError below would be asked too early.
    QString text = strict.decode(*bytes);
    if (strict.hasError())
        warnAttachment(QStringLiteral("附件非 UTF-8 编码，已容错解码（部分字符可能显示为 �）"));
    return text;
}

QString truncateAttachmentText(const QString &text, int limit, const QString &name)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // Limits count UTF-16 units, so a cut may fall inside a surrogate pair. With limit 5 and an
    // emoji at units 4 and 5, the cut moves back to 4 and the emoji is dropped whole. The notice
    // is added on top of the limit and names the limit, not the moved cut.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("\n...[文件 ") + name + QStringLiteral(" 内容已截断至 ")
        + QString::number(limit) + QStringLiteral(" 字符]");
}

// Gives the text that stands for one attachment in the prompt: the file's content for text and
// tables, a bracketed note for an image or an unreadable format. Nothing comes back when the path
// is missing, the file has gone or reading it threw.
std::optional<QString> attachmentPromptText(const ChatAttachment &attachment)
{
    if (!attachment.path || !QFileInfo::exists(*attachment.path))
        return std::nullopt;
    const QString &path = *attachment.path;
    const QString ext = attachmentExtensionOf(attachment.name).mid(1);
    const QString sizeText = formatByteSize(attachment.size.value_or(0));
    try {
        switch (attachment.type) {
        case AttachmentType::spreadsheet:
            if (ext == QLatin1String("csv") || ext == QLatin1String("tsv"))
                return truncateAttachmentText(readTextTolerant(path), kAttachmentTableChars, attachment.name);
            return QStringLiteral("[表格文件 ") + attachment.name + QStringLiteral("（") + sizeText
                + QStringLiteral("）——Excel 格式内容提取待后续版本支持，请将数据另存为 CSV 后重试]");
        // Only a note goes into the text; the pixels travel separately, through imageDataUrls.
        case AttachmentType::image:
            return QStringLiteral("[用户上传图片 ") + attachment.name + QStringLiteral("（") + sizeText
                + QStringLiteral("）]（若你能看到随消息附带的图片请基于其内容回答；若看不到图片，请直接告知用户你无法查看图片，不要猜测图片内容）");
        case AttachmentType::document:
            if (ext == QLatin1String("txt") || ext == QLatin1String("md"))
                return truncateAttachmentText(readTextTolerant(path), kAttachmentDocumentChars, attachment.name);
            return QStringLiteral("[文档文件 ") + attachment.name + QStringLiteral("（") + sizeText + QStringLiteral("）——")
                + ext.toUpper() + QStringLiteral(" 格式内容提取待后续版本支持，请复制关键内容粘贴到对话中]");
        }
    } catch (const std::exception &e) {
        // The exception from readTextTolerant ends here, so one unreadable file is left out and
        // the other attachments still reach the prompt.
        warnAttachment(QStringLiteral("附件内容提取失败 ") + attachment.name + QStringLiteral(": ")
                       + QString::fromStdString(e.what()));
    }
    return std::nullopt;
}

QString promptWithAttachments(const QString &text, const QList<ChatAttachment> &attachments)
{
    QStringList parts;
    for (const ChatAttachment &a : attachments) {
        const auto part = attachmentPromptText(a);
        // An empty text is skipped, so no header stands without content. If nothing remains, the
        // user's text goes out unchanged, without the attachment heading.
        if (part && !part->isEmpty())
            parts << QStringLiteral("--- 附件：") + a.name + QStringLiteral(" ---\n") + *part;
    }
    if (parts.isEmpty())
        return text;
    return text + QStringLiteral("\n\n[用户附件内容]\n") + parts.join(QStringLiteral("\n\n"));
}

// Sends a large image as a scaled JPEG and otherwise the file's own bytes. `scaled` stays null
// when the image is small enough or cannot be decoded, and both cases fall through to the original
// bytes; only a failed read gives nothing.
std::optional<QString> imageToDataUrl(const QString &path)
{
    QString error;
    const auto bytes = readAttachmentBytes(path, &error);
    if (!bytes) {
        warnAttachment(QStringLiteral("图片读取失败 ") + path + QStringLiteral(": ") + error);
        return std::nullopt;
    }
    QBuffer source;
    source.setData(*bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // A phone photo keeps its pixels landscape and says "portrait" in EXIF; the
    // JPEG written below carries no EXIF, so the turn is applied here. The
    // scaled size still counts in the stored pixels.
    reader.setAutoTransform(true);
    // Brings the longer side to the limit and keeps the proportions. If the limit were 1000, 4000
    // x 3000 would become 1000 x 750; 5000 x 1 would round to a height of 0, which qMax lifts to
    // 1.
    auto downscaled = [](QSize size) {
        const int longer = qMax(size.width(), size.height());
        return QSize(qMax(1, static_cast<int>(std::lround(double(size.width()) * kAttachmentImageSide / longer))),
                     qMax(1, static_cast<int>(std::lround(double(size.height()) * kAttachmentImageSide / longer))));
    };
    QImage scaled;
    // Reads the size from the header without decoding the pixels. Where the format does not tell
    // it, the branch below decodes the whole image to measure it.
    const QSize header = reader.size();
    if (header.isValid()) {
        // The reader scales while decoding (a JPEG at a fraction of its size), so a
        // photo is never held whole; one not larger than the limit goes as it is.
        if (qMax(header.width(), header.height()) > kAttachmentImageSide) {
            reader.setScaledSize(downscaled(header));
            scaled = reader.read();
        }
    } else if (const QImage image = reader.read();
               !image.isNull() && qMax(image.width(), image.height()) > kAttachmentImageSide) {
        scaled = image.scaled(downscaled(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!scaled.isNull() && scaled.hasAlphaChannel()) {
        // JPEG keeps no alpha: a transparent screenshot goes on white, not black.
        QImage flat(scaled.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so drawing on `flat` is
        // finished before the image is assigned.
        QPainter(&flat).drawImage(0, 0, scaled);
        scaled = flat;
    }
    if (!scaled.isNull()) {
        QByteArray jpeg;
        QBuffer target(&jpeg);
        target.open(QIODevice::WriteOnly);
        QImageWriter writer(&target, "jpeg");
        writer.setQuality(85);
        if (writer.write(scaled))
            return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
        warnAttachment(QStringLiteral("图片降采样失败，回退原图: ") + writer.errorString());
    }
    // The type comes from the path's extension, not from the bytes; an extension outside the table
    // is sent as image/png.
    return QStringLiteral("data:") + mimeForImagePath(path).value_or(QStringLiteral("image/png"))
        + QStringLiteral(";base64,") + QString::fromLatin1(bytes->toBase64());
}

// Keeps the order of the attachments, but failed ones leave no gap, so an index into `dataUrls`
// need not match the index in the input.
PreparedImages imageDataUrls(const QList<ChatAttachment> &attachments)
{
    PreparedImages prepared;
    for (const ChatAttachment &a : attachments) {
        if (a.type != AttachmentType::image || !a.path)
            continue;
        if (auto url = imageToDataUrl(*a.path)) {
            prepared.dataUrls << *url;
        } else {
            prepared.failedNames << a.name;
            warnAttachment(QStringLiteral("图片读取失败 ") + a.name + QStringLiteral("，发送时跳过"));
        }
    }
    return prepared;
}

QCoro::Task<QString> buildPromptWithAttachments(QString text, QList<ChatAttachment> attachments)
{
    // The worker gets copies of both arguments, so the caller may change or drop its list while
    // the files are being read.
    QFuture<AttachmentWork<QString>> running = QtConcurrent::run(&promptOnWorker, text, attachments);
    const AttachmentWork<QString> work = co_await running;
    logAttachmentWarnings(work.warnings);
    co_return work.result;
}

QCoro::Task<PreparedImages> prepareImageAttachments(QList<ChatAttachment> attachments)
{
    QFuture<AttachmentWork<PreparedImages>> running = QtConcurrent::run(&imagesOnWorker, attachments);
    const AttachmentWork<PreparedImages> work = co_await running;
    // Back in the awaiting coroutine, the collected lines can go to the log before the result is
    // returned.
    logAttachmentWarnings(work.warnings);
    co_return work.result;
}

} // namespace corvana
