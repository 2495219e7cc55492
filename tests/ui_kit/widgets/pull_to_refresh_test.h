#pragma once

#include <QObject>

// The pull-to-refresh gesture on a scroll area's viewport.
class PullToRefreshTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void gestures_data();
    void gestures();
};
