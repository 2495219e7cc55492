#pragma once

#include <QObject>

// The schedule-event record and its local and cloud stores.
class ScheduleEventTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void seriesIds_data();
    void seriesIds();
    void readsServerEvents();
    void timesRoundTripInUtc();
    void cloudListSendsTheWindow();
    void cloudWritesFollowTheTwoHundredRule();
    void localCreateKeepsAnExistingRow();
    void localUpdate_data();
    void localUpdate();
    void localWindowEdges();
    void factoryFollowsTheDataMode();
};
