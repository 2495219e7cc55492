/*
 * Declares the Qt Test classes for the client list and the import screens, grouped by area. Qt
 * Test finds the private slots through the meta-object and runs them in the order they are
 * declared. A slot whose name ends in _data is no test itself: it fills the table that the slot of
 * the same name without the suffix reads, and that slot then runs once per row. The classes hold
 * no fields, so tests hand nothing to one another through them.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Covers how the list columns are stored, read back and merged with custom fields. Loading gives
// no value for a missing or unreadable store, so supplying the defaults is left to the caller.
class ClientColumnsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartStoresTheDefaults();
    // The name must stay that of the test below plus "_data". Under another name Qt Test would run
    // this slot as a test of its own, and the QFETCH calls below would find no table.
    void unreadableStoreGivesDefaults_data();
    void unreadableStoreGivesDefaults();
    void storedEntriesReadAndMissingDefaultsAppend();
    void customFieldMergeKeepsUserSettings();
    void localModeAddsNoCustomColumns();
};

// Covers the way from the stored filter map to the query sent to the server, and what a restore
// does with a sort order that is out of range or that the column does not support.
class ClientFiltersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterQuery_data();
    void filterQuery();
    void statusText();
    void restoreFailsOnSortIndexThree();
    void restoreDropsUnsortableSorts_data();
    void restoreDropsUnsortableSorts();
};

class ClientTableTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cells_data();
    void cells();
    void contactPhoneKeepsItsOrder_data();
    void contactPhoneKeepsItsOrder();
    void pager();
    void pageJump_data();
    void pageJump();
    void resizeIgnoresOutOfRangeUpdates();
    void resizeChangesOnlyTheWidth();
};

class ClientPopupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fixedOptionsWhateverTheFacets();
    void industryOptions();
    void selectAllAfterSearch();
    void numberBoundsMustBeIntegers();
    void localContactsPopupRefuses();
    void unsortableColumnPassesNoSort();
    void pictures();
};

class ClientListPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sortCyclesAndMoves();
    void tagsFilterKeepsAnotherColumnsSort();
    void selectionRules();
    void staleFailureShowsNothing();
    void emptyLastPageGoesToPageOne();
    void pageOneFallbackYieldsToANewerLoad();
    void searchKeywordRules();
    void failedReloadKeepsRowsFirstFailureShowsError();
    void localModeTextsAndMenu();
    void pulledClientsReplaceTheEmptyState();
    void restoredUnsortableSortIsStoredCleared_data();
    void restoredUnsortableSortIsStoredCleared();
    void fractionalNumberFilterIsRefused();
    void emptyStateButtons_data();
    void emptyStateButtons();
    void emptyTextsReadAcross_data();
    void emptyTextsReadAcross();
    void toolbarIcons();
    void pictures();
};

class ClientHubTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tabsBuildOnceAndEpochRebuildsOpenedOnes();
    void pendingBadge();
    void outOfRangeTabsAreIgnored();
    void requestOpensOnceAndKeepsTheList();
    void sideScrollBarClearsTheResizeBorder();
    void pictures();
    void toastLeavesTheTabBarItsClicks_data();
    void toastLeavesTheTabBarItsClicks();
};

} // namespace corvana::test

namespace corvana::test {

class ImportRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headerCleaning_data();
    void headerCleaning();
    void ruleMapping();
    void submitMappingSendsBothForms();
    void rulings_data();
    void rulings();
    void failureTexts_data();
    void failureTexts();
    void previewReadsAndSkipsBadElements();
    void wrongTopLevelKindFails();
    void columnsAndLabels();
    void smallTexts();
};

class ImportRequestsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matchKeyAndQueryOrder_data();
    void matchKeyAndQueryOrder();
    void fileNameFromPickerOrPath();
    void aiRequestsWaitLonger();
    void everyRulingIsSent();
    void presetsSkipBadEntries();
    void templateNeverOverwrites();
    void failedTemplateLeavesNoFile();
};

// Drives the wizard over a fake backend through its steps: 0 upload, 1 mapping, 2 duplicates, 3
// preview and 4 confirmation with progress and result.
class ImportWizardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nextWithoutFileWarns();
    void analysisShowsThePanelAtOnce();
    void analysisFailures_data();
    void analysisFailures();
    void longAnalysisReasonShowsWhole();
    void leavingTheMappingStep_data();
    void leavingTheMappingStep();
    void refreshShowsSpinnerAndFailureReturns();
    void matchKeySwitch();
    void rulingsAndMergeTargets();
    void importRunsOnceAndReturnsTrueOnlyFromTheList();
    void importRefusals_data();
    void importRefusals();
    void fileChangedAfterChoosing_data();
    void fileChangedAfterChoosing();
    void unreadableImportAnswerChecksTheHistoryFirst_data();
    void unreadableImportAnswerChecksTheHistoryFirst();
    void leaveWhileImporting();
    void resetKeepsChoices();
    void answersAfterCloseChangeNothing();
    void newFileDropsTheOldAnswer();
    void aiSwitchReachesAnalysesAndImportNotRefreshes();
    void localModeSyncsOnceAfterImport();
    void localModeRunsTheRealSync();
    void presetsChooseSkipApply();
    void uploadStepChecksTheFile_data();
    void uploadStepChecksTheFile();
    void mappingStepRows();
    void customFieldsWarningRow();
    void duplicateStepCards();
    void previewAndFinalScreens();
    void finalCountsAndFailedResult_data();
    void finalCountsAndFailedResult();
    void pictures();
};

// Covers the history from the server and the one from the local database. Both use the same page
// class, but the rollback button is missing in local mode even where a row says it can be rolled
// back.
class ImportHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pagerAndFailures();
    void cardsAndBadges();
    void rollback();
    void localHistoryHasNoRollback();
    void pullReloadsTheShownPage();
    void pictures();
};

} // namespace corvana::test
