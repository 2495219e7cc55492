/*
 * Runs the sub-goals of a split request one after another on the same engine and joins their
 * replies into one answer. tryDecompose returns nothing when the plan has fewer than two goals,
 * which leaves the request to the caller. runSubGoals shares out the iterations, records one
 * result per part that ran and ends early on a pause or a stop; runDecomposed maps its outcome to
 * the run result, or to a degraded one if an exception escapes. The engine is used after awaits
 * without a null test, so it must be valid until the task ends.
 */
#include "app/agent/engine/goals/goal_decomposer.h"

#include "app/core/api_errors.h"

#include <QSet>
#include <QStringList>

namespace corvana {

namespace {

const QString noAnswerText = QStringLiteral("未能处理您的请求，请尝试分步提问。");
const QString failedRunText = QStringLiteral("智能编排遇到错误，请稍后重试或改用快捷指令。");
const QString sectionRule = QStringLiteral("\n\n---\n\n");

// Iterations of a whole turn, shared out among the parts.
constexpr qint64 turnIterations = 8;

// The part is waiting for the user, so runSubGoals returns at once instead of starting the next
// part.
bool isPausing(const QString &status)
{
    return status == u"awaiting_confirm" || status == u"clarifying";
}

// "degraded" is not in this set because such a part still has an answer; synthesizeSubGoalAnswers
// marks it in a branch of its own.
bool isProblem(const QString &status)
{
    return status == u"failed" || status == u"stale" || status == u"budget_exceeded" || status == u"interrupted";
}

QString problemLabel(const QString &status)
{
    if (status == u"failed")
        return QStringLiteral("执行失败");
    if (status == u"stale")
        return QStringLiteral("多次尝试无进展");
    if (status == u"budget_exceeded")
        return QStringLiteral("credit 限额");
    if (status == u"interrupted")
        return QStringLiteral("已中断");
    return status;
}

// How a part's run ended for the plan. The engine's guard answers a time-out,
// a model failure or an error without a plan status, and a stopped turn as a
// model failure with the cancel status: read as they are, both would count as
// done and let the next part run.
QString partStatusOf(const EngineRunOutcome &outcome)
{
    const std::optional<qint64> code =
        outcome.data.is_object() ? json::intAt(outcome.data, "statusCode") : std::nullopt;
    // This has to come before the status test: a stopped turn also carries a failure status and
    // would read as "failed", after which the loop goes on to the next part instead of ending.
    if (code == 499)
        return QStringLiteral("interrupted");
    if (outcome.status == u"timeout" || outcome.status == u"llm_error" || outcome.status == u"error")
        return QStringLiteral("failed");
    return outcome.planStatus.isEmpty() ? QStringLiteral("done") : outcome.planStatus;
}

Json decompositionData(const std::vector<SubGoalResult> &results)
{
    Json list = Json::array();
    for (const SubGoalResult &r : results) {
        list.push_back(Json{{"index", r.index},
                            {"goal_text", json::toStd(r.goalText)},
                            {"intent_id", json::toStd(r.intentId)},
                            {"plan_status", json::toStd(r.planStatus)}});
    }
    Json data = Json::object();
    data["decomposition"] = true;
    // Counts the parts that have a result, not the planned ones: a stop after the first of three
    // gives 1.
    data["sub_goal_count"] = results.size();
    data["sub_goal_results"] = std::move(list);
    return data;
}

// The paused part's proposal or question over the plan's map: the confirm and
// clarify cards read these keys as they read them of a plain run.
Json pausedData(const std::vector<SubGoalResult> &results, const Json &partData)
{
    Json data = decompositionData(results);
    if (!partData.is_object())
        return data;
    static constexpr const char *keys[] = {"cards", "write_tool", "write_args", "preview",
                                           "working_memory_id", "type", "pausedAction"};
    for (const char *key : keys) {
        // A key the part did not set stays absent rather than becoming null, so readers can tell
        // by its presence.
        if (const auto it = partData.find(key); it != partData.end())
            data[key] = *it;
    }
    return data;
}

bool cancelled(const ReactEngine &engine)
{
    // An engine without a probe counts as not cancelled.
    return engine.cancelProbe && engine.cancelProbe();
}

} // namespace

QString synthesizeSubGoalAnswers(const std::vector<SubGoal> &subGoals, const std::vector<SubGoalResult> &results,
                                 bool truncated)
{
    if (results.empty())
        return noAnswerText;
    QStringList sections;
    // Walks the planned goals rather than the results, so a part that was not reached still gets
    // its section, with a note that it has not run.
    for (const SubGoal &goal : subGoals) {
        const QString heading =
            QStringLiteral("### 第 ") + QString::number(goal.index + 1) + QStringLiteral(" 部分：") + goal.goalText;
        const SubGoalResult *result = nullptr;
        // Matches by index, not by position. The search does not stop at a hit, so the later of
        // two results with the same index would be used.
        for (const SubGoalResult &r : results)
            if (r.index == goal.index)
                result = &r;
        if (!result) {
            sections << heading + QStringLiteral("\n\n（该部分尚未执行）");
            continue;
        }
        QString body = result->text.trimmed();
        if (body.isEmpty())
            body = QStringLiteral("（该部分未生成有效回复）");
        if (isProblem(result->planStatus)) {
            body = (QStringLiteral("⚠️ 第 ") + QString::number(goal.index + 1) + QStringLiteral(" 部分未能完成（")
                    + problemLabel(result->planStatus) + QStringLiteral("）。\n\n") + body)
                       .trimmed();
        } else if (result->planStatus == u"degraded") {
            body = QStringLiteral("（该部分为降级回复）\n\n") + body;
        }
        sections << heading + QStringLiteral("\n\n") + body;
    }
    QString text = sections.join(sectionRule);
    if (truncated)
        text += sectionRule + QStringLiteral("> 提示：您的请求包含较多子任务，已按上限截断。建议拆成多条消息发送。");
    return text;
}

// A pause in the last part outranks earlier problems, because the user still has to answer it. A
// problem in the last part becomes "degraded" once there are results to show; without results its
// own status is passed on.
QString overallPlanStatus(const QString &lastStatus, const std::vector<SubGoalResult> &results)
{
    if (isPausing(lastStatus))
        return lastStatus;
    if (isProblem(lastStatus))
        return results.empty() ? lastStatus : QStringLiteral("degraded");
    // Catches a problem that a later success would hide: "failed" followed by "done" still gives
    // "degraded".
    for (const SubGoalResult &r : results)
        if (isProblem(r.planStatus))
            return QStringLiteral("degraded");
    return QStringLiteral("done");
}

QCoro::Task<std::optional<LocalRunResult>> GoalDecomposer::tryDecompose(ReactEngine *engine, bool traced,
                                                                       QString text, Json history, QString traceId)
{
    DecompositionPlan plan = planDecomposition(text);
    if (plan.subGoals.size() < 2)
        co_return std::nullopt;
    auto running = runDecomposed(engine, traced, std::move(text), std::move(plan), std::move(history),
                                 std::move(traceId));
    LocalRunResult result = co_await running;
    co_return result;
}

QCoro::Task<LocalRunResult> GoalDecomposer::runDecomposed(ReactEngine *engine, bool traced, QString text,
                                                          DecompositionPlan plan, Json history, QString traceId)
{
    EngineRunRequest base;
    base.text = text;
    base.sessionId = QStringLiteral("local-agent");
    base.history = std::move(history);
    base.maxIterations = turnIterations;
    const QString lastIntent = plan.subGoals.empty() ? QString() : plan.subGoals.back().intentId;

    std::optional<EngineRunOutcome> outcome;
    // Exceptions from a single part's run are already turned into a failed result inside
    // runSubGoals. What arrives here was thrown around those runs, for example by the cancel
    // probe, and costs the whole answer.
    try {
        auto running = runSubGoals(engine, plan.subGoals, std::move(base), plan.truncated);
        outcome = co_await running;
    } catch (...) {
        // The degraded answer below, like a failed plain run.
    }
    LocalRunResult result;
    result.source = QStringLiteral("decomposed");
    result.traceId = traceId;
    if (!outcome) {
        result.text = failedRunText;
        result.status = QStringLiteral("degraded");
        result.degraded = true;
        co_return result;
    }
    // The probe is asked again after the run, so a turn stopped in its last part uploads no trace.
    if (traced && !cancelled(*engine))
        startRunTraceUpload(QStringLiteral("decomposed"), text, *outcome);
    result.text = outcome->text;
    // This is the intent of the last planned part, even if the run paused or stopped before
    // reaching it.
    if (!lastIntent.isEmpty())
        result.intent = lastIntent;
    // The plan status only sets this flag, while the status below is the last part's reply type. A
    // failed part followed by a good one can thus give degraded = true with status "stop".
    result.degraded = outcome->planStatus == u"degraded" || outcome->planStatus == u"budget_exceeded";
    result.creditUsed = outcome->creditUsed;
    result.status = outcome->status;
    result.iterations = outcome->iterations;
    result.data = outcome->data;
    co_return result;
}

QCoro::Task<EngineRunOutcome> GoalDecomposer::runSubGoals(ReactEngine *engine, std::vector<SubGoal> subGoals,
                                                          EngineRunRequest baseRequest, bool truncated)
{
    if (subGoals.empty()) {
        EngineRunOutcome none;
        none.text = noAnswerText;
        none.planStatus = QStringLiteral("done");
        none.status = QStringLiteral("stop");
        none.data = Json{{"decomposition", true}, {"sub_goal_count", 0}};
        co_return none;
    }

    std::vector<SubGoalResult> results;
    QString lastStatus = QStringLiteral("done");
    QString lastReplyType = QStringLiteral("stop");
    qint64 creditSum = 0;
    qint64 iterationsUsed = 0;
    // back() needs at least one goal, which the early return above ensures.
    const int lastIndex = subGoals.back().index;

    for (const SubGoal &goal : subGoals) {
        // A stop between two parts: the rest never starts.
        if (!results.empty() && cancelled(*engine)) {
            lastStatus = QStringLiteral("interrupted");
            break;
        }
        // The first part may use the whole turn; a later one what is left,
        // but never fewer than 2 (the last never fewer than 4).
        qint64 budget = goal.index == lastIndex ? 4 : 2;
        // With three parts the first gets 8. If it uses 5, the second gets 3; if that uses all 3,
        // nothing remains and the last still gets its minimum of 4. The sum can therefore pass
        // turnIterations, here 5 + 3 + 4 = 12.
        const qint64 remaining = turnIterations - iterationsUsed;
        if (remaining > 0 && remaining > budget)
            budget = remaining;

        EngineRunRequest request;
        request.text = goal.goalText;
        request.sessionId = QStringLiteral("local-agent");
        // Copied, not moved, since each later part needs it too. Answers of earlier parts are not
        // added, so a part can't refer to them.
        request.history = baseRequest.history;
        request.maxIterations = int(budget);

        std::optional<EngineRunOutcome> outcome;
        QString failure;
        try {
            auto running = engine->runTurn(std::move(request));
            outcome = co_await running;
        } catch (...) {
            // Has to be called inside the handler: once it is left, std::current_exception() no
            // longer returns this exception.
            failure = describeException(std::current_exception());
        }
        if (!outcome) {
            results.push_back(SubGoalResult{goal.index, goal.goalText, goal.intentId,
                                            QStringLiteral("子目标执行失败：") + failure, QStringLiteral("failed")});
            lastReplyType = QStringLiteral("error");
            lastStatus = QStringLiteral("failed");
            // A part that threw does not stop the others. It reports no outcome, so it adds
            // nothing to the credit or iteration sums and the next budget is not reduced by it.
            continue;
        }

        const QString status = partStatusOf(*outcome);
        results.push_back(SubGoalResult{goal.index, goal.goalText, goal.intentId, outcome->text, status});
        lastStatus = status;
        lastReplyType = outcome->status;
        creditSum += outcome->creditUsed;
        iterationsUsed += outcome->iterations;

        // The paused reply carries only this part's text, so the user sees the question alone.
        // Credit and iterations are the sums so far, and the data still lists the earlier parts.
        if (isPausing(status)) {
            EngineRunOutcome paused;
            paused.text = outcome->text;
            paused.status = lastReplyType;
            paused.planStatus = lastStatus;
            paused.iterations = iterationsUsed;
            paused.creditUsed = creditSum;
            paused.data = pausedData(results, outcome->data);
            co_return paused;
        }
        // Leaves the loop but not the function: the answers collected so far are still joined
        // below.
        if (status == u"interrupted")
            break;
    }

    EngineRunOutcome joined;
    joined.text = synthesizeSubGoalAnswers(subGoals, results, truncated);
    // Judges all results together, whereas the status below is only the reply type of the last
    // part that ran.
    joined.planStatus = overallPlanStatus(lastStatus, results);
    joined.status = lastReplyType;
    joined.iterations = iterationsUsed;
    joined.creditUsed = creditSum;
    joined.data = decompositionData(results);
    co_return joined;
}

} // namespace corvana
