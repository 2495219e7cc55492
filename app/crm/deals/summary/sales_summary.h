#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvana {

class JsonReader;

// The AI win/loss review of a closed deal, as the backend lists it. The list
// fields are the model's texts, read for display by the AI field readers.
struct SalesSummary
{
    QString id;
    QString companyId;
    // None for an older review shared by every deal of one outcome.
    std::optional<QString> projectId{};
    QString outcome; // "won" or "lost"
    std::optional<QString> summaryJson{};
    std::optional<QString> customerPainPoints{};
    std::optional<QString> decisionChain{};
    std::optional<QString> customerUltimateReason{};
    std::optional<QString> keyObjections{};
    std::optional<QString> turningPoints{};
    std::optional<QString> effectiveActions{};
    std::optional<QString> ineffectiveActions{};
    std::optional<QString> competitorAnalysis{};
    std::optional<QString> winDifferentiator{};
    std::optional<QString> lossDifferentiator{};
    std::optional<QString> replicableStrategies{};
    std::optional<QString> bestPractices{};
    std::optional<QString> keySuccessFactors{};
    std::optional<QString> keyFailureReasons{};
    std::optional<QString> improvementPoints{};
    // Whole numbers; a fraction the backend sends is dropped.
    std::optional<qint64> cycleDays{};
    std::optional<qint64> stageChangesCount{};
    std::optional<qint64> followupCount{};
    std::optional<double> avgResponseHours{};
    std::optional<double> firstResponseHours{};
    QString status; // "processing", "done" or "failed"; another text counts as finished
    std::optional<QString> errorMessage{};
    DateTime createdAt{};

    [[nodiscard]] bool isProcessing() const { return status == QStringLiteral("processing"); }
    [[nodiscard]] bool isDone() const { return status == QStringLiteral("done"); }
    [[nodiscard]] bool isFailed() const { return status == QStringLiteral("failed"); }

    // Strict: a missing or mistyped id, company_id, outcome, status or
    // created_at, or any field of the wrong type, throws JsonReadError.
    [[nodiscard]] static SalesSummary fromJson(const Json &data);
    [[nodiscard]] static SalesSummary fromReader(const JsonReader &r);
};

// The review found for a deal; shared when it is a client-level one.
struct SalesSummaryMatch
{
    std::optional<SalesSummary> summary{};
    bool shared = false;
};

// Without a deal id the first review; else the one naming the deal; else,
// when falling back and a stage is given, a review without deal whose
// outcome is that stage (shared).
[[nodiscard]] SalesSummaryMatch salesSummaryForDeal(const QList<SalesSummary> &summaries,
                                                    const std::optional<QString> &stage,
                                                    const std::optional<QString> &dealId, bool fallBack = true);

// What a review shows, read once for the dialog and the clipboard text (which
// cut the lists differently).
struct SalesSummarySections
{
    // "客户洞察": the pain points or the reason is present.
    bool hasInsight = false;
    std::optional<QStringList> painPoints{}; // present: its items (possibly none)
    std::optional<QString> reason{};         // present: cleaned
    QString reasonLabel;                     // "选择原因" (won) or "流失原因"
    // "成功因素" / "失败原因": either factor field is present; the items are the outcome's.
    bool hasFactors = false;
    QString factorTitle;
    QStringList factors;
    // Present and not empty: the items, each cleaned.
    std::optional<QStringList> effectiveActions{};
    QString improvement;
};

[[nodiscard]] SalesSummarySections salesSummarySections(const SalesSummary &summary, bool won);

// The review as plain text for the clipboard; empty without a review.
[[nodiscard]] QString formatSalesSummaryText(const std::optional<SalesSummary> &summary, const QString &clientName,
                                             bool won);

} // namespace corvana
