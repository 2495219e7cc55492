#pragma once

#include "app/agent/engine/loop/critic_verdict.h"
#include "app/agent/engine/run/model_caller.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace corvana {

struct LlmChatResult;
struct WorkingMemory;

// The figures and named stages of a run's tool results for the fact check,
// each result read once per run: sync() reads the steps it has not seen, and
// again from the first one that is no longer what it read.
class ToolFactLedger
{
public:
    struct Figure
    {
        QString key;
        qint64 value = 0;
    };
    struct Step
    {
        QString tool;
        bool failed = false;
        Json result; // as read, to see a step that changed
        std::vector<Figure> figures;
        std::vector<std::pair<QString, QString>> stages; // name and stage, in the order read
    };

    void sync(const WorkingMemory &memory);
    [[nodiscard]] const std::vector<Step> &steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;
};

// Whether a final answer goes to the critic: a save claimed without any tool
// step, or a long answer that quotes figures.
[[nodiscard]] bool criticNeeded(const QString &answer, const WorkingMemory &memory);

// The reviewer's verdict from its reply: plain JSON, a fenced block or the
// first braced object; an unreadable reply is judged by its alarm words.
[[nodiscard]] CriticVerdict parseCriticVerdict(const LlmChatResult &response);
[[nodiscard]] CriticVerdict parseCriticVerdict(const Json &response);

// The last ten steps of the memory as the reviewer reads them.
[[nodiscard]] QString toolTraceText(const WorkingMemory &memory);

// The credit a raw chat-completions map reports; the typed results of the
// chat clients carry none for the critic, so they count 0.
[[nodiscard]] int consumedCredit(const LlmChatResult &response);
[[nodiscard]] int consumedCredit(const Json &response);

// A save or a business figure claimed by a run that called no tool.
[[nodiscard]] std::optional<QString> noToolClaimIssue(const QString &answer, const WorkingMemory &memory);
// A long client report from a run whose tools read no client data.
[[nodiscard]] std::optional<QString> unsupportedReportIssue(const QString &answer, const WorkingMemory &memory);

// The stage words the fact check looks for near a client's name: labels and keys.
[[nodiscard]] const QStringList &stageLabels();

// The reviewer's system prompt for the turn: the fixed rules, with the
// external-information or internal-only supplement where the turn asks for it.
[[nodiscard]] QString criticReviewerPrompt();
[[nodiscard]] QString criticExternalInfoSupplement();
[[nodiscard]] QString criticInternalOnlySupplement();
[[nodiscard]] QString criticSystemPrompt(const QString &intentId, const QString &userInput);

// Reviews a final answer: a deterministic check of figures, stages and claims
// against the tool results first, then one model call on the critic caller.
// Keeps no state; a failed or timed-out call answers a skipped verdict.
class Critic
{
public:
    // Never fails. The caller carries the run's time limit and cancel check.
    // A run's ledger keeps what earlier reviews of the run read.
    [[nodiscard]] static QCoro::Task<CriticVerdict> review(QString answer, QString intentId, ModelCaller caller,
                                                           QString userInput, WorkingMemory memory,
                                                           ToolFactLedger *facts = nullptr);
    // A failing verdict when the answer contradicts the tool results, none otherwise.
    [[nodiscard]] static std::optional<CriticVerdict> factCheck(const QString &answer, const WorkingMemory &memory);
    [[nodiscard]] static std::optional<CriticVerdict> factCheck(const QString &answer, const WorkingMemory &memory,
                                                                ToolFactLedger &ledger);
};

} // namespace corvana
