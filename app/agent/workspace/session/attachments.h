#pragma once

#include "app/agent/workspace/session/chat_message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvana {

// What a turn may carry.
inline constexpr qint64 kAttachmentFileLimit = 10485760;
inline constexpr int kAttachmentImageLimit = 4;
inline constexpr qint64 kAttachmentBudget = 20971520;
inline constexpr int kAttachmentDocumentChars = 8000;
inline constexpr int kAttachmentTableChars = 6000;
inline constexpr int kAttachmentImageSide = 1568;

// The images of a send as data URLs, and the names of those that could not be read.
struct PreparedImages
{
    QStringList dataUrls;
    QStringList failedNames;
};

// The files of one pick that became attachments, and one text per file that did not.
struct AttachmentPick
{
    QList<ChatAttachment> accepted;
    QStringList refusals;
};

// png, jpg, jpeg, webp, txt, md, csv, tsv.
[[nodiscard]] QStringList acceptedAttachmentExtensions();
// The chooser's filter: each extension in lower and upper case, since the
// chooser matches names case-sensitively.
[[nodiscard]] QString attachmentNameFilter();
// By the lowercased text after the last point of `name`.
[[nodiscard]] std::optional<AttachmentType> attachmentTypeForPath(const QString &name);
[[nodiscard]] bool isSupportedAttachment(const ChatAttachment &attachment);
// "512B", "1.5KB", "1.0MB".
[[nodiscard]] QString formatByteSize(qint64 bytes);
// The MIME of an attachment by its extension; nothing for an unknown one.
[[nodiscard]] std::optional<QString> mimeForImagePath(const QString &path);
// The first bytes are a PNG, JPEG or WebP signature; a file that cannot be
// read passes (the send reports it).
[[nodiscard]] bool isRealImageFile(const QString &path);

// Judges chosen files against the attachments already held.
[[nodiscard]] AttachmentPick prepareAttachmentFiles(const QList<ChatAttachment> &current, const QStringList &paths);
// The chooser (purpose "agent_attachment"), then prepareAttachmentFiles.
[[nodiscard]] AttachmentPick pickAttachments(QWidget *context, const QList<ChatAttachment> &current);

// A file's text as UTF-8, bad sequences as U+FFFD (with one warning); throws
// std::runtime_error when the file cannot be read or is over the file limit.
[[nodiscard]] QString readTextTolerant(const QString &path);
// At most `limit` UTF-16 units (one fewer rather than half a surrogate pair) and the cut note.
[[nodiscard]] QString truncateAttachmentText(const QString &text, int limit, const QString &name);
[[nodiscard]] std::optional<QString> attachmentPromptText(const ChatAttachment &attachment);
// The turn's text with the attachments' parts appended; runs where it is called.
[[nodiscard]] QString promptWithAttachments(const QString &text, const QList<ChatAttachment> &attachments);
[[nodiscard]] std::optional<QString> imageToDataUrl(const QString &path);
[[nodiscard]] PreparedImages imageDataUrls(const QList<ChatAttachment> &attachments);

// The same two on a worker thread, for the send flow.
QCoro::Task<QString> buildPromptWithAttachments(QString text, QList<ChatAttachment> attachments);
QCoro::Task<PreparedImages> prepareImageAttachments(QList<ChatAttachment> attachments);

} // namespace corvana
