/*
 * Reads a win/loss review from JSON, picks the one that belongs to a deal and prepares it for
 * display. The review texts stay undecoded in SalesSummary; salesSummarySections parses them with
 * the lenient field readers, and formatSalesSummaryText builds its plain text from those sections
 * plus the counts and the creation time. The won flag comes from the caller and selects headings
 * and the factor field; it is not derived from the summary's outcome.
 */
#include "app/crm/deals/summary/sales_summary.h"

#include "app/core/json_reader.h"
#include "app/crm/deals/summary/ai_field_readers.h"

namespace corvana {

SalesSummary SalesSummary::fromJson(const Json &data)
{
    return fromReader(readObject(data, QStringLiteral("sales_summary")));
}

// Fields that may be absent go into optional members, which later decide whether a section or line
// appears at all.
SalesSummary SalesSummary::fromReader(const JsonReader &r)
{
    SalesSummary s;
    s.id = r.text("id");
    s.companyId = r.text("company_id");
    s.projectId = r.optText("project_id");
    s.outcome = r.text("outcome");
    s.summaryJson = r.optText("summary_json");
    s.customerPainPoints = r.optText("customer_pain_points");
    s.decisionChain = r.optText("decision_chain");
    s.customerUltimateReason = r.optText("customer_ultimate_reason");
    s.keyObjections = r.optText("key_objections");
    s.turningPoints = r.optText("turning_points");
    s.effectiveActions = r.optText("effective_actions");
    s.ineffectiveActions = r.optText("ineffective_actions");
    s.competitorAnalysis = r.optText("competitor_analysis");
    s.winDifferentiator = r.optText("win_differentiator");
    s.lossDifferentiator = r.optText("loss_differentiator");
    s.replicableStrategies = r.optText("replicable_strategies");
    s.bestPractices = r.optText("best_practices");
    s.keySuccessFactors = r.optText("key_success_factors");
    s.keyFailureReasons = r.optText("key_failure_reasons");
    s.improvementPoints = r.optText("improvement_points");
    s.cycleDays = r.optTruncated("cycle_days");
    s.stageChangesCount = r.optTruncated("stage_changes_count");
    s.followupCount = r.optTruncated("followup_count");
    s.avgResponseHours = r.optNumber("avg_response_hours");
    s.firstResponseHours = r.optNumber("first_response_hours");
    s.status = r.text("status");
    s.errorMessage = r.optText("error_message");
    s.createdAt = r.dateTime("created_at");
    return s;
}

SalesSummaryMatch salesSummaryForDeal(const QList<SalesSummary> &summaries, const std::optional<QString> &stage,
                                      const std::optional<QString> &dealId, bool fallBack)
{
    // Without a deal id the first summary in the list is taken, whatever its project or outcome,
    // and it is not flagged as a fallback.
    if (!dealId || dealId->isEmpty()) {
        if (summaries.isEmpty())
            return {};
        return {summaries.front(), false};
    }
    for (const SalesSummary &s : summaries) {
        // The deal id is known to be set and non-empty here, so a summary without a project id
        // cannot match.
        if (s.projectId == dealId)
            return {s, false};
    }
    // The fallback runs only after the whole list was searched for the deal itself, so an exact
    // match wins wherever it stands. It accepts only summaries tied to no project whose outcome
    // equals the stage, and the true flag tells the caller that the match is indirect.
    if (fallBack && stage) {
        for (const SalesSummary &s : summaries) {
            if (!s.projectId && s.outcome == *stage)
                return {s, true};
        }
    }
    return {};
}

SalesSummarySections salesSummarySections(const SalesSummary &summary, bool won)
{
    SalesSummarySections out;
    // Every list is read through the fence-aware reader: the model nearly
    // always wraps its arrays in a code fence, which the strict one rejects.
    if (summary.customerPainPoints)
        out.painPoints = parseAiFencedStringList(*summary.customerPainPoints);
    if (summary.customerUltimateReason)
        out.reason = cleanAiText(*summary.customerUltimateReason);
    // Tests whether the fields were present, not whether they hold anything: pain points of []
    // give an empty list and still count as insight.
    out.hasInsight = out.painPoints || out.reason;
    out.reasonLabel = won ? QStringLiteral("选择原因") : QStringLiteral("流失原因");

    // Either field sets this, while the list below is read only from the one that won selects. A
    // won deal with only failure reasons has hasFactors true and no factors.
    out.hasFactors = summary.keySuccessFactors || summary.keyFailureReasons;
    out.factorTitle = won ? QStringLiteral("成功因素") : QStringLiteral("失败原因");
    const auto &factorField = won ? summary.keySuccessFactors : summary.keyFailureReasons;
    if (factorField)
        out.factors = parseAiFencedStringList(*factorField);

    if (summary.effectiveActions && !summary.effectiveActions->isEmpty()) {
        QStringList actions;
        // The list reader can return items with escaped breaks or inner fence markers, for
        // instance when the text was no valid JSON, so each item is cleaned once more.
        for (const QString &item : parseAiFencedStringList(*summary.effectiveActions))
            actions.append(cleanAiText(item));
        out.effectiveActions = actions;
    }
    if (summary.improvementPoints)
        out.improvement = improvementText(*summary.improvementPoints);
    return out;
}

QString formatSalesSummaryText(const std::optional<SalesSummary> &summary, const QString &clientName, bool won)
{
    if (!summary)
        return {};
    const SalesSummarySections sections = salesSummarySections(*summary, won);
    QString out;
    // Ends each text with a break, so an empty argument makes a blank line.
    auto line = [&out](const QString &text) { out += text + QLatin1Char('\n'); };

    line(QStringLiteral("【") + (won ? QStringLiteral("成交总结") : QStringLiteral("流失分析")) + QStringLiteral("】")
         + clientName);
    // The time is converted once and all its parts are read from that local value, so date and
    // clock agree.
    const DateTime at = summary->createdAt.toLocal();
    line(QStringLiteral("生成时间：") + QString::number(at.year()) + QStringLiteral("年") + twoDigits(at.month())
         + QStringLiteral("月") + twoDigits(at.day()) + QStringLiteral("日 ") + twoDigits(at.hour())
         + QLatin1Char(':') + twoDigits(at.minute()) + QLatin1Char(':') + twoDigits(at.second()));
    line({});
    // Each count has its own line only when it is set; a stored 0 is still printed.
    if (summary->cycleDays)
        line(QStringLiteral("销售周期：") + QString::number(*summary->cycleDays) + QStringLiteral(" 天"));
    if (summary->followupCount)
        line(QStringLiteral("跟进次数：") + QString::number(*summary->followupCount) + QStringLiteral(" 次"));
    if (summary->stageChangesCount)
        line(QStringLiteral("阶段变更：") + QString::number(*summary->stageChangesCount) + QStringLiteral(" 次"));
    line({});

    // The heading depends on hasInsight alone, so it can stand without a line below it when the
    // pain points are empty and there is no reason.
    if (sections.hasInsight) {
        line(QStringLiteral("【客户洞察】"));
        if (sections.painPoints && !sections.painPoints->isEmpty())
            line(QStringLiteral("真实痛点：") + sections.painPoints->join(QStringLiteral("、")));
        if (sections.reason)
            line(sections.reasonLabel + QStringLiteral("：") + *sections.reason);
        line({});
    }
    // Checks the list itself instead of hasFactors, which can be true with nothing to show.
    if (!sections.factors.isEmpty()) {
        line(QStringLiteral("【") + sections.factorTitle + QStringLiteral("】"));
        for (const QString &factor : sections.factors)
            line(QStringLiteral("• ") + factor);
        line({});
    }
    if (sections.effectiveActions && !sections.effectiveActions->isEmpty()) {
        line(QStringLiteral("【有效动作】"));
        // At most the first three actions are written; a shorter list is written whole.
        for (const QString &action : sections.effectiveActions->mid(0, 3))
            line(QStringLiteral("✓ ") + action);
        line({});
    }
    if (!sections.improvement.isEmpty()) {
        line(QStringLiteral("【改进建议】"));
        // The improvement text may already span several lines with its own bullets, so it is added
        // as one block.
        line(sections.improvement);
    }
    return out;
}

} // namespace corvana
