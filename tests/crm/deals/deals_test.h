#pragma once

#include <QObject>

namespace corvana::test {

class DealStageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyLabelReadsBack();
    void tablesDifferInTwoCells();
    void badgeColours();
    void projectRecord_data();
    void projectRecord();
};

class ProjectRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAreUniquePerClient();
    void deleteRefusals();
    void deletingTheDefaultDealClearsTheClient();
    void setDefaultAnswersForAChangedRow();
    void stageOfTheDefaultDealFollows();
    void ensureDefaultProject();
    void backfillRepairsEveryClient();
    void newLocalClientGetsItsDefaultDeal();
    void mutationExplainsAFailedWrite();
    void cloudCallsSendTheirFields();
};

class SalesActionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void transitionTable_data();
    void transitionTable();
    void createStatusFollowsConfidence_data();
    void createStatusFollowsConfidence();
    void revertRules();
    void payloadTimesInUtc();
    void actionOnTheDefaultDealQueuesTheReference();
    void readsTheBackendsRecord();
    void cloudListPages();
    void startStepRunsUnderItsScope();
};

} // namespace corvana::test
