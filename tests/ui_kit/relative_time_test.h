/*
 * Declares two independent Qt Test classes, for time texts and the progress overlay, whose private
 * slots run as test functions in declaration order.
 */
#pragma once

#include <QObject>

class RelativeTimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void relativeDay_data();
    void relativeDay();
    void relativeDayAcrossDaylightSaving();
    void notificationTime_data();
    void notificationTime();
    void relativeTime_data();
    void relativeTime();
};

class ProgressOverlayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void coversWindowUntilDismissed();
};
