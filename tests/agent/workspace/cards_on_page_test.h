#pragma once

#include <QObject>

namespace corvana::test {

// The cards in the running page: a streamed card below the chat with the
// action log, the answer's footer rating reaching the backend, and the
// suggestion chips.
class CardsOnPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void streamedCardBelowTheChat();
    void actionLogOnlyWithRecords();
    void chipsFollowTheTurn();
    void longChatBuildsCardsNearTheViewport();
    void sidePanelBriefAndPlanBoard();
};

} // namespace corvana::test
