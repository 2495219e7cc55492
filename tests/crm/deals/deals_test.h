/*
 * Declares the Qt Test classes for deals, from stage labels and stored records to forms, flows and
 * widgets. Qt Test calls the private slots through the meta-object, so each class needs Q_OBJECT,
 * and a test left out of the slots would not run. A _data slot is tied to its test by name alone:
 * rename one without the other and the test loses its rows.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Builds stage badges and bars, which are widgets, so it has to run under a QApplication even
// though it never opens a window.
class DealStageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyLabelReadsBack();
    void oneLabelPerStage_data();
    void oneLabelPerStage();
    void unknownStages();
    void badgeColours();
    void projectRecord_data();
    void projectRecord();
};

class ProjectRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAreUniquePerClient();
    void deleteRefusals();
    void deletingTheDefaultDealClearsTheClient();
    void setDefaultAnswersForAChangedRow();
    void stageOfTheDefaultDealFollows();
    void ensureDefaultProject();
    void backfillRepairsEveryClient();
    void newLocalClientGetsItsDefaultDeal();
    void mutationExplainsAFailedWrite();
    void cloudCallsSendTheirFields();
};

class SalesActionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void transitionTable_data();
    void transitionTable();
    void createStatusFollowsConfidence_data();
    void createStatusFollowsConfidence();
    void revertRules();
    void payloadTimesInUtc();
    void actionOnTheDefaultDealQueuesTheReference();
    void readsTheBackendsRecord();
    void cloudListPages();
};

class StageChangeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void bannerTexts_data();
    void bannerTexts();
    void labelsAndOpenness();
};

class DealFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void duplicateRule_data();
    void duplicateRule();
    void createFormResult();
    void editFormKeepsItsOwnName();
    void stagePickIsShown_data();
    void stagePickIsShown();
};

class DealFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Called before each test, with cleanup() after it even when a check failed, so what must be
    // undone belongs there and not at the end of a test.
    void init();
    void cleanup();
    void createSelectsTheNewDeal();
    void createRefusedForAPaddedName();
    void deleteRefusalShowsTheReason();
    void deletingTheDefaultDealClearsIt();
    void setDefault();
    void editToWonOpensContractCreation();
    void editAwayFromWonWarns();
    void editFailureSaysWhy();
    void wonPromptPreference();
    void wonPromptAnswers();
};

// There is no init() or cleanup() here, so a test that changes a static setting, such as the
// screenshot flag, has to reset it itself or the next slots will run with it.
class DealViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stageBars_data();
    void stageBars();
    void headerCardActions();
    void longNameWrapsBesideTheButtons();
    void bannersAndChips();
    void remotePairs_data();
    void remotePairs();
    void localThumbnailTap();
    void attachmentOpening();
    void attachmentDownloadOutcome();
    void followupStates();
    void screens();
};

} // namespace corvana::test
