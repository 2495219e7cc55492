#pragma once

#include <QObject>

namespace corvana::test {

class ContractRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void readsTheRecord_data();
    void readsTheRecord();
    void refusesBadRecords_data();
    void refusesBadRecords();
    void oneWriterForRecordAndPayload();
    void rowTags();
    void amounts_data();
    void amounts();
    void labelsAndColours();
    void daysUntil_data();
    void daysUntil();
    void statisticsAndPages();
};

class ContractRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void createMovesTheDealToWon();
    void createDefaultsAndAWonDeal();
    void outboxFailureLeavesNothing();
    void undoPutsTheDealBack();
    void update_data();
    void update();
    void updateMovesBetweenClients();
    void listAndStatistics();
    void cloudCalls();
    void clientPageLoadsThroughTheSlot();
};

} // namespace corvana::test
