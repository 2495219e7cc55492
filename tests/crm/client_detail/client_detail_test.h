/*
 * Declares the three Qt Test classes for the client detail page, its profile column and the client
 * list's actions around it. Qt Test runs the private slots as tests, with init and cleanup around
 * each one. A slot ending in _data runs first and supplies the rows for the slot of the same name.
 * Each class holds its sync fixture in a unique_ptr, so the fixture can be replaced between tests.
 */
#pragma once

#include "tests/data/sync/sync_fixture.h"

#include <QObject>

#include <memory>

namespace corvana::test {

// The top bar, the profile column and the link opener.
class ClientProfileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void websiteUri_data();
    void websiteUri();
    void websiteOpening_data();
    void websiteOpening();
    void onlyWebMailAndPhoneLinksReachTheOpener();
    void closedScreenGetsNoToast();
    void gradeBadge_data();
    void gradeBadge();
    void timeLines_data();
    void timeLines();
    void customFieldRows_data();
    void customFieldRows();
    void longValuesWrapInsideTheColumn_data();
    void longValuesWrapInsideTheColumn();
    void nameTakesItsFullHeight_data();
    void nameTakesItsFullHeight();
    void longNotesAreLaidOutWhenOpened();
    void columnShowsTheRecord();
    void headerSubtitleAndBadge();
    void quotationsDialog();

private:
    std::unique_ptr<SyncFixture> m_fixture;
};

// The page's state, load order, custom-field gate, editing and views.
class ClientDetailPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each data row as well as each plain test, so every row gets a new fixture and
    // starts in cloud mode.
    void init();
    void cleanup();
    void loadOrder();
    void defaultDealFirstAndSelection_data();
    void defaultDealFirstAndSelection();
    void startAndRefreshReadTheRecord();
    void syncReplacingTheDefaultDealUnderTheOpenPage();
    void nameFieldsStateTheirLimit_data();
    void nameFieldsStateTheirLimit();
    void editWaitsForTheFirstDefinitionsLoad();
    void failedReloadKeepsDefinitions();
    void localModeLoadsNoDefinitionsOrAssets();
    void assetLists_data();
    void assetLists();
    void salesSummaryOncePerPage_data();
    void salesSummaryOncePerPage();
    void selectDeal();
    void contractsViewLoadsUntilLoaded();
    void editorAnswerShowsBeforeRepositoryCopy();
    void followupsOfAnOlderRequestAreDropped();
    void olderClientRefreshIsDropped();
    void realDealPanelShowsDealAndFollowups();
    void editButtonOpensInfoEditor();
    void pulledEditsReachTheOpenPage();
    void routeBuildsThePage();
    void noticesKeepClearOfTheHeader();
    void pagePictures();

private:
    // Released in cleanup only after the posted deletions have run, so widgets deleted late go
    // while it still exists.
    std::unique_ptr<SyncFixture> m_fixture;
};

// What the client list's actions do around the page.
class ClientListActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void closingThePageReloadsTheList();
    void pendingRequestOpensOnce();
    void unknownIdAsksTheRepository();
    void importByDataMode_data();
    void importByDataMode();

private:
    // The last thing cleanup releases, after the router is detached and the navigator is gone.
    std::unique_ptr<SyncFixture> m_fixture;
};

} // namespace corvana::test
