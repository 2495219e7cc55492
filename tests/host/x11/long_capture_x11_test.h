#pragma once

#include <QObject>

// Long capture on a real X server: the editor's hole over a scroll area of
// this process, XTest clicks from the capture and from "the user".
class LongCaptureX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void clickInTheHoleReachesTheWindow();
    void autoScrollToTheEnd_data();
    void autoScrollToTheEnd();
    void userWheelStopsAutoScroll();
    void trackerHintsOverThisProcess();
};
