#pragma once

#include "app/agent/skills/skill_picker_dialog.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/markdown/grapheme_text.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class QVariantAnimation;

namespace corvana {

class BusyRing;
class ColorTween;
class IconButton;
class StyledLabel;

// Holds a plain-text field to a number of user-perceived characters with
// the usual length-limiting rule: an edit that would go over the limit is
// cut to it, and typing on at the limit keeps the text as it was. The input
// method's phrase is judged when it is committed (the preedit is not text yet).
class ComposerLengthLimiter : public QObject
{
    Q_OBJECT
public:
    ComposerLengthLimiter(QPlainTextEdit *field, int maxChars, std::function<void()> onLimit);

    // User-perceived characters of the field now.
    [[nodiscard]] int count() const { return m_graphemes.count(); }

Q_SIGNALS:
    // After each edit has been judged (and cut where it went over).
    void changed();

private:
    void onContentsChanged();
    void rememberCursor();

    QPlainTextEdit *m_field;
    int m_max;
    std::function<void()> m_onLimit;
    GraphemeText m_graphemes;
    QString m_lastText;
    int m_lastCursor = 0;
    bool m_lastHadSelection = false;
    bool m_applying = false;
};

// The composer's rounded frame; while the field has focus its border turns
// to the accent with a soft glow, animated.
class ComposerFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ComposerFrame(QWidget *parent = nullptr);
    void setFocused(bool focused);
    [[nodiscard]] bool isFocused() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QVariantAnimation *m_animation;
    qreal m_progress = 0;
    bool m_focused = false;
};

// Send and stop in one round button.
class ComposerSendButton : public Clickable
{
    Q_OBJECT
public:
    enum class Look { blocked, idle, sending, stop };

    explicit ComposerSendButton(QWidget *parent = nullptr);
    void setLook(Look look, bool hasContent, const QString &tooltip, std::function<void()> action);
    [[nodiscard]] Look look() const { return m_look; }
    [[nodiscard]] bool hasContent() const { return m_hasContent; }
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] QColor targetFill() const;

    Look m_look = Look::idle;
    bool m_hasContent = false;
    ColorTween *m_fill;
    BusyRing *m_ring;
};

// One attachment: a thumbnail (decoded off the UI thread at chip size) or
// the icon of its kind, the name, the size and a close icon.
class ComposerAttachmentChip : public QWidget
{
    Q_OBJECT
public:
    ComposerAttachmentChip(const ChatAttachment &attachment, std::function<void()> onRemove, QWidget *parent = nullptr);
    [[nodiscard]] const QString &attachmentId() const { return m_id; }
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    // The thumbnail once it was decoded (null before, or when it failed).
    [[nodiscard]] bool hasThumbnail() const { return m_thumbnailShown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startThumbnail(const QString &path);

    QString m_id;
    QLabel *m_thumb = nullptr;
    IconButton *m_kind = nullptr;
    StyledLabel *m_name;
    IconButton *m_close;
    bool m_thumbnailShown = false;
};

// One row of the slash menu: icon, "/" + command, the name.
class SlashMenuRow : public Clickable
{
    Q_OBJECT
public:
    SlashMenuRow(const SlashCommandEntry &entry, std::function<void()> onTap, QWidget *parent = nullptr);
    [[nodiscard]] const SlashCommandEntry &entry() const { return m_entry; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SlashCommandEntry m_entry;
};

// The bordered box of up to five slash rows.
class SlashMenu : public QWidget
{
    Q_OBJECT
public:
    explicit SlashMenu(std::function<void(const SlashCommandEntry &)> onSelect, QWidget *parent = nullptr);
    void setEntries(const QList<SlashCommandEntry> &entries);
    [[nodiscard]] QList<SlashMenuRow *> rows() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(const SlashCommandEntry &)> m_onSelect;
    QVBoxLayout *m_rows;
};

} // namespace corvana
