/*
 * Declares the QtTest classes for the intake code. Each private slot is a test function that QTest
 * finds by name through the meta-object, so no list of tests has to be kept. A slot ending in
 * _data is no test: it fills the table for the slot with the same name before the suffix, which
 * then runs once for each row. The two names therefore have to change together, or QFETCH finds no
 * table to read. Slots called init and cleanup run around each test function and each row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Has no init or cleanup, so anything global that a test changes stays changed for the next one. A
// test added here has to put such state back itself.
class PendingItemTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheBackendRecord();
    void refusals_data();
    void refusals();
    void roundTripsThroughToJson();
    void confirmPayloadListsClearedFields();
};

class PendingRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localQueryFiltersAndBuildsItems();
    void localEditsQueueTheirChanges();
    void outboxFailureRollsBackAndRaises();
    void markConfirmedStepsOnOneSession();
    void serverItemsAndAiStatusQueueNothing();
    void cloudWindowIsPaged_data();
    void cloudWindowIsPaged();
    void localWindowIsOneCappedRead_data();
    void localWindowIsOneCappedRead();
    void cloudListSkipsAnUnreadableItem();
    void cloudCallsAndTheirNeutralResults();
    void convergeClosesProcessingItems();
};

class PendingClusterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void labels_data();
    void labels();
    void clusterTimeFallsBack();
    void localDayOfAUtcTime();
    void localClustersAndCount();
    void presetCountsUseCalendarDays();
    void cloudClustersRead();
};

class OcrParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cards_data();
    void cards();
    void channelReplies();
};

class ScreenshotStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameBytesStoredOnce();
    void linkKeepsTheFirstId();
    void thumbnailSizes_data();
    void thumbnailSizes();
    void noImageNoThumbnail();
    void storedFilesAreOwnerOnly();
};

class ScreenshotServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void teamSpaceParsesInTheCloud();
    void pickSendsNoCompanyAsCustomer_data();
    void pickSendsNoCompanyAsCustomer();
    void answers_data();
    void answers();
    void onDeviceNeedsText_data();
    void onDeviceNeedsText();
    void thumbnailOnlyKeepsTheOriginal();
    void localModeWritesTheItem();
    void spaceSwitchMidUploadWritesNothing();
};

// The tests share process-wide singletons, so their isolation rests on init and cleanup. A bridge
// callback set by a test is cleared for it, but a connection to the handler's signal is not: the
// test has to cut that itself.
class ChannelHandlerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    // Runs after a failed test too. QVERIFY and QCOMPARE return from the test function at once, so
    // whatever must be undone in any case belongs here and not at the end of a test.
    void cleanup();
    // Each row carries two expected answers for one path, one for being safe and one for being
    // owned, since the two checks disagree on purpose.
    void paths_data();
    void paths();
    void ownedThroughASymlink();
    void maskPath();
    void undoKeepsFilesItDoesNotOwn();
    void captureGoesAfterSuccessOnly();
    void endToEndCountsTheNewCluster();
    void captureStaysInItsEditorsSpace_data();
    void captureStaysInItsEditorsSpace();
    void pulledItemsRefreshCountAndList_data();
    void pulledItemsRefreshCountAndList();
};

class CaptureSuggestionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void requestsCarryTheSession();
    void itemsAreReadOneByOne();
    void failuresAnswerNothing_data();
    void failuresAnswerNothing();
    void anotherAccountsAnswerIsDropped();
    void listsBelongToOneAccount();
};

class ArchiveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void secondArchiveMergesTheDaysFollowup_data();
    void secondArchiveMergesTheDaysFollowup();
    void yesterdaysFollowupStaysUntouched_data();
    void yesterdaysFollowupStaysUntouched();
    void trimmedNameBeyondTheFirstHundredIsReused();
    void clientNameFallsBack_data();
    void clientNameFallsBack();
    void contactMatchesIgnoringBlanksAndCase();
    void failedContactStillArchives();
    void blockingFailureWritesNothing();
    void twoArchivesAtOnceMakeOneFollowup();
    void failedFollowupKeepsTheStage();
    void nothingFilledWritesNoFollowup();
    void clientDeleteTakesTheArchivedScreenshots();
    void spaceSwitchBeforeTheJobWritesNothing();
};

class PendingListStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void summaryLookup_data();
    void summaryLookup();
    void summaryReadsAndWrites();
    void mergeOfServerSummaries();
    void firstRunSendsAllIds();
    void coveredClusterSendsNothing();
    void failureTexts_data();
    void failureTexts();
    void cacheIsPerSpaceAndClearedAtLogout();
    void cloudBatchBody();
    void cloudArchiveOnceAndAccepts201();
    void localArchiveUsesThePreCheckedClient();
    void localArchiveOutcomes();
};

class ArchiveDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutAClient();
    void rowsFollowTheForm();
    void dealChoiceAndCreation();
    void failedCreateKeepsTheName();
    void industryPicker();
    void lateDealListChangesNothing();
    void noContactNamedAfterTheCompany_data();
    void noContactNamedAfterTheCompany();
    void frameRefitsToItsDeals_data();
    void frameRefitsToItsDeals();
    void pictures_data();
    void pictures();
};

// Goes from pure functions through a list state over fake sources up to a page in a shown window.
// init and cleanup look after the local-mode flag and the clock; data and recorded calls are built
// inside each test, so they don't carry over.
class PendingListPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void windowsUseCalendarDays();
    void shortcuts_data();
    void shortcuts();
    void labels();
    void recognisedText_data();
    void recognisedText();
    void olderLoadsAreDropped();
    void failedLoads();
    void selection();
    void poll();
    void archiveOpensOnce();
    void localRetry();
    void editorRule();
    void deleteAndForget();
    void editDropsCoveringSummary();
    void drafts();
    void focus();
    void filterBar();
    void cards();
    void tilesBuildAsTheyScrollIn();
    void focusStaysOnThePage_data();
    void focusStaysOnThePage();
    // The rows choose the palette, so each picture is saved once dark and once light, with the
    // palette in its file name.
    void pictures_data();
    void pictures();
};

// Needs no init or cleanup: each test that loads a tab passes it a lister of its own, so there is
// no common data. Tests that need image files write them into the home folder, under names that
// differ from test to test.
class RawMaterialsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void olderLoadNeverWins();
    void syncPullReloadsWithTheFilter();
    void limitNote_data();
    void limitNote();
    void titlesAndPreview();
    void pictures_data();
    void pictures();
};

} // namespace corvana::test
