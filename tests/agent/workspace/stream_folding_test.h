#pragma once

#include <QObject>

namespace corvana::test {

// The folding of stream events into messages, statuses and the run state.
class StreamFoldingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void foldEvents_data();
    void foldEvents();
    void stepsInOneMillisecondKeepTheirOwnIds();
    void fastDeltasReplaceOncePerFlush();
    void serverPlanFollowsPlanEvents();
    void unreadableElementsAreSkippedWithOneWarningEach();
    void resetEndsTheRun();
};

// Answers, reply cards, error cards and the done event.
class StreamAnswersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void foldAnswers_data();
    void foldAnswers();
    void revealTimerEndsTheTypewriter_data();
    void revealTimerEndsTheTypewriter();
    void answersWithoutRevealTimersComeWhole();
    void inferErrorCategory_data();
    void inferErrorCategory();
    void errorCardKeysInOrder();
};

} // namespace corvana::test
