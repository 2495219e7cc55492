#pragma once

#include "app/agent/skills/skill_picker_dialog.h"
#include "app/agent/workspace/session/chat_message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

inline constexpr int kComposerMaxChars = 2000;
inline constexpr int kComposerCounterFrom = 1800;
inline constexpr int kSlashMenuRows = 5;

// One partner's unsent input.
struct ComposerDraft
{
    QString text;
    QList<ChatAttachment> attachments;
    std::optional<SlashCommandEntry> skill;
    bool planMode = false;
};

// The trimmed text is one slash word ("/rep"), spaces around it aside.
[[nodiscard]] bool isBareSlashWord(const QString &text);
// The menu for the field text: up to five skills whose command starts with
// the slash word or whose name contains it, any case; none when the text is
// not a slash word.
[[nodiscard]] QList<SlashCommandEntry> slashQuery(const QString &text, const QList<SlashCommandEntry> &skills);
// The turn's text: the trimmed text (or "请分析附件内容"), or with a skill
// "/" + command + " " + (the trimmed text or "（见附件）").
[[nodiscard]] QString composerMessage(const QString &trimmedText, const std::optional<SlashCommandEntry> &skill);
// The chip's name: whole up to 28 characters, else 27 and "…".
[[nodiscard]] QString attachmentChipName(const QString &name);

// The drafts of the partners not shown; a draft is restored once.
class ComposerDraftSwitch
{
public:
    void store(const QString &partnerId, ComposerDraft draft) { m_drafts.insert(partnerId, std::move(draft)); }
    [[nodiscard]] std::optional<ComposerDraft> take(const QString &partnerId);
    // Late picks for a partner left meanwhile: its draft keeps the rest.
    void appendAttachments(const QString &partnerId, const QList<ChatAttachment> &attachments);
    [[nodiscard]] bool contains(const QString &partnerId) const { return m_drafts.contains(partnerId); }
    [[nodiscard]] std::optional<ComposerDraft> peek(const QString &partnerId) const;

private:
    QHash<QString, ComposerDraft> m_drafts;
};

// The cloud skill cache fetched again after a send: signed in with the agent
// on the device, at most once per 300 s (the start is noted before the fetch,
// so a failed one waits too). True when a refresh ran.
class CloudSkillCacheRefresh
{
public:
    QCoro::Task<bool> refresh();

private:
    std::optional<qint64> m_lastStartUs;
};

} // namespace corvana
