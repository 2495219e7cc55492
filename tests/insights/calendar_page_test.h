/*
 * Declares a Qt Test class whose private slots are the tests, found through the meta-object and
 * run in the order listed. The reserved names frame them: initTestCase and cleanupTestCase run
 * once for the class, init and cleanup around each test and each data row.
 */
#pragma once

#include <QObject>

// The calendar page, its controller's loads and writes, the editor, the
// sales-action layer and the feed dialog, against the fake backend.
class CalendarPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loadsFilterSkipAndTruncate();
    void failedActionFetchKeepsOldActions();
    void syncPullReloadsTheActionLayer();
    void onlyTheNewestLoadApplies();
    void spaceSwitchClearsThenShowKeeps();
    void subscriptionButtonOnlyInTheCloud();
    void eventEndingAtRangeStartIsNotEmpty();
    void patchSurvivesAHeldLoad();
    void seriesOperations();
    void serverDetailIsTheSaveError();
    void secondReturnWhileSavingKeepsTheEditor();
    void gridsPlaceWhatTheyRead();
    // Qt Test pairs this slot with the next by its _data suffix, so both must be renamed together.
    void bucketsAgreeWithLocalDates_data();
    void bucketsAgreeWithLocalDates();
    void timeGridTicksScrollsAndSurvivesWeekDay();
    void editorRefusesEndBeforeStart();
    void pickerDebouncesAndDropsOlderAnswers();
    void convertActionFlows();
    void openActionCentreRoute();
    void subscriptionDialogStates();
    void localModePageCreatesEditsDeletes();
    void routeAndSectionAreRegistered();
    void screenshots();
};
