#pragma once

#include <QObject>

namespace corvana::test {

// The ReAct loop on the fake provider and the local tools: budgets, tool
// steps, guards, the final answer and a whole turn through the router.
class ReactLoopTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void creditBudget_data();
    void creditBudget();
    void toolTimeBudget_data();
    void toolTimeBudget();
    void emptyLookupsGoStale_data();
    void emptyLookupsGoStale();
    void partialAnswerAtTheStop_data();
    void partialAnswerAtTheStop();
    void emptyCrmLookup_data();
    void emptyCrmLookup();
    void repeatedCallHint();
    void failingTools();
    void invalidCallsTwice();
    void brokenToolArguments_data();
    void brokenToolArguments();
    void brokenArgumentsOfARepeatedTool();
    void writeGuard();
    void engineToolsBeforeOthers();
    void partnerPolicy();
    void crmFirstAnswer();
    void modelErrors_data();
    void modelErrors();
    void emptyResponse();
    void criticVerdicts_data();
    void criticVerdicts();
    void writeFlowChecks();
    void turnThroughTheRouter();
};

} // namespace corvana::test
