/*
 * Declares the Qt Test cases for the conversation list; Qt Test finds them through the
 * meta-object, so a case runs only while it stays a private slot.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// The conversation: rows, footer, waiting row, empty form, scroll rules,
// bubbles, deep-thinking blocks and the incremental update of the list.
class ConversationViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A slot ending in _data is no case of its own: Qt Test calls it first to fill a table, then
    // runs the slot without the suffix once per row, so the two names must change together.
    void rows_data();
    void rows();
    void footer_data();
    void footer();
    void waitingRow_data();
    void waitingRow();
    void emptyConversation();
    void bubbleMaxWidth_data();
    void bubbleMaxWidth();
    void answerStandsWholeAtItsCap_data();
    void answerStandsWholeAtItsCap();
    void incrementalRows();
    void lazyRows();
    void lazyRowsKeepRowOrder();
    void scrollFollowsAndLetsGo();
    void sentQuestionStandsWhole_data();
    void sentQuestionStandsWhole();
    void shorterListJumpsToEnd();
    void jumpWaitsWhileHidden_data();
    void jumpWaitsWhileHidden();
    void userToTopNotReplaced();
    void scrollButtons();
    void userBubble_data();
    void userBubble();
    void failedSendRetries();
    void confidenceBadge_data();
    void confidenceBadge();
    void noticesAndCards();
    void attachments();
    void thinkingBlock_data();
    void thinkingBlock();
    void blockFoldsOnFinish();
    void timelineDots();
    void thinkingView();
    void thinkingFollowsStream();
    void observationCard();
    void conversationPngs();
};

} // namespace corvana::test
