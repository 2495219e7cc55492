#pragma once

#include <QObject>

// A refused or dropped cloud stream settled with the server, the server
// history read back into rows, and the reconciliation after a turn.
class StreamRecoveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void httpErrorTexts_data();
    void httpErrorTexts();
    void refusedStreamAsksNothingElse_data();
    void refusedStreamAsksNothingElse();
    void droppedStreamAsksTheServer_data();
    void droppedStreamAsksTheServer();
    void turnErrorCompletesItsRun();
    void serverMessageRows_data();
    void serverMessageRows();
    void historyRowsKeepOrderAndTimes();
    void loadSkipsABadElement();
    void loadFailures_data();
    void loadFailures();
    void reconcile_data();
    void reconcile();
};
