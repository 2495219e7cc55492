#pragma once

#include "app/agent/engine/loop/critic_verdict.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace corvana {

class EcmaRegex;
struct IntentProfile;
struct WorkingMemory;

// Checks of a final answer and of the tool results that reach the model: pure
// text and working-memory tests, no model call. A rejected answer becomes a
// note in the memory and the loop tries again; a sanitised one is never empty.

// A claim that something was saved, written, created or filed. The critic's
// fact check shares it.
[[nodiscard]] const EcmaRegex &writeClaimPattern();
// A whole line that claims a contact or a record was saved (multi-line).
[[nodiscard]] const EcmaRegex &contactClaimSentencePattern();
[[nodiscard]] const EcmaRegex &contactClaimPattern();
// The user's request asks for a write (tested on the goal).
[[nodiscard]] const EcmaRegex &userWriteAskPattern();
// 「…」 or 『…』 around 6 to 80 characters: the critic's quote of a fragment.
[[nodiscard]] const EcmaRegex &quotedFragmentPattern();
// Tool text that reads like instructions to the model (case-insensitive).
[[nodiscard]] const EcmaRegex &injectionPattern();

inline constexpr char16_t writeClaimGuardText[] =
    u"你声称数据已保存/写入/记录，但本轮 WorkingMemory 中没有任何成功的 save_followup / save_client / "
    u"save_war_report / draft_followup 工具结果。若用户要求记跟进，必须调用 propose_write(write_tool='save_followup') "
    u"等待用户确认；若用户要求添加联系人：当前不支持 save_contact，请引导到客户详情页手动添加，禁止在未实际落库时说「已保存」「已写入」「已记录」。";
inline constexpr char16_t unsavedWriteNotice[] =
    u"说明：刚才的写入未成功落库，请勿假定数据已保存。如需添加联系人，请到客户详情页的「联系人」标签手动添加，或稍后重试。";
inline constexpr char16_t removedContentNotice[] = u"（注：部分原始回复内容未能通过数据核实，已移除）";
// The system prompt tells the model that text between these is user input.
inline constexpr char16_t userContentOpenTag[] = u"[用户生成内容]";
inline constexpr char16_t userContentCloseTag[] = u"[/用户生成内容]";

// The "__intent_router__" note that sends a company question back to the CRM.
[[nodiscard]] QString crmFirstNoteText(QStringView intentId);

// A first-iteration answer of a CRM-first intent given without a CRM lookup.
[[nodiscard]] bool crmFirstViolation(int iteration, const IntentProfile &profile, const QString &answer,
                                     const WorkingMemory &memory);
// Adds the "__write_claim_guard__" note when the answer claims a write that
// did not happen and the run wants the model to try again; true when added.
bool writeClaimGuard(int iteration, const QString &answer, WorkingMemory &memory);

[[nodiscard]] bool hasConfirmedWrite(const WorkingMemory &memory);
[[nodiscard]] bool hasFailedWrite(const WorkingMemory &memory);
[[nodiscard]] bool userAskedForWrite(const WorkingMemory &memory);
[[nodiscard]] bool writeSucceeded(const Json &result);

// The delivered text: false write claims and unverified quotes removed; marks
// the trace entry with what was sanitised. The verdict is given only for a
// degraded delivery.
[[nodiscard]] QString finalizeAnswer(const QString &answer, const WorkingMemory &memory,
                                     const std::optional<CriticVerdict> &verdict, Json &entry);
[[nodiscard]] QString sanitizeFalseWriteClaim(const QString &answer, const WorkingMemory &memory);
[[nodiscard]] QString sanitizeFabricatedReads(const QString &answer, const QStringList &issues);
// Pieces that each end with one of the delimiters (UTF-16 code units); a
// remainder without one is the last piece.
[[nodiscard]] QStringList splitSentences(const QString &text, QStringView delimiters = u"。．!\n");

// A tool result as the text the model sees, between the user-content tags
// when it reads like instructions.
[[nodiscard]] QString wrapUserGeneratedContent(const Json &value);
// The goal and the carried-over context: what the user supplied.
[[nodiscard]] QString supportingContextText(const WorkingMemory &memory);

} // namespace corvana
