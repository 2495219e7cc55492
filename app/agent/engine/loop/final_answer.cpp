/*
 * Decides whether a drafted answer ends the run. Two guards look at it first, then the critic
 * where the profile and the answer call for one; a refusal at any of these points records a trace
 * entry and returns no result. An answer that gets through is finalized, delivered through the
 * model caller and packed into the result with the run's totals. Memory and trace live in the
 * shared run state, so rejections and credit add up across calls.
 */
#include "app/agent/engine/loop/answer_guards.h"
#include "app/agent/engine/loop/critic.h"
#include "app/agent/engine/loop/react_loop.h"
#include "app/agent/engine/routing/intent_table.h"

namespace corvana {

QCoro::Task<std::optional<ReactRunResult>> ReactLoop::finalAnswerStep(ReactRunState &state, int iteration,
                                                                     QString answer, Json entry)
{
    WorkingMemory &memory = state.memory();
    const IntentProfile &profile = *state.profile;
    if (crmFirstViolation(iteration, profile, answer, memory)) {
        memory.addNote(iteration, QStringLiteral("__intent_router__"), crmFirstNoteText(profile.intentId));
        entry["action"] = "intent_first_turn_tool_required";
        state.trace.push_back(std::move(entry));
        co_return std::nullopt;
    }
    if (writeClaimGuard(iteration, answer, memory)) {
        entry["action"] = "false_write_claim_rejected";
        state.trace.push_back(std::move(entry));
        co_return std::nullopt;
    }

    // Set before the review, so an answer the critic rejects stays here as the last one; those
    // stopped by the two guards above never reach it.
    memory.lastAnswer = answer;
    bool degraded = false;
    std::optional<CriticVerdict> verdict;
    if (!profile.lightweight && criticNeeded(answer, memory)) {
        Json event{{"iteration", iteration}, {"status", "checking"}};
        co_await state.sendEvent(QStringLiteral("critic"), std::move(event));
        // The review takes its own copy of the memory, while the ledger is passed by pointer so
        // that a later review can reuse the tool results already read.
        auto reviewing = Critic::review(answer, profile.intentId, state.in.criticCaller, state.in.userInput, memory,
                                        &state.facts);
        verdict = co_await reviewing;
        // Added before the verdict is judged, so rejected rounds count towards the run's credit as
        // well.
        if (verdict->creditUsed > 0)
            memory.creditUsed += verdict->creditUsed;
        const Json issues = json::fromStringList(verdict->issues);
        entry["critic"] = Json{{"passed", verdict->passed}, {"severity", json::toStd(verdict->severity)}, {"issues", issues}};
        // Both conditions are needed: a verdict that did not pass but has another severity only
        // sends a warning, and the answer still goes out.
        const bool failed = !verdict->passed && verdict->severity == u"fail";
        if (failed) {
            memory.criticRejections += 1;
            // The count is raised first, so failures 1 and 2 send the answer back and failure 3
            // lets it through as degraded. The count is not reset here after a pass.
            if (memory.criticRejections <= 2) {
                Json event{{"iteration", iteration},
                           {"status", "rejected"},
                           {"passed", false},
                           {"severity", json::toStd(verdict->severity)},
                           {"issues", issues}};
                co_await state.sendEvent(QStringLiteral("critic"), std::move(event));
                memory.addNote(iteration, QStringLiteral("__critic__"),
                        QStringLiteral("审查未通过: ") + verdict->issues.join(QStringLiteral("; "))
                            + QStringLiteral("。请基于工具返回的真实数据重新生成回复，不要编造数据。"));
                Json rejected = entry;
                rejected["action"] = "critic_rejected";
                state.trace.push_back(std::move(rejected));
                co_return std::nullopt;
            }
            Json event{{"iteration", iteration},
                       {"status", "degraded_pass"},
                       {"passed", false},
                       {"reject_count", memory.criticRejections}};
            co_await state.sendEvent(QStringLiteral("critic"), std::move(event));
            degraded = true;
        } else if (verdict->passed) {
            Json event{{"iteration", iteration},
                       {"status", "passed"},
                       {"passed", true},
                       {"severity", json::toStd(verdict->severity)}};
            co_await state.sendEvent(QStringLiteral("critic"), std::move(event));
        } else {
            Json event{{"iteration", iteration},
                       {"status", "warning"},
                       {"passed", false},
                       {"severity", "warning"},
                       {"warning_count", 1},
                       {"issues", issues}};
            co_await state.sendEvent(QStringLiteral("critic"), std::move(event));
        }
    }

    entry["action"] = "final_answer";
    if (degraded)
        entry["degraded"] = true;
    // The verdict is handed over only for a degraded answer; after a pass or a warning the
    // argument is empty. This has to come before the entry is moved into the trace.
    const QString text = finalizeAnswer(answer, memory, degraded ? verdict : std::optional<CriticVerdict>(), entry);
    state.trace.push_back(std::move(entry));
    memory.metadata.erase("resuming_after_confirm");
    state.in.modelCaller.deliverFinalText(text);

    ReactRunResult result;
    result.text = text;
    result.status = degraded ? QStringLiteral("degraded") : QStringLiteral("done");
    result.creditUsed = memory.creditUsed;
    result.iterations = iteration;
    result.workingMemory = memory;
    // Copied after the final entry was appended, so the result's trace includes this step.
    result.trace = state.trace;
    co_return result;
}

} // namespace corvana
