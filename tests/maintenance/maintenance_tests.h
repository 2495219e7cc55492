/*
 * Declares three Qt Test classes for backup files, local backup and restore, and the backup
 * section of the interface. Qt Test finds the private slots through the meta-object and runs them
 * in declaration order; a slot ending in _data fills the table for the slot of the same name.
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

class LocalBackupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, and after each data row, even when the test
    // failed.
    void cleanup();
    void walDatabaseIsSnapshotted();
    void unreadableDatabaseIsCopiedWithItsSideFiles();
    void screenshotOriginalsOnlyWhenAsked();
    void emptyScreenshotsFolderStillSaysIncluded();
    void nothingToBackUp();
    void restoreWithoutDataFolder();
    void restoreSetsTheOldFolderAside();
    void failureWhileExtractingChangesNothing();
    void damagedDatabaseIsRefused();
    void failedSwapPutsTheDataBack();
    void failedPutBackNamesTheOldFolder();
    void relaunchStartsANewInstance();
};

class BackupSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each of its data rows, paired with cleanup.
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
    void clickWhileRunningDoesNothing();
    void savesScreenshotsOfBothPalettes();
};

} // namespace corvana::test
