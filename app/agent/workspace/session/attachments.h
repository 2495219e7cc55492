#pragma once

#include "app/agent/workspace/session/chat_message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace corvana {

// The images of a send as data URLs, and the names of those that could not be read.
struct PreparedImages
{
    QStringList dataUrls;
    QStringList failedNames;
};

// Until the composer's attachment reading lands: the prompt is the text with
// one line per attachment name, and no image is read.
inline QCoro::Task<QString> buildPromptWithAttachments(QString text, QList<ChatAttachment> attachments)
{
    for (const ChatAttachment &a : attachments)
        text += QStringLiteral("\n[附件] ") + a.name;
    co_return text;
}

inline QCoro::Task<PreparedImages> prepareImageAttachments(QList<ChatAttachment> attachments)
{
    Q_UNUSED(attachments)
    co_return PreparedImages{};
}

} // namespace corvana
