#pragma once

#include <QObject>

namespace corvana::test {

// The critic of a final answer: when it runs, the fact check against the tool
// results, the reading of the reviewer's reply, and the review call against a
// fake provider.
class CriticTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void criticNeeded_data();
    void criticNeeded();
    void countClaims_data();
    void countClaims();
    void factLedgerFollowsTheMemory();
    void stageClaims_data();
    void stageClaims();
    void claimsWithoutData_data();
    void claimsWithoutData();
    void parse_data();
    void parse();
    void consumedCredit_data();
    void consumedCredit();
    void toolTraceLines_data();
    void toolTraceLines();
    void toolTraceKeepsTheLastTen();
    void reviewerPrompt_data();
    void reviewerPrompt();

    void reviewAsksTheCriticCaller();
    void factFindingSkipsTheModel();
    void failedReviewIsSkipped_data();
    void failedReviewIsSkipped();
};

} // namespace corvana::test
