#pragma once

#include <QObject>

// The workspace's animated indicators (their clocks and positions), the
// after-frame trigger and the short run-time text.
class IndicatorsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void typingDotsPulseInTurn();
    void typingDotsClockOnlyWhileShown();
    void stepStatusDotClockFollowsState();
    void shimmerBandEdges_data();
    void shimmerBandEdges();
    void fadeSlideInOffShowsChildAtOnce();
    void fadeSlideInPlaysOnce();
    void fadeSlideInBoxFollowsChild();
    void afterFrameTriggerRunsOncePerChange();
    void afterFrameTriggerNeedsItsView();
    void shortTimeText_data();
    void shortTimeText();

    void pictures_data();
    void pictures();

private:
    bool m_animationsWere = true;
};
