/*
 * Declares a Qt Test case: a slot with a _data twin runs once per row of that twin's table, and
 * init and cleanup run around every row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class SubAgentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tasksRead_data();
    void tasksRead();
    void resultsMerged_data();
    void resultsMerged();
    void batchesOfFour();
    void spawnOnTheBuiltEngine();
    void subRunsStayReadOnly();
    void limitsAbortTheRequest_data();
    void limitsAbortTheRequest();
    void stopAbortsEverySubRequest();
    void subRunCreditCountsInTheParent();
    void guardAnswersWhatEscapesTheLoop_data();
    void guardAnswersWhatEscapesTheLoop();
};

} // namespace corvana::test
