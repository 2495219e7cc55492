/*
 * Declares three Qt Test classes whose private slots are the test cases, which the framework finds
 * through the meta-object system and runs in the order they are declared here.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Start-up load, opening conversations and creating partners.
class WorkspaceBootstrapTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestsStartAtOnce();
    // A slot whose name ends in _data is not a case of its own: Qt Test calls it first to fill a
    // table, then runs the slot without the suffix once per row. Renaming one of the two breaks
    // the pair without a compile error.
    void bootstrapOutcomes_data();
    void bootstrapOutcomes();
    void historyFailureShowsOneToast();
    void sameToastTwiceWithinASecondShowsOnce();
    void createdPartnerLandsAfterPresets();
    void refreshMovesNewPartnerAfterPresets_data();
    void refreshMovesNewPartnerAfterPresets();
};

// Partner switches while turns run.
class WorkspaceSwitchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void switching_data();
    void switching();
};

// The send of one turn, and the on-device turn support texts.
class WorkspaceSendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendGuards_data();
    void sendGuards();
    void promptCut_data();
    void promptCut();
    void planModeSendsTheWordsAndHoldsThePlan();
    void composerKeptWhenTypedMeanwhile();
    void imageLimitsFailBeforeAnyRequest_data();
    void imageLimitsFailBeforeAnyRequest();
    void cloudTurnAnswers();
    void onDeviceReplies_data();
    void onDeviceReplies();
    void suggestionKeepsTheUndo();
    void notReadyRetriesTheImport();
    void stopBeforeTheEchoReturnsTheSend();
    void dropAfterTheEchoMarksItFailedAndGivesTheTextBack();
    void onDeviceTurnsRunOneAtATime();
    void previewTexts_data();
    void previewTexts();
};

} // namespace corvana::test
