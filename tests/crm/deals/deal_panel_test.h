/*
 * Declares two Qt Test classes whose private slots the framework finds through the meta-object and
 * runs in declaration order. Slots ending in _data fill the rows for the test they are named after
 * and are not run as tests.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class DealPanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void selectionTable_data();
    void selectionTable();
    void routeDealOnlyOnTheFirstLoad();
    void followupBelongsToTheDeal_data();
    void followupBelongsToTheDeal();
    void sameLocalDayCountsCalendarDays();
    void cardRowsGroupDaysAndMarkStages();
    void dealBarChipsAndHistory();
    void onlyClosedDealsLeaveNoChips();
    void defaultDealPanelTakesUnassigned();
    void columnStates();
    void summarySlotOnlyForClosedDeals();
    void pagingScopeNeverAsksWhenItShouldNot();
    void panelPictures();
    void panelTabsAccentPerCell_data();
    void panelTabsAccentPerCell();
};

class FollowupFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test, and in a table-driven one before each row. A _data slot runs ahead of
    // it, so rows can't rely on anything set up here.
    void init();
    void cleanup();
    void closedPageLocalSaveFinishes();
    void closedPageCloudSaveFinishes();
    void spaceSwitchMidSaveWritesNoAttachment_data();
    void spaceSwitchMidSaveWritesNoAttachment();
    void spaceSwitchBeforeSaveWritesNothing();
    void wonHandOff_data();
    void wonHandOff();
    void failedUploadNoticesAndGoesOn();
    void addForStageOpensAnAddEditor();
    void failedCreateSaysSo();
    void editorFollowsTheDealASyncReplaced();
};

} // namespace corvana::test
