#pragma once

#include "app/agent/workspace/session/chat_message.h"

#include <QList>
#include <QString>

namespace corvana {

// What the send flow reads and fills of the composer; the composer view
// implements it.
class ComposerHandle
{
public:
    virtual ~ComposerHandle() = default;

    [[nodiscard]] virtual bool isShown() const = 0;
    [[nodiscard]] virtual QString currentText() const = 0;
    virtual void clearInput() = 0;
    virtual void setText(const QString &text) = 0;
    virtual void setTextAndFocus(const QString &text) = 0;
    [[nodiscard]] virtual bool planMode() const = 0;
    // Clears the field only while it still holds `text` (nothing typed since).
    virtual void clearIfUnchanged(const QString &text) = 0;
    // Puts the last sent text back unless the user typed something since.
    virtual void restoreLastSent(const QString &text) = 0;
    virtual void restoreLastAttachments(const QList<ChatAttachment> &attachments) = 0;
};

} // namespace corvana
