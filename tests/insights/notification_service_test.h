#pragma once

#include <QObject>

class NotificationServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listSurvivesReload();
    void dismissKeepsThreeHundredNewest();
    void unreadableStoredPartStartsEmpty_data();
    void unreadableStoredPartStartsEmpty();
    void markReadOnTheServer();
    void failingServerMarkOnlyWarns();
};
