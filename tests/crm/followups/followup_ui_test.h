/*
 * Declares three Qt Test classes whose private slots are the test cases, run in the order they
 * stand here. A slot ending in _data is not a test itself: Qt Test calls it first to fill the rows
 * for the slot of the same name, so the two have to be renamed together. The classes have no
 * fields, so nothing passes from one test to the next through the object.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class FollowupEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void countGatesSave_data();
    void countGatesSave();
    void stageHint_data();
    void stageHint();
    void stageLabels_data();
    void stageLabels();
    void contentShowsFourToSixLines();
    void kindOfPath_data();
    void kindOfPath();
    void pickKeepsTheLimit_data();
    void pickKeepsTheLimit();
    void editShowsOverLimitAndPicksNothing();
    void saveHandsOnAndCloses();
    void cancelAsksOnlyWhenDirty();
    void addForStageDropsChanges();
    void closingWaitsForTheSave_data();
    void closingWaitsForTheSave();
    void escapeAsksBeforeDroppingTheText();
    void editorPictures();
};

class FollowupTimelineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void timeColumn_data();
    void timeColumn();
    void emptyAndAttachments();
    void stageChangeRingAndDayLine();
    void listBuildsOnlyVisibleCards();
    void reloadKeepsUnchangedCards();
    void attachmentFileHelpers_data();
    void attachmentFileHelpers();
    void attachmentTileName_data();
    void attachmentTileName();
    void timelinePictures();
};

class FollowupPagingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test and again before each row of a data-driven one.
    void init();
    // Runs after each test or row, also after a failed one, so it has to cope with a test that
    // stopped halfway.
    void cleanup();
    void firstPageSetsHasMore_data();
    void firstPageSetsHasMore();
    void failedAnswerEmptiesTheList();
    void thrownFirstPageKeepsTheList();
    void furtherPageAsksForWhatIsMissing();
    void fullPageOfKnownItems_data();
    void fullPageOfKnownItems();
    void dealSwitchDropsTheFurtherPage();
    void mergeAppendsOnlyNewOnes();
    void reloadAfterChange_data();
    void reloadAfterChange();
    void reloadPagesKeepOrder_data();
    void reloadPagesKeepOrder();
    void reloadStopsAtAFailedPage_data();
    void reloadStopsAtAFailedPage();
    void newerReloadOvertakesTheOlderPages();
    void deleteDropsWithoutReload();
};

} // namespace corvana::test
