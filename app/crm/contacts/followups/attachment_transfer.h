#pragma once

#include "app/core/http/http_types.h"
#include "app/crm/contacts/followups/followup.h"
#include "app/ui_kit/glyph_icons.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace corvana {

class ApiClient;

// --- addresses and file facts of stored attachments and images ---

// True for a set path without a web scheme that does not start with
// "/uploads/" (a file of the local store, not a server path).
[[nodiscard]] bool isLocalFilePath(const QString &text);
// The one address rule for attachments, thumbnails and images: local paths and
// absolute http(s) addresses stay as they are, a server path follows the API
// base URL. Empty stays empty.
[[nodiscard]] QString attachmentAddress(const QString &baseUrl, const QString &stored);
// "512 B", "1.5 KB", "2.0 MB" (steps of 1024); never GB.
[[nodiscard]] QString formatFileSize(const FollowupAttachment &attachment);

enum class AttachmentFileKind { image, pdf, word, excel, powerpoint, audio, other };
// By the extension of the original name (the stored name when it has none).
[[nodiscard]] AttachmentFileKind fileKindFromName(const FollowupAttachment &attachment);
// The icon of a file kind, for tiles, chips and the attachment facts.
[[nodiscard]] Glyph fileKindIcon(AttachmentFileKind kind);

// The last segment of a name after any "/" or "\": folder parts in a stored or
// original name never reach the file system.
[[nodiscard]] QString lastNameSegment(const QString &name);

// --- transfers of cloud attachments ---

// The documents folder + "/attachments", shared by all follow-ups and spaces.
[[nodiscard]] QString attachmentDownloadFolder();

inline constexpr std::chrono::milliseconds kAttachmentReceiveTimeout{60'000};

// POST of one local file as the form field "file"; the new attachment, or none
// after the failure was logged under "上传附件".
QCoro::Task<std::optional<FollowupAttachment>> uploadFollowupAttachment(ApiClient &api, QString followupId,
                                                                        QString filePath);
// True when the backend removed it (any 2xx); else false after a log under "删除附件".
QCoro::Task<bool> deleteFollowupAttachmentRemote(ApiClient &api, QString followupId, QString attachmentId);
// Streams "download_url" into a private temporary file and moves it into the
// download folder under the stored name's last segment (an existing file of
// that name is replaced). The saved path, or none: a failure is logged under
// "下载附件" (a cancelled one is not) and leaves no partial file behind.
QCoro::Task<std::optional<QString>> downloadFollowupAttachment(
    ApiClient &api, FollowupAttachment attachment, std::chrono::milliseconds receiveTimeout = kAttachmentReceiveTimeout);
// Moves a downloaded file to the wanted name in the same folder, " (n)" before
// the extension on a clash; the path unchanged when the wanted name is empty,
// "." or "..", already the file's name, or the move fails (logged).
[[nodiscard]] QString renameDownloadedAttachment(const QString &path, const QString &wantedName);

// Streams the answer of `request` into a private temporary file and, only when
// the whole body arrived with a 2xx, moves it onto `target` in one step (an
// existing file is replaced). Throws the HTTP error or a runtime error; either
// way no partial file is left behind.
QCoro::Task<HttpResponse> downloadThenMove(ApiClient &api, HttpRequest request, QString target);
// Asks the system to open a local file with its default application. The
// system's opener reports success once it could start a helper, also for a
// file that is gone, so a missing file counts as refused.
[[nodiscard]] bool openExistingLocalFile(const QString &path);

using AttachmentDownload = std::function<QCoro::Task<std::optional<QString>>(FollowupAttachment)>;
// The download, then the rename to the original name; none when the download gave none.
QCoro::Task<std::optional<QString>> downloadThenRename(FollowupAttachment attachment, AttachmentDownload download);
// `downloadFollowupAttachment` over the shared ApiClient.
[[nodiscard]] AttachmentDownload sharedAttachmentDownload();

// --- local attachments ---

// Asks the system to open the file at "download_url" with its default
// application. A refusal, a missing file or a raised error (logged) shows the
// error toast "打开失败" while `page` is still shown. Answers whether it opened.
QCoro::Task<bool> openLocalAttachment(QWidget *page, FollowupAttachment attachment);

} // namespace corvana
