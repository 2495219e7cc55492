/*
 * Declares the goals test slots, which Qt Test runs in the order written here. A slot ending in
 * _data supplies the rows for the slot of the same name without that ending.
 */
#pragma once

#include <QObject>

class GoalsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    /* Qt Test calls these two around each test slot, and again for every row of a slot that has
       data. */
    void init();
    void cleanup();

    void readsGoal_data();
    void readsGoal();
    void writesGoalInTableOrder();
    void requestBodies();
    void requestQueries();
    void metaLine_data();
    void metaLine();
    void overdueCardLook();
    void dialogDateRange_data();
    void dialogDateRange();
    void dialogRefusesBlankTitleAndDefaultsPriority();
    void dialogPriorityTakesThePick_data();
    void dialogPriorityTakesThePick();

    void pageShowsLoadingErrorAndRetry();
    void pageEmptyTextsAndList();
    void everyChipReloads();
    void archivedCardIgnoresTapAndHasNoArchive();
    void createFlow();
    void createAnsweredWithoutGoalCountsAsDone();
    void editSendsNullForEmptiedDescription();
    void archiveAndDeleteConfirm();
    void writeFailuresToast();
    void resultsAfterPageClosedChangeNothing();
    void newestLoadWins();
    void unreadableGoalIsSkipped();
    void pullToRefreshReloads();
    void goalsRouteRegistered();
    void screenshots();
};
