/*
 * Declares the test classes whose private slots QtTest finds through the meta-object and runs in
 * the order they stand here. A slot whose name ends in _data is not run as a test: it fills the
 * table for the slot of the same name without the ending, which then runs once per row, so the two
 * names must change together. init() and cleanup() are no tests either; where a class has them,
 * they run around each test function and each row. A function left out of the slots section is not
 * run at all.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class BackupFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readerChecks_data();
    void readerChecks();
    void pbkdf2KnownAnswers();
    void twoExportsDiffer();
    void parseEntryPath_data();
    void parseEntryPath();
    void archiveChecks_data();
    void archiveChecks();
    void failedWriteKeepsTheEarlierBackup();
};

// Has cleanup() but no init(): state is cleared after a test, also after a failed one, and what a
// test needs beforehand it must set up itself.
class LocalBackupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void walDatabaseIsSnapshotted();
    void unreadableDatabaseIsCopiedWithItsSideFiles();
    void screenshotOriginalsOnlyWhenAsked();
    void emptyScreenshotsFolderStillSaysIncluded();
    void nothingToBackUp();
    void restoreWithoutDataFolder();
    void restoreSetsTheOldFolderAside();
    void failureWhileExtractingChangesNothing();
    void stagingUsesUpTheArchive_data();
    void stagingUsesUpTheArchive();
    void damagedDatabaseIsRefused();
    void failedSwapPutsTheDataBack();
    void failedPutBackNamesTheOldFolder();
    void relaunchStartsANewInstance();
    void killedRestoreLeavesNothingAfterTheNextStart();
};

// init() and cleanup() also run between the rows of a table such as sizeTexts_data(), so a row
// can't build on the one before it.
class BackupSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void reminder_data();
    void reminder();
    void snoozeHidesAndStores();
    void statusLine();
    void passwordRules_data();
    void passwordRules();
    void mismatchShowsWhileTyping();
    void screenshotNotice_data();
    void screenshotNotice();
    void sizeTexts_data();
    void sizeTexts();
    void backupAppendsTheExtension_data();
    void backupAppendsTheExtension();
    void wrongRestorePassword();
    void exportEndingAfterTheCardClosedIsRecorded();
    void damagedBackupShowsItsOwnReason();
    void clickWhileRunningDoesNothing();
    void savesScreenshotsOfBothPalettes();
};

// Without init() and cleanup() nothing is reset between these tests by QtTest, so a new one has to
// bring and remove its own state.
class UpdateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionComparison_data();
    void versionComparison();
    void versionAnswerReadsAnyValueAsText();
    void appcastAddress_data();
    void appcastAddress();
    void feedReaderSkipsBadItems();
    void signatureChecks_data();
    void signatureChecks();
    void versionTextStaysInTheFolder_data();
    void versionTextStaysInTheFolder();
    void packageDownloadChecks_data();
    void packageDownloadChecks();
    void signedFeedChecks_data();
    void signedFeedChecks();
    void initUpdaterOutcomes();
    void readyToInstallFromTheHost();
    void checkOutcomes_data();
    void checkOutcomes();
    void newVersionDialogThenVerifiedInstall();
    void fallbackTakesThePackageOfTheSignedFeed_data();
    void fallbackTakesThePackageOfTheSignedFeed();
    void installerMissingRevealsTheFile();
    void oneAutomaticCheckPerMainWindow();
    void startupCheckOpensOnlyAVerifiedOffer_data();
    void startupCheckOpensOnlyAVerifiedOffer();
    void aboutCardSlotRunsTheCheck();
};

class DiagnosticsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void masks_data();
    void masks();
    void telemetry_data();
    void telemetry();
    void reportMasksEverySecret();
    void reportWithoutSources();
    void modelErrorContext_data();
    void modelErrorContext();
    void snapshotIsCutAtItsCap();
    void logFilesOfThreeDays_data();
    void logFilesOfThreeDays();
    void rotatedCopiesAndBadFiles();
    void exportWritesTheReport();
};

// init() empties the shell registry and cleanup() closes dialogs left open.
// savesScreenshotsOfBothPalettes() also calls cleanup() itself after each palette.
class FeedbackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void descriptionNeedsTenCharacters_data();
    void descriptionNeedsTenCharacters();
    void errorStackByCaller_data();
    void errorStackByCaller();
    void submitOutcomes_data();
    void submitOutcomes();
    void noticeScrollsIntoView_data();
    void noticeScrollsIntoView();
    void listSkipsUnreadableItems();
    void listStates();
    void captureReplacesThePicture();
    void moduleOpensTheDialog();
    void savesScreenshotsOfBothPalettes();
};

// Only documentTypes() has a table; routeAndAgreement() goes through both palettes in a loop of
// its own.
class LegalTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documentTypes_data();
    void documentTypes();
    void renderer();
    void routeAndAgreement();
};

} // namespace corvana::test
