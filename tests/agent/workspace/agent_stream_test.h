#pragma once

#include <QObject>

// The agent's event stream: the parser over every chunking, and the request
// of a turn against the fake backend.
class AgentStreamTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void parserReadsEvents_data();
    void parserReadsEvents();
    void openBlockLimit_data();
    void openBlockLimit();
    void oneBlock_data();
    void oneBlock();

    void requestCarriesTheTurn_data();
    void requestCarriesTheTurn();
    void scriptedStreamArrivesWhole_data();
    void scriptedStreamArrivesWhole();
    void unreadableLastBlockStillEndsTheStream();
    void refusalReachesFailed();
    void cancelMidStream_data();
    void cancelMidStream();
    void scriptedTurnFoldsIntoMessages();
};
