/*
 * Turns typed text into slash-menu entries and into the text of a turn, keeps unsent drafts by
 * partner id, and refreshes the cached cloud skills. One shared pattern decides what counts as a
 * slash word, so the menu and the bare-word test agree. Taking a draft removes it from the hash,
 * while peeking returns a copy and leaves it there.
 */
#include "app/agent/workspace/view/composer/composer_state.h"

#include "app/agent/skills/cloud_skills.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/api_client.h"
#include "app/core/date_time.h"
#include "app/core/feature_flags.h"

#include <QRegularExpression>

namespace corvana {

namespace {

const QRegularExpression &slashWordPattern()
{
    // Built once, on first use. "/rep" captures "rep" and a lone "/" captures an empty word, while
    // "/rep now" fails on the inner space.
    static const QRegularExpression pattern(QStringLiteral("^/(\\S*)$"));
    return pattern;
}

constexpr qint64 kCloudSkillRefreshUs = 300LL * 1000 * 1000;

} // namespace

bool isBareSlashWord(const QString &text)
{
    return slashWordPattern().match(text.trimmed()).hasMatch();
}

QList<SlashCommandEntry> slashQuery(const QString &text, const QList<SlashCommandEntry> &skills)
{
    const QRegularExpressionMatch match = slashWordPattern().match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const QString query = match.captured(1).toLower();
    QList<SlashCommandEntry> entries;
    for (const SlashCommandEntry &skill : skills) {
        // An empty word is a prefix of every command, so a lone "/" lists the first skills in
        // their given order.
        if (skill.commandKey.toLower().startsWith(query) || skill.name.toLower().contains(query))
            entries.append(skill);
        if (entries.size() == kSlashMenuRows)
            break;
    }
    return entries;
}

QString composerMessage(const QString &trimmedText, const std::optional<SlashCommandEntry> &skill)
{
    if (!skill)
        return trimmedText.isEmpty() ? QStringLiteral("请分析附件内容") : trimmedText;
    return QLatin1Char('/') + skill->commandKey + QLatin1Char(' ')
        + (trimmedText.isEmpty() ? QStringLiteral("（见附件）") : trimmedText);
}

QString attachmentChipName(const QString &name)
{
    if (name.size() <= 28)
        return name;
    // Sizes are UTF-16 units: a name of 29 becomes 27 plus the ellipsis, 28 in all.
    return name.left(27) + QStringLiteral("…");
}

std::optional<ComposerDraft> ComposerDraftSwitch::take(const QString &partnerId)
{
    const auto it = m_drafts.find(partnerId);
    if (it == m_drafts.end())
        return std::nullopt;
    // Moved out first, because erasing destroys the stored draft and invalidates the iterator.
    ComposerDraft draft = std::move(*it);
    m_drafts.erase(it);
    return draft;
}

void ComposerDraftSwitch::appendAttachments(const QString &partnerId, const QList<ChatAttachment> &attachments)
{
    // Indexing creates an empty draft when the partner has none, so late attachments still find a
    // place.
    ComposerDraft &draft = m_drafts[partnerId];
    draft.attachments.append(attachments);
}

std::optional<ComposerDraft> ComposerDraftSwitch::peek(const QString &partnerId) const
{
    const auto it = m_drafts.constFind(partnerId);
    if (it == m_drafts.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<bool> CloudSkillCacheRefresh::refresh()
{
    if (!ApiClient::instance().isLoggedIn() || !shouldUseLocalAgent())
        co_return false;
    const qint64 now = DateTime::now().microsecondsSinceEpoch();
    if (m_lastStartUs && now - *m_lastStartUs < kCloudSkillRefreshUs)
        co_return false;
    m_lastStartUs = now;
    // Nothing of this object is touched after the fetch: the composer may be gone.
    auto fetching = fetchCloudSkills();
    // When no list comes back the old cache stays as it was, and the call still returns true.
    const std::optional<QList<Json>> skills = co_await fetching;
    // The skills page keeps the same list: a skill the space switched off is no slash command.
    if (skills)
        SkillStore::instance().saveCloudSkillsCache(enabledCloudSkills(*skills));
    co_return true;
}

} // namespace corvana
