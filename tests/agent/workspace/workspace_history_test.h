#pragma once

#include <QObject>

namespace corvana::test {

// The kept conversation of each partner on the device, and the model history
// with its summary of the early turns.
class WorkspaceHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void onDeviceHistoryOutlivesTheSession();
    void cloudModeSavesNothingAndReadsTheCacheAsFallback();
    void pendingSave_data();
    void pendingSave();
    void storedWindowAndLimits();
    void unreadableEntries_data();
    void unreadableEntries();
    void logoutClearsHistoriesAndSummaries();
    void compaction_data();
    void compaction();
    void summaries_data();
    void summaries();
    void revealingAnswerJoinsTheNextTurnsHistory();
    void onDeviceAnswersKeepTheirTurns();
    void stopKeepsTheStreamedText();
    void switchMidTurnStoresTheQuestionOnce();
};

// The page's callbacks of a turn and the list operations.
class WorkspaceCallbacksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void echoes_data();
    void echoes();
    void cards();
    void errorCardRetries_data();
    void errorCardRetries();
    void resendFailed_data();
    void resendFailed();
    void backgroundFailureAndCredit();
};

// Delete, archive and restore of partners, the enhanced switch, the trust level.
class WorkspacePartnersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void partners_data();
    void partners();
    void enhancedSwitch_data();
    void enhancedSwitch();
    void settings_data();
    void settings();
    void localSettingsNoticeOnlyFromThePanel();
};

} // namespace corvana::test
