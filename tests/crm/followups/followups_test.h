/*
 * Declares six Qt Test classes with the tests as private slots and the _data slots feeding rows to
 * their namesakes. Where a class has an init slot, it is called before each test and each data
 * row. No class here keeps fields, so a test sets up what it needs in its own body or through
 * init.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Without an init slot, Qt Test runs these tests with no common step in between.
class FollowupRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsDefaultsAndRefuses();
    void attachmentRecord();
    void attachmentKind_data();
    void attachmentKind();
    void changePayload();
    void brokenListColumnsReadEmpty();
};

class FollowupRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void dealLessFollowupGetsTheDefaultDeal();
    void outboxFailureLeavesNothing();
    void deletedDefaultDealIsNotReused();
    void stageMovesTheRequestedDeal();
    void listFiltersAndOrder();
    void editsAndDeletes();
    void cloudCalls();
};

class AttachmentStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void savesAndLists();
    void concurrentSavesKeepBoth();
    void readsFollowChanges();
    void brokenIndexIsSetAside();
    void unreadableIndexFailsAndIsRetried();
    void removeUnknownKeepsTheFile();
    void cleanupStaysInItsTenant();
    void refusedFolderNames_data();
    void refusedFolderNames();
};

class DefaultDealSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void deviceDefaultDealMergesIntoTheServers();
    // Found by name alone: it must be the test's name plus _data, or the test runs without rows
    // and its fetches find nothing.
    void newClientsDefaultDealSurvivesTheFirstSync_data();
    void newClientsDefaultDealSurvivesTheFirstSync();
    void changeQueuedWithTheRawDeviceDealGoesOutOnTheDefault();
    void heldDealChangesMergeIntoAnAlreadyPulledServerDefault();
    void writesCarryingTheReplacedDealIdLandOnTheServers();
    void firstRefusalOutlastsTheReleasingRun();
};

class AttachmentTransferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressRules_data();
    void addressRules();
    void fileFacts_data();
    void fileFacts();
    void uploadAnswers_data();
    void uploadAnswers();
    void remoteRemoval();
    void downloadsKeepOriginalNames();
    void renameKeepsTheServerName_data();
    void renameKeepsTheServerName();
    void stalledDownloadLeavesNothing();
    void anotherHostGetsNoSession();
    void localAttachmentOpening();
};

// The work-log days: local aggregation and the backend's answer.
class TimelineDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows differ in time zone, so the same instant is tried on both sides of a local
    // midnight.
    void dayKeyFollowsTheDeviceZone_data();
    void dayKeyFollowsTheDeviceZone();
    void dayKeysAcrossTheClockChangeAndOutsideTheSpan();
    void localAggregation();
    void localFilters_data();
    void localFilters();
    void keywordMatchingManyPendingRows();
    void cloudAnswers();
    void helpers();
};

} // namespace corvana::test
