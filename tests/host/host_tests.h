/*
 * Declares the Qt Test classes of the host tests and the two helpers they share. Qt Test finds the
 * private slots through the meta-object and runs them in order of declaration, so a new test has
 * to be declared under private Q_SLOTS to run at all. Slots named init and cleanup run around each
 * test. A slot ending in _data is not a test itself but fills the table for the slot whose name it
 * extends.
 */
#pragma once

#include "host/editor/screenshot_types.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace corvana::host::test {

// A file maker over one temporary folder (the real one lives in app/core).
PrivateFileMaker folderFileMaker(const QString &folder);
// Saves a PNG for a look under test-artifacts/.
void saveArtifact(const QImage &image, const QString &name);

} // namespace corvana::host::test

// The init and cleanup slots run for each row of a table, not once per table, so a test with three
// rows gets three rounds of both.
class ChannelHostTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    // Matched to badgeLabels by name alone, so the two have to be renamed together; otherwise the
    // test runs without its table.
    void badgeLabels_data();
    void badgeLabels();
    void showToastDefaults_data();
    void showToastDefaults();
    void loginStatusDefaultsToFalse();
    void closeWithoutEditorAndUnknownMethod();
    void captureScreenWritesTheBoundingBox();
    void captureScreenFailures_data();
    void captureScreenFailures();
    void currentScreenOnASharedEdge();
    void announcementsNeedTheView();

private:
    // Held by pointer so that a test can get a new folder; QTemporaryDir deletes its folder when
    // destroyed, unless told otherwise.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// There is no init, cleanup or member here, so each test has to set up what it needs and leave
// nothing behind for the next.
class OverlayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void releaseCompletesOnlyAboveTenPoints_data();
    void releaseCompletesOnlyAboveTenPoints();
    void dragDirectionDoesNotMatter();
    void strokesAreClampedAndStartInside();
    void doubleClickConfirmsSingleDoesNot();
    void undoAndReset();
    void tinySelectionDrawsButDoesNotComplete();
    void sizeLabelAtTheEdges();
    void passThroughScrollConsumedInsideOnly();
};

// Like OverlayTest, it keeps no state between tests.
class ImageOpsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cropKeepsPixelsAtRatioTwo();
    void burnsAtTheCaptureDensity();
    void cropReachesFirstAndLastRow();
    void toCGRect_data();
    void toCGRect();
};

// Each test builds its Editor as a local, so the window is gone before cleanup removes the folder.
// The folder is the only state kept in the object.
class EditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // If a check fails here, Qt Test skips the test that would follow and goes on to the next.
    void init();
    // Runs after a failed test too. A failing QVERIFY returns from the test at once, so clearing
    // up at the end of the test body would be skipped.
    void cleanup();
    void escapeInAnotherWindowPasses();
    void blankNameBlinksAndWritesNothing();
    void confirmHandsTheTrimmedNameAfterClosing();
    void undoneStrokeIsNotBurnt();
    void failedSaveKeepsTheEditor();
    void closeRunsNoHandlerAndKeysPass();
    void retakeReturnsToSelecting();
    // Besides saving pictures it checks pixels, so it can fail like any other test. Artifact names
    // need to differ between the test classes, since saveArtifact() is given just a file name.
    void savesScreenshots();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Has cleanup but no init: nothing is prepared before a test, only cleared after it.
class ToastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void newerToastReplacesWithoutActions();
    void dismissDelays();
    void undoRunsOnlyUndo();
    void clickElsewhereTapsAndDismisses();
    void titleAloneIsCentred();
    void showDuringFadeOutStaysCurrent();
    void savesScreenshots();
};

class CaptureFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void confirmAnnouncesAtTheHold();
    void undoWithinTheHold();
    void tapNavigatesAndKeepsTheAnnouncement();
    void replacingToastRunsNothing();
    void hotkeyNeedsSignInAndNoEditor();
    void windowHandOver_data();
    void windowHandOver();
    void replacedEditorLeavesTheWindowAsItWas();
    void reactivation_data();
    void reactivation();

private:
    // Belongs to this object alone; the classes with a member of this name do not share a folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

class ToolbarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void placement_data();
    void placement();
    void toolsFollowTheOverlay();
    void newPanelStartsEmpty();
    void localFilterAndEmptyField();
    void storedLists();
    void relativeTime_data();
    void relativeTime();
    void preloadFillsPoolAndCache();
    void searchAnswersFollowTheText();
    void highlightStaysInView();
    void dropdownOrigin_data();
    void dropdownOrigin();
    void chips();
    void savesPanelScreenshot();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Has init and cleanup but no member, so whatever they set up has to live outside this object.
class AppSuggestionSourceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void editorsSourceBindsTheCapture_data();
    void editorsSourceBindsTheCapture();
};

class SingleInstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void busyFirstInstanceKeepsItsName_data();
    void busyFirstInstanceKeepsItsName();
    void oversizedLinkIsLeftOut();
    void crashedStartsSocketIsTakenOver();
    void lockKeepsASecondProgramOffTheData();
    void killedHolderLeavesNoLock_data();
    void killedHolderLeavesNoLock();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Any slot can be run alone by giving its name on the command line, and a single row as name:tag.
// No test may therefore rely on an earlier one having run.
class StitcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void overlapRange_data();
    void overlapRange();
    void nearlyIdentical_data();
    void nearlyIdentical();
    void flatStripScoresZero();
    void appendsTheNewRows();
    void smallMovesAddUpAgainstTheReference();
    void refusals_data();
    void refusals();
    void ambiguityGap_data();
    void ambiguityGap();
    void coarsePassStep_data();
    void coarsePassStep();
    void hintedRangeFirst();
    void stepsBackWithANegativeHint();
    void backwardRefused_data();
    void backwardRefused();
    void trustedHint();
    void trustedFallbacks_data();
    void trustedFallbacks();
    void sizeOutOfRange();
    void failedStripChangesNothing();
    void framesOfOtherWidths();
    void resetStartsAgain_data();
    void resetStartsAgain();
    void horizontalRange();
    void horizontalAppend();
    void horizontalRefusals_data();
    void horizontalRefusals();
    void horizontalLowScoreKeepsTheMatch();
    void horizontalIgnoresTheHint_data();
    void horizontalIgnoresTheHint();
    void horizontalTallerFrame();
    void horizontalFailedStripChangesNothing();
    void longVerticalRun();
    void recycledRowsBackAndForth_data();
    void recycledRowsBackAndForth();
    void longHorizontalRun();

private:
    // One object runs all the slots, so entries stay from test to test until something clears
    // them.
    QStringList m_log;
};

class ScrollTrackerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void webAreaTakesAChildsPosition();
    void deepElementFoundByTheApplicationSearch_data();
    void deepElementFoundByTheApplicationSearch();
    void nothingScrollableUnderThePoint();
    void peek_data();
    void peek();
    void scrollByReturningDelta_data();
    void scrollByReturningDelta();
    void scrollSetsTheValueFirst();
    void lineFallback_data();
    void lineFallback();
    void nothingForNoStep_data();
    void nothingForNoStep();

private:
    // Lasts as long as the test object, like the log in StitcherTest, and is separate from it.
    QStringList m_log;
};

// Without an init, the first test starts from whatever state the program is in; cleanup only acts
// between tests and after the last.
class LongCaptureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void sessionEntersRecordsAndLeaves();
    void escapeBeforeTheFirstFrameDropsIt();
    void refusalsReturnToTheEditor_data();
    void refusalsReturnToTheEditor();
    void stopKeepsTheImageAndDirectionSurvives();
    void settleTiming_data();
    void settleTiming();
    void burstsWaitForQuiet();
    void inFlightRetriesEverySettle();
    void hintsAtTheFramesDensity_data();
    void hintsAtTheFramesDensity();
    void trackerHintCountsForward_data();
    void trackerHintCountsForward();
    void autoScrollSteps_data();
    void autoScrollSteps();
    void autoScrollToTheEndStitchesThePage();
    void userWheelStopsAutoScroll();
    void autoScrollFailures();
    void targetUnderThePointerWhenTheHostWasFrontmost();
    void pipelineGuards();
    void markerAndPlacements_data();
    void markerAndPlacements();
    void previewShadowIsTheStockOne();
    void confirmBeforeAnyFrameKeepsTheMode();
    void confirmWritesThePrivateFile();
    void leavingDuringTheExportDropsIt_data();
    void leavingDuringTheExportDropsIt();
    void strokesAreBurntAtTheFramesDensity_data();
    void strokesAreBurntAtTheFramesDensity();
    void failedWriteStaysStopped();
    void savesScreenshots();
};

class UpdateChannelHostTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void channelTable_data();
    void channelTable();
    void secondFeedKeepsTheUpdater();
};

// Keeps no member, so tests cannot pass anything on through the object.
class HostUpdaterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void checkOutcomes_data();
    void checkOutcomes();
    void foundThenInstalled();
    void cancelMidDownload();
    void refusedPackage();
    void backgroundCheckShowsOnlyAFind();
    void noKeyWindowOnlyWhenAsked();
    void checkDuringADownloadLeavesItAlone();
    void savesScreenshotsOfBothPalettes();
};
