/*
 * Declares the test classes of the shell suite so that moc can process them and the sources that
 * define or run them share one declaration. Qt Test finds the private slots by name and runs them
 * in declaration order, so a slot added here becomes a test without further registration. Where a
 * class has init() and cleanup(), they wrap each test and each data row. A slot ending in _data is
 * no test itself; it fills the table for the slot named like it without the suffix.
 */
#pragma once

#include <QObject>

/* With no cleanup() here, whatever a test leaves behind stays until the next init(), which alone
   has to bring the following test to a known start. */
class MethodChannelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void answersReachTheCaller();
    void missingHandlerAndDroppedReplyAreMissingPlugin();
    void refusesArgumentsThatAreNotPlainData();
};

/* ocrAvailability_data() belongs to ocrAvailability() by name alone, so the two have to be renamed
   together or the test loses its rows. */
class HostChannelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loginStatusRetriesSixTimesThenStops();
    void newerLoginStatusCancelsOlderRetries();
    void ocrAvailability_data();
    void ocrAvailability();
    void deepLinkHandshakeAndUrls();
};

/* Settings and API singletons outlive a single test, so both init() and cleanup() reset them. */
class SettingsServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyStoreGivesDefaults();
    void serverUrlOverride_data();
    void serverUrlOverride();
    void jsonMaps_data();
    void jsonMaps();
    void valueOfAnotherTypeKeepsTheOthers();
    void setterWritesOnlyChanges();
};

/* Works on real folders with the test-mode variable cleared, which makes cleanup() essential: it
   sets the variable again for the classes that follow. */
class DataFolderMovesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void movesAndLeavesMarker();
    void leftoverStagingSetsPresentDataAside();
    void differingDataKeepsBothFolders();
    void identicalDataIsReplacedAndSupersededDeleted();
    void verifiedCopyRejectsIncompleteCopy();
    void symlinksAreNeitherCopiedNorCounted();
    void sandboxStepFindsNothingOnLinux();
    void testModeSkipsBothMoves();
};

/* Table slots such as errorPages_data() run once, ahead of init(), so they can't use anything that
   init() creates. */
class RoutesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void errorPages_data();
    void errorPages();
    void sectionRoutesSwitchTheMainWindow_data();
    void sectionRoutesSwitchTheMainWindow();
    void sectionRouteWithoutMainWindowWarns();
    void deepLinkRecognition_data();
    void deepLinkRecognition();
    void expiryReturnsToLogin();
    void closeHidesOnlyWithTray();
    void noticesOpenBelowThePageHeader_data();
    void noticesOpenBelowThePageHeader();
    void routeErrorReportsItsError();
    void awaitedRouteAnswersWhenTheNavigatorGoes_data();
    void awaitedRouteAnswersWhenTheNavigatorGoes();
};

/* The first test stands above init() and is still wrapped by it, since Qt Test looks init() up by
   name, not by position. */
class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titleBarReportNamesTheSection();
    void init();
    void cleanup();
    void sectionFacts_data();
    void sectionFacts();
    void sectionRoutesNameTheirSection();
    void startStepsRunInOrder();
    void unsetAreaSlotLogsOnce();
    void appModulesSetTheSlotsTheyBring();
    void sidebarSectionsAndRefreshes();
    void pendingBadge();
    void spaceSwitchRebuildsVersionedPages();
    void agentSectionIsTheWorkspace();
    void trayFollowsThePendingReload();
    void trayFollowsAReportedCount_data();
    void trayFollowsAReportedCount();
    void trayBadgeFollowsAChangeBackWhileSending();
    void windowDotsTakeNoFocusMove_data();
    void windowDotsTakeNoFocusMove();
    void lateCountAfterSpaceSwitchIsDropped();
    void navigationTargets_data();
    void navigationTargets();
    void pendingForClientWaitsForTheHub();
    void trayMenuEntries();
    void trayBadgeIsPaintedOnTheIcon();
    void savesScreenshotsOfBothPalettes();
};

/* Has no fixture slots, so each test must set up and release what it needs in its own body. */
class SingleInstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondStartForwardsItsUrl();
    void startAfterARestoreWaitsForThePreviousProcess();
};

class NotificationRoutingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tapRoutesByType_data();
    void tapRoutesByType();
    void reportKeys_data();
    void reportKeys();
    void tapOnAnAreaNotBuiltInReturnsToTheCentre_data();
    void tapOnAnAreaNotBuiltInReturnsToTheCentre();
    void serverNotificationFailingMarkStillRoutes();
    void numberIdIsMarkedReadOnTheServer();
    void popupsShowOneAtATime();
    void popupTapRoutesAndSettingOffSilences();
    void seenSetIsRebuiltPastItsLimit_data();
    void seenSetIsRebuiltPastItsLimit();
    void centrePanelListsAndRoutes();
    void savesScreenshotWithCentreAndPopup();
};

class AccountWiringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void signedOutShowsTheLoginScreen();
    void storedSessionOpensTheMainWindow();
    void sessionWithoutSpaceForcesTheSelector();
    void selectorErrorReportsItsError();
    void expiryReturnsToLoginOnce();
    void logoutFromTheMenuEndsTheSession();
    void pendingCountWaitsForTheRestoredTenant();
    void expiryUnderThePushedSelectorShowsLoginOnce();
    void spaceSwitchFromTheChipShowsOneToast();
    void loginFromTheMenuRunsTheStartAgain();
    void agentListsWaitForTheEnteredSpace_data();
    void agentListsWaitForTheEnteredSpace();
};

/* Qt Test calls cleanup() after a failed check too, so it is the place for state that an early
   return would leave behind. */
class WindowFrameTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void pressOnTheBorderStartsAResize_data();
    void pressOnTheBorderStartsAResize();
    void refusedSystemResizeFollowsThePointer();
    void standardTextsAreChinese();
};

class ChromeKeyboardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tabEnterAndSpaceReachEveryControl();
};
