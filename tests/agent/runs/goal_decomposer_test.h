/*
 * Declares the cases for requests split into parts; a slot ending in _data fills the table for its
 * namesake, and cleanup runs after each case or row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class GoalDecomposerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void answersJoined_data();
    void answersJoined();
    void iterationBudgets_data();
    void iterationBudgets();
    void failedPartLetsTheRestRun_data();
    void failedPartLetsTheRestRun();
    void stopEndsThePlan_data();
    void stopEndsThePlan();
    void pausedPartReachesItsCard_data();
    void pausedPartReachesItsCard();
    void singleTurnIsNotDecomposed();
    void partsRunOnTheRealEngine();
};

} // namespace corvana::test
