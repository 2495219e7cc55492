/*
 * Declares the test slots of RagIndexTest: Qt Test runs init() before and cleanup() after each
 * one, and calls contextBlock() once for every row that contextBlock_data() adds.
 */
#pragma once

#include <QObject>

class RagIndexTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void documentsOfEveryRecord();
    void describedColumnsReachTheirTexts();
    void manyRecordsKeepTheirOwnTexts();
    void rerunWritesOnlyChanges();
    void stageKeysBecomeLabels();
    void storedChunksAreNotReadAgain();
    void otherVersionIsRewritten();
    void secondRunReturnsAtOnce();
    void spaceSwitchMidRunWritesNothing();
    void deletesDropTheirDocuments();
    void firstStartImportEndsWithTheRun();
    void contextBlock_data();
    void contextBlock();
    void sharedStoreFollowsTheSpace();
};
