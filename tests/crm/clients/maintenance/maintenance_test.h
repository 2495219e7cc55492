/*
 * Declares the Qt Test classes for the maintenance features of the client list. Qt Test runs their
 * private slots in order of declaration; a slot ending in _data fills a table, and the test it is
 * named after then runs once for each row. A new class has to be listed in main.cpp as well, or it
 * compiles without being run.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class ClientDeleteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and again before each data row, so rows start from the same state.
    void init();
    // Runs after a failed test too, so what a broken test leaves open does not reach the next one.
    void cleanup();
    void rowDeleteConfirmsThenReloads();
    void confirmationShowsItsWholeText();
    // The name must stay that of the test plus _data. Rename one without the other and the table
    // is no longer filled for it.
    void cancellingDeletesNothing_data();
    void cancellingDeletesNothing();
    void batchOutcomes_data();
    void batchOutcomes();
    void localTextsSayItCannotBeUndone();
    void localBatchFailsOnlyTheMissingId();
    void localOutboxFailureKeepsEveryRow();
    void emptiedLastPageFallsBackToPageOne();
    void tenantSwitchFailsTheRestUnsent();
    void dialogsInBothPalettes();
};

// Covers the JSON reader, the date texts, the repository calls and the page itself. init() puts
// each test into server mode; localModeShowsTheEmptyBin() switches over on its own.
class RecycleBinTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readsEntriesStrictlyAndSkipsBadOnes();
    void emptyBinShowsTheThirtyDayText();
    void pagesThroughWithoutDuplicates();
    void clearNamesTheServerTotal();
    void expiryLabels_data();
    void expiryLabels();
    void deletedAtFormat();
    void restoreLocksEveryEntryAndAnswersTrue();
    void failuresToastAndAnswerNothing_data();
    void failuresToastAndAnswerNothing();
    void acceptsNoContent();
    void idsStayOneSegmentAndClearIsNoEntry();
    void staleLoadIsDropped();
    void loadFailureShowsRetry();
    void localModeShowsTheEmptyBin();
    void pagesInBothPalettes();
};

// Covers the merge dialog, the client picker and the preview reader. Local mode is checked on the
// repository alone, without a dialog.
class ClientMergeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void oneClientIsTooFew();
    void pickerSearchesTheSpaceWithoutTheOtherSide();
    void confirmationIsExactAfterTrimming_data();
    void confirmationIsExactAfterTrimming();
    void changingASideStartsOver();
    void latePreviewForTheOldPairIsDropped();
    void previewLinesInTableOrder();
    void unreadablePreviewsFail_data();
    void unreadablePreviewsFail();
    void mergeOutcomes_data();
    void mergeOutcomes();
    void localModeSendsNothing();
    void dialogInBothPalettes();
};

class ClientExportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void csvEscape_data();
    void csvEscape();
    void cellsFollowTheColumns();
    void emptyResultKeepsMarkAndHeader();
    void localExportPagesToTheEnd_data();
    void localExportPagesToTheEnd();
    void keywordExportsOnlyItsMatches();
    void unwritableFolderLeavesNothing();
    void takenNameMovesToTheNextMillisecond();
    void tenantSwitchFailsTheExport();
    void serverExportSendsTheQueryAndSavesTheBytes();
    void serverFailuresToast_data();
    void serverFailuresToast();
    void planRefusalPredicates();
    void folderButton();
    void dialogsInBothPalettes();
};

class CustomFieldDialogsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void nameCheck_data();
    void nameCheck();
    void addOptionsByType_data();
    void addOptionsByType();
    void editOpeningText_data();
    void editOpeningText();
    void editToTextKeepsOptionsAndClearsTheFilter();
    void addFailures_data();
    void addFailures();
    void editFailureStaysOpenAndLocksWhileSaving_data();
    void editFailureStaysOpenAndLocksWhileSaving();
    void addClosedMidSaveStillGivesTheColumn();
    void pictures();
};

class ColumnSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dragsMoveOneRow_data();
    void dragsMoveOneRow();
    void onlyTheHandleDrags();
    void showAllAndResetAsk_data();
    void showAllAndResetAsk();
    void showAllWithNothingHiddenAsksNothing();
    void rename_data();
    void rename();
    void renameReachesTheOpenPopup();
    void localModeHasNoAddAndStillCallsTheBackend();
    void hidingClearsTheFilterAndEveryColumnMayGo();
    void deletes_data();
    void deletes();
    void deleteTakesTheRightColumnAndRunsOnce();
    void deleteWithTheDialogClosedStillChangesTheLists();
    void loadingAndFailureStates_data();
    void loadingAndFailureStates();
    void changesSurviveANewPage();
    void customColumnsStayWithTheirSpace();
    void pictures();
};

} // namespace corvana::test
