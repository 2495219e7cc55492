#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/market_catalogue.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace corvana {

class SkillStore;

enum class SkillCommandPromptReason { invalid, conflict };
[[nodiscard]] QString skillCommandPromptReasonText(SkillCommandPromptReason reason);

// What the installer asks the user when a command is missing, unusable or taken.
struct SkillCommandPrompt
{
    QString skillName;
    QString suggestedCommand;
    SkillCommandPromptReason reason = SkillCommandPromptReason::invalid;
    std::optional<QString> conflictingSkillName;
    std::optional<QString> conflictingCommand;
};

// The chosen command, or nothing when the user cancelled.
using SkillCommandPromptFn = std::function<QCoro::Task<std::optional<QString>>(SkillCommandPrompt)>;

// The installed skill, or no skill with a failure text ("已取消": the user
// cancelled the prompt, which screens drop silently).
struct SkillInstallResult
{
    std::optional<LocalSkill> skill;
    QString failure;
};

inline const QString kSkillInstallCancelled = QStringLiteral("已取消");
inline constexpr qint64 kMaxSkillMarkdownChars = 204'800;
inline constexpr qint64 kMaxSkillFileBytes = 204'800;
// Four bytes a character at most: anything larger cannot pass the character
// limit and is refused before it is read.
inline constexpr qint64 kMaxSkillMarkdownBytes = 819'200;

// How a Git installation runs git. Production: "git", https and ssh, 60 s.
struct GitCloneOptions
{
    QString program = QStringLiteral("git");
    QStringList protocols = {QStringLiteral("https"), QStringLiteral("ssh")};
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

inline const QString kGitUrlRefusal = QStringLiteral("仅支持 https 或 ssh 的 Git 地址");

// True for a URL of one of the protocols ("scheme://…", and "user@host:path"
// when ssh is among them); never one that git could read as an option.
[[nodiscard]] bool isAcceptedGitUrl(const QString &url, const QStringList &protocols);

QCoro::Task<SkillInstallResult> installFolderSkill(QString folder, SkillCommandPromptFn prompt);
QCoro::Task<SkillInstallResult> installGitSkill(QString url, SkillCommandPromptFn prompt,
                                                GitCloneOptions options = GitCloneOptions());
// Nothing when the prompt was cancelled; throws on a failure other than files
// that cannot be written (then the skill is registered without a folder).
QCoro::Task<std::optional<LocalSkill>> installMarketEntry(MarketSkill entry, SkillCommandPromptFn prompt);

// installMarketEntry with what it threw kept instead of thrown: no skill and
// no failure when the prompt was cancelled.
struct MarketInstallOutcome
{
    std::optional<LocalSkill> skill;
    std::exception_ptr failure;
};
QCoro::Task<MarketInstallOutcome> installMarketEntryCaught(MarketSkill entry, SkillCommandPromptFn prompt);

// "local_" + the time in microseconds, base 36.
[[nodiscard]] QString newLocalSkillId();

} // namespace corvana
