/*
 * Declares the Qt Test class for the telemetry queue; init and cleanup run around every test and
 * every recordTypes row.
 */
#pragma once

#include <QObject>

class TelemetryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void disabledQueuesNothing();
    void keepsFiftyNewest();
    void sendTriggers();
    void failedSendKeepsQueue();
    void corruptQueueStartsFresh();
    void recordsQueuedDuringSendSurvive();
    void recordTypes_data();
    void recordTypes();
    void recordFields();
};
