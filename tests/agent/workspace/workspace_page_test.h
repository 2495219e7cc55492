#pragma once

#include <QObject>

namespace corvana::test {

// The agent section's page: its start, its actions, the conversation it
// keeps through a streaming run, and its pictures.
class WorkspacePageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paletteSwitchRestylesThePage();
    void sendOffWhileTurnRuns();
    void loadErrorOffersRetry();
    void startsOnceAndReportsWithTheHomePageName();
    void actionCentreOpensAfterTheStart();
    void actionsReachTheirOwners_data();
    void actionsReachTheirOwners();
    void cardAnswerCarriesTheWindowNow();
    void sentQuestionStandsWholeOnThePage();
    void reopenedPanelReadsAgain();
    void streamingKeepsTheComposer();
    void switchBackOpensTheConversationAtItsEnd();
    void dismissedCardStaysGoneAfterARestart();
    void pictures();
    void archivedRetryAndKeptHistoryPictures();
    void layoutPictures();
};

} // namespace corvana::test
