/*
 * Declares two Qt Test classes whose private slots the test runner finds through the meta-object
 * system and runs in the order declared here. A slot ending in _data is not a test: it fills the
 * table for the slot of the same name without the suffix, which then runs once per row. A slot
 * with no such partner runs once.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Single-flight runs, the automatic trigger, the tenant guard and the screenshot upload.
class SyncRunTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiveWritesGiveOneRun();
    void callsDuringRunGiveOneExtraRun();
    void failedRunQuietsTheTrigger();
    void failedPushIsRetriedWithoutAUserAction();
    void fullDiskStopsTheRunWithItsReason();
    // The runner pairs this with the slot below by name alone, so a rename has to change both.
    void writeAfterAFailureGoesOutOnTheRetry_data();
    void writeAfterAFailureGoesOutOnTheRetry();
    void shortPushAnswerRetriesUntilTheCapThenWaits();
    void unauthorizedRunWaitsForTheTokenRenewal();
    void unauthorizedRunRenewsTheToken_data();
    void unauthorizedRunRenewsTheToken();
    void runStopsWithoutWritingAfterTenantSwitch();
    void keptOriginalsNeverLeaveTheDevice();
};

// Settling conflicts and the two settings cards.
class SyncScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepMineSettlesOrReportsSettled();
    void takeCloudFetchesTheCloudVersion();
    void takeCloudOfARejectedCreateRemovesTheLocalRow();
    void takeCloudOfARejectedClientCreateCascadesLikeAPulledDelete();
    void takeCloudOfAClientSettlesItsChildrenToo();
    void oldConflictsArePurged();
    void statusLineTexts_data();
    void statusLineTexts();
    void cardMarkFollowsTheState_data();
    void cardMarkFollowsTheState();
    void conflictTitles();
    void cardsRender();
    void cardAndPanelFollowEveryRun();
    void settlingAConflictUpdatesTheCard();
    void takeCloudOfANeverSyncedCreateSaysItDeletes();
    void registersSyncStartStep();
};

} // namespace corvana::test
