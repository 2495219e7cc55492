#pragma once

#include <QObject>

// The cloud run's watchdog with its pauses, the end of a stream, the
// on-device progress ticker and the on-device feed callbacks.
class RunWatchdogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void cloudTick_data();
    void cloudTick();
    void pausedTimeDoesNotCount_data();
    void pausedTimeDoesNotCount();
    void tickAfterTheTurnOnlyStops();
    void streamEnd_data();
    void streamEnd();
    void localTickerTexts();
    void localTickerQuietWhileMoving();
    void localTickerStopsWithItsRun();
    void onDeviceFeed();
    void onDeviceFeedAfterANewerSend();
};
