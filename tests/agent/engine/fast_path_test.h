#pragma once

#include <QObject>

namespace corvana::test {

// The fast-path executor's wording and the semantic route, without a database.
class FastPathTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replyTexts_data();
    void replyTexts();
    void semanticRoutes_data();
    void semanticRoutes();
    void writeConfirmTail_data();
    void writeConfirmTail();
};

// The router with its real pieces: the matchers, the fast-path executor over
// the fixture's database, the one-shot model calls against a fake provider and
// the run layer.
class LocalRouteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void executorChecksToolAndPartner();
    void oneShotCalls_data();
    void oneShotCalls();
    void classifyGivesUpAtItsLimit();
    void noEngineOrKeyHasNoModel();
    void chipsAnswerFromLocalData_data();
    void chipsAnswerFromLocalData();
    void typedTurns();
    void quickCommandOutsideTheTen();
    void keywordAnswerLeavesATrace();
    void deletedBoxEndsItsHeldTurn();
    void spaceSwitchEndsTheTurn();
    void stopEndsTheToolBatch_data();
    void stopEndsTheToolBatch();
    void modelChangeReachesTheClassification();
    void planPreviewOnlyWithListener_data();
    void planPreviewOnlyWithListener();
};

} // namespace corvana::test
