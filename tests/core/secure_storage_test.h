#pragma once

#include <QObject>

class SecureStorageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void mirrorAnswersRightAfterWrite();
    void backoffLastsThreeHundredSeconds();
    void fallbackWrittenDuringBackoffWins();
    void deleteDuringBackoffClearsBothStores();
    void backoffReadsMirrorThenFallback();
};
