#pragma once

#include <QObject>

// The workspace's REST calls besides the stream: the daily brief, the action
// list, the interrupt, the server history and the run status.
class AgentCallsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void briefIsReadStrictly_data();
    void briefIsReadStrictly();
    void actionListSkipsABadRecord();
    void actionListFailures_data();
    void actionListFailures();
    void interruptTellsTheBackend_data();
    void interruptTellsTheBackend();
    void interruptRemoteRunStopsFirst();
    void historySkipsBadElements();
    void historyFailures_data();
    void historyFailures();
    void reactStatusAnswers_data();
    void reactStatusAnswers();
};
