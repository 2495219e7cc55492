#pragma once

#include <QObject>

namespace corvana::test {

class ClientColumnsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartStoresTheDefaults();
    void unreadableStoreGivesDefaults_data();
    void unreadableStoreGivesDefaults();
    void storedEntriesReadAndMissingDefaultsAppend();
    void customFieldMergeKeepsUserSettings();
    void localModeAddsNoCustomColumns();
};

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
    void pictures();
    void toastLeavesTheTabBarItsClicks_data();
    void toastLeavesTheTabBarItsClicks();
};

} // namespace corvana::test
