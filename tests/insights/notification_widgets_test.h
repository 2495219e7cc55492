#pragma once

#include <QObject>

// The notification centre panel, its rows and the banner, as the user sees them.
class NotificationWidgetsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyPanel();
    void onlyReadNotices_data();
    void onlyReadNotices();
    void liveInsertAndMarkAll();
    void rowTapAndSwipe();
    void gestureKeepsItsNoticeWhenOneArrives_data();
    void gestureKeepsItsNoticeWhenOneArrives();
    void rowTexts();
    void bannerPriority_data();
    void bannerPriority();
    void bannerTimeLabels_data();
    void bannerTimeLabels();
    void bannerTapThenTimeout();
    void screenshots();
};
