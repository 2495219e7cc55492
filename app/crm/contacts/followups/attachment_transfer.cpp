/*
 * Moves follow-up attachments between the device and the backend: a multipart upload, a delete,
 * and a download that goes through a private temporary file. These calls log a failure and answer
 * with an empty value or false, whereas downloadThenMove throws and leaves the handling to its
 * caller. downloadThenRename chains a download with the change from the server's file name to the
 * original one. Around them, helpers tell local paths from server ones, pick a kind and icon for a
 * file and reduce names to their last segment before they are joined to a folder.
 */
#include "app/crm/contacts/followups/attachment_transfer.h"

#include "app/account/device_flow.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/byte_size_text.h"
#include "app/core/free_file_name.h"
#include "app/core/http/multipart_form.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/core/rest.h"
#include "app/ui_kit/toast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace corvana {

namespace {

const QString attachmentsFolderName = QStringLiteral("attachments");

QString attachmentsPath(const QString &followupId)
{
    return QStringLiteral("/api/v1/followups/") + rest::pathSegment(followupId) + QStringLiteral("/attachments");
}

bool hasWebScheme(const QString &text)
{
    return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        || text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

// Stem and extension: the extension starts at the last "."; a name whose only
// dot is its first character (".env") has none.
std::pair<QString, QString> splitExtension(const QString &name)
{
    // The extension keeps its dot, as the comparisons in fileKindFromName expect: "a.tar.gz"
    // splits into "a.tar" and ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

} // namespace

// Decides by exclusion and never looks at the disk: whatever is neither a web address nor a path
// under "/uploads/" counts as local. That includes "uploads/a.png" without the leading slash.
bool isLocalFilePath(const QString &text)
{
    return !text.isEmpty() && !hasWebScheme(text) && !text.startsWith(QStringLiteral("/uploads/"));
}

QString attachmentAddress(const QString &baseUrl, const QString &stored)
{
    // Past this line the stored text can only start with "/uploads/", so it brings its own slash.
    // That is why the base loses all of its trailing ones: "base//" and "/uploads/a.png" give
    // "base/uploads/a.png".
    if (stored.isEmpty() || hasWebScheme(stored) || isLocalFilePath(stored))
        return stored;
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + stored;
}

QString formatFileSize(const FollowupAttachment &attachment)
{
    return byteSizeText(attachment.fileSize, ByteSizeTop::megabytes);
}

AttachmentFileKind fileKindFromName(const FollowupAttachment &attachment)
{
    // The stored type wins over the name: a photo saved as "photo" is still a picture.
    if (attachment.fileType == u"image")
        return AttachmentFileKind::image;
    const QString name = attachment.originalFilename.isEmpty() ? attachment.filename : attachment.originalFilename;
    // Cut to the last segment first, or the dot of a folder would count: "v1.2/scan" would get the
    // extension ".2/scan". Lower case lets "Scan.PDF" match ".pdf".
    const QString ext = splitExtension(lastNameSegment(name)).second.toLower();
    if (attachmentKindOfExtension(ext) == u"image")
        return AttachmentFileKind::image;
    if (attachmentKindOfExtension(ext) == u"audio")
        return AttachmentFileKind::audio;
    if (ext == u".pdf")
        return AttachmentFileKind::pdf;
    if (ext == u".doc" || ext == u".docx")
        return AttachmentFileKind::word;
    if (ext == u".xls" || ext == u".xlsx")
        return AttachmentFileKind::excel;
    if (ext == u".ppt" || ext == u".pptx")
        return AttachmentFileKind::powerpoint;
    return AttachmentFileKind::other;
}

Glyph fileKindIcon(AttachmentFileKind kind)
{
    // Has no default branch, so that a compiler can point out a kind added to the enum and not
    // handled here.
    switch (kind) {
    case AttachmentFileKind::image: return Glyph::photo;
    case AttachmentFileKind::pdf: return Glyph::article;
    case AttachmentFileKind::word: return Glyph::document;
    case AttachmentFileKind::excel: return Glyph::table;
    case AttachmentFileKind::powerpoint: return Glyph::slides;
    case AttachmentFileKind::audio: return Glyph::music;
    case AttachmentFileKind::other: break;
    }
    return Glyph::document;
}

// Accepts both separators on every platform, since a name may come from another system:
// "a\b/c.txt" gives "c.txt". A name that ends in a separator gives an empty string, which callers
// have to check for.
QString lastNameSegment(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? name : name.mid(cut + 1);
}

// Only builds the path; the folder is created by the download.
QString attachmentDownloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
        + attachmentsFolderName;
}

QCoro::Task<std::optional<FollowupAttachment>> uploadFollowupAttachment(ApiClient &api, QString followupId,
                                                                        QString filePath)
{
    const QString operation = QStringLiteral("上传附件");
    std::optional<FollowupAttachment> result;
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + QFileInfo(filePath).fileName().toStdString());
        MultipartForm form;
        // Reads the whole file into memory, so the upload costs at least its size. The form gets
        // the bare file name and not the path on this device.
        form.addFile(QStringLiteral("file"), QFileInfo(filePath).fileName(), file.readAll());
        HttpRequest request = rest::deviceRequest("POST", attachmentsPath(followupId));
        form.applyTo(request);
        auto call = api.fetch(std::move(request));
        const HttpResponse response = co_await call;
        // A response that is not a success leaves the result empty without an exception.
        if (const Json *body = rest::successObject(response))
            result = followupAttachmentFromJson(*body);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
        result.reset();
    }
    co_return result;
}

QCoro::Task<bool> deleteFollowupAttachmentRemote(ApiClient &api, QString followupId, QString attachmentId)
{
    bool ok = false;
    try {
        auto call = api.fetch(
            rest::deviceRequest("DELETE", attachmentsPath(followupId) + QLatin1Char('/') + rest::pathSegment(attachmentId)));
        const HttpResponse response = co_await call;
        // A refused delete and a failed call both come out as false; only the exception is logged
        // here.
        ok = rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("删除附件"));
    }
    co_return ok;
}

QCoro::Task<std::optional<QString>> downloadFollowupAttachment(ApiClient &api, FollowupAttachment attachment,
                                                               std::chrono::milliseconds receiveTimeout)
{
    const QString operation = QStringLiteral("下载附件");
    const QString folder = attachmentDownloadFolder();
    const QString target = folder + QLatin1Char('/') + lastNameSegment(attachment.filename);
    std::optional<QString> saved;
    try {
        const QString name = lastNameSegment(attachment.filename);
        // These names don't stand for a file in the folder: an empty one and "." mean the folder
        // itself, ".." its parent. They are turned down before any request is sent.
        if (name.isEmpty() || name == u"." || name == u"..")
            throw std::runtime_error("attachment has no usable file name");
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        HttpRequest request = rest::deviceRequest("GET", attachment.downloadUrl);
        // Has to be set before isOwnOrigin is asked about the request below.
        request.baseUrl = api.http().baseUrl();
        // Another host (a file store) learns neither the session nor the device.
        if (!api.http().isOwnOrigin(request))
            request.query.clear();
        request.receiveTimeout = receiveTimeout;
        co_await downloadThenMove(api, std::move(request), target);
        // Set only once the file is at its target, so a path in the answer means a finished
        // download.
        saved = target;
    } catch (const HttpError &error) {
        // A cancelled download also answers nullopt, but it is no error and stays out of the log.
        if (error.kind() != HttpErrorKind::cancelled)
            logApiError(error, operation);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return saved;
}

QCoro::Task<HttpResponse> downloadThenMove(ApiClient &api, HttpRequest request, QString target)
{
    // The download lands here first, so that the target is touched only when the whole body has
    // arrived. A broken transfer leaves an earlier file of that name as it was.
    const QString temporary = createPrivateTempFile(QStringLiteral(".part"));
    if (temporary.isEmpty())
        throw std::runtime_error("no private temporary folder");
    // Holds a failure until the temporary file is removed, so that success and failure share one
    // clean-up before the exception goes on to the caller.
    std::exception_ptr failure;
    HttpResponse response;
    try {
        auto call = api.http().download(std::move(request), temporary);
        response = co_await call;
        QString error;
        if (!replaceFromPrivateTemp(temporary, target, &error))
            throw std::runtime_error("cannot write " + target.toStdString() + ": " + error.toStdString());
    } catch (...) {
        failure = std::current_exception();
    }
    // After a successful move the file may already be gone; remove then just returns false, which
    // is ignored.
    QFile::remove(temporary);
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

bool openExistingLocalFile(const QString &path)
{
    // fromLocalFile and not a URL parsed from the text, as a path may hold characters such as "#"
    // that mean something else in a URL.
    return QFileInfo::exists(path) && openExternalUrl(QUrl::fromLocalFile(path));
}

// Answers the path where the file is now, renamed or not, so a caller can use it without asking
// whether the rename worked.
QString renameDownloadedAttachment(const QString &path, const QString &wantedName)
{
    const QString wanted = lastNameSegment(wantedName).trimmed();
    const QFileInfo info(path);
    // A file that already has the wanted name must stop here: it occupies that name itself, so the
    // search for a free one would give it another.
    if (wanted.isEmpty() || wanted == u"." || wanted == u".." || wanted == info.fileName())
        return path;
    const QString candidate = firstFreeFileName(info.absolutePath(), wanted);
    QFile file(path);
    // QFile::rename refuses to overwrite. If the free name was taken in the meantime, the download
    // keeps the server's name.
    if (!file.rename(candidate)) {
        Logger::warning(QStringLiteral("附件下载后改名失败，保留服务器文件名"), QStringLiteral("AttachmentDownload"),
                        Json{{"error", json::toStd(file.errorString())}});
        return path;
    }
    return candidate;
}

QCoro::Task<std::optional<QString>> downloadThenRename(FollowupAttachment attachment, AttachmentDownload download)
{
    // Copied before the attachment is moved into the download.
    const QString original = attachment.originalFilename;
    auto downloading = download(std::move(attachment));
    const std::optional<QString> path = co_await downloading;
    if (!path)
        co_return std::nullopt;
    co_return renameDownloadedAttachment(*path, original);
}

AttachmentDownload sharedAttachmentDownload()
{
    return [](FollowupAttachment attachment) {
        return downloadFollowupAttachment(ApiClient::instance(), std::move(attachment));
    };
}

// For an attachment whose downloadUrl holds a path on this device.
QCoro::Task<bool> openLocalAttachment(QWidget *page, FollowupAttachment attachment)
{
    // Turns null when the page is destroyed, so the check before the toast doesn't touch a deleted
    // widget.
    QPointer<QWidget> guard(page);
    bool opened = false;
    try {
        opened = openExistingLocalFile(attachment.downloadUrl);
    } catch (...) {
        Logger::error(QStringLiteral("本地附件打开失败：") + attachment.originalFilename, QStringLiteral("ClientDetail"),
                      describeException(std::current_exception()));
    }
    // A missing file, a failed open and an exception all lead here. A hidden page gets no toast,
    // but the caller still gets false.
    if (!opened && guard && guard->isVisible()) {
        ToastOptions options;
        options.type = CorvanaToastType::error;
        showToast(guard, QStringLiteral("打开失败"), options);
    }
    co_return opened;
}

} // namespace corvana
