#pragma once

#include <QObject>

// The scroll tracker over the real accessibility bus, against a scroll area
// of this process (run under dbus-run-session with Qt's bridge always on).
class AtspiX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tracksAScrollAreaOfThisProcess();
};
