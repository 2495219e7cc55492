/*
 * Declares a Qt Test class: the runner finds the private slots through the meta-object and calls
 * them in the order they stand here. A slot whose name ends in _data is no test of its own. Qt
 * Test calls it before the slot of the same name without the suffix, which then runs once for each
 * row it added. The two names of such a pair must therefore change together, or the test loses its
 * rows.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Push requests and their clean-up, pull pages and cursors, and the applier.
class PushPullTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pushSendsGroupsAndClearsAcceptedRows();
    void rowQueuedDuringPushSurvivesCleanup();
    void timeoutInSecondGroupStopsTheRun();
    void badRowsAreDroppedWithoutRequest();
    void rejectionsRecordConflicts();
    void cappedTypeIsDrainedInOneGo();
    void pullWithoutCursorAsksInFull();
    void refusedCursorIsDroppedAndPulledInFull();
    void equalMicrosecondLocalEditSkipsPulledChange();
    void deletesAreNeverSkipped();
    void partialPendingItemWritesOnlyItsColumns();
    void clientDeleteTakesDependentsAlong();
    void countersStayRightAfterPulls();
    void followupPageCountsEachClientOnce();
    void countersAreRightAfterAFirstPull();
    void shortPushAnswerKeepsOnlyWhatItLeftOut_data();
    void shortPushAnswerKeepsOnlyWhatItLeftOut();
    void changeNeverAccountedForBecomesAConflict();
    void refusedChangeLeavesThePushesAsAConflict();
    void refusalIsRememberedWhenALaterGroupFails();
    void endpointFailureIsNoRefusal_data();
    void endpointFailureIsNoRefusal();
    void largeGroupsGoInChunks();
    void unmappableChangesAreLoggedAndSkipped();
    void unmappableRecordNamesItsFault_data();
    void unmappableRecordNamesItsFault();
    void unreadableElementIsSkippedAndTheRunGoesOn_data();
    void unreadableElementIsSkippedAndTheRunGoesOn();
};

} // namespace corvana::test
