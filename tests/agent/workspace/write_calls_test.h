#pragma once

#include <QObject>

namespace corvana::test {

// The workspace's own writes from confirm cards, the rollback, the plan
// board, and confirmed on-device writes with their undo banner.
class WriteCallsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toolCalls_data();
    void toolCalls();
    void rollbackRefused();
    void planBoard();
    void planBoardLoadsRace();
    void cloudConfirmTickerAndWatchdog();
    void pausedConfirmationStaysPending();
    void localWriteResumesAndUndoes();
    void bannerRefusesAfterUnseenWrite();
    void pageConfirmsAndUndoes_data();
    void pageConfirmsAndUndoes();
    void failedMcpCallIsNoWrite_data();
    void failedMcpCallIsNoWrite();
    void confirmRefusedOverTheWire();
    void interruptPaths();
    void stopDuringWriteStillReports();
    void resumeProposesAgain();
    void resumeFailureKeepsTheWrite();
    void planReplyBecomesCard();
    void pausedPlanWriteCompletesSteps();
    void planErrorFailsSteps();
};

} // namespace corvana::test
