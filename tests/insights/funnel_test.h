/*
 * Declares a Qt Test class whose private slots the test runner finds through the meta-object and
 * runs in turn, with each _data slot feeding rows to the slot of the same base name.
 */
#pragma once

#include <QObject>

class FunnelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    /* Runs before every test function and every data row. */
    void init();
    void cleanup();

    void readsFunnel_data();
    void readsFunnel();
    void writesFunnelInTableOrder();
    void sinceTimeCountsCalendarDays();
    void isFunnelEmptyRules_data();
    void isFunnelEmptyRules();
    void localFunnel_data();
    void localFunnel();
    void localFailureShowsErrorCard();
    void pullReloadsTheOpenPeriod();
    void cloudRequestAndAnswers_data();
    void cloudRequestAndAnswers();
    void secondPeriodChoiceWins();
    void oneMistypedStageIsSkipped();
    void painterWidths();
    void reportButtonHandsTheError();
    void hubRebuildsOnEpoch();
    void screenshots();
};
