#pragma once

#include <QObject>

namespace corvana::test {

class FollowupRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsDefaultsAndRefuses();
    void attachmentRecord();
    void attachmentKind_data();
    void attachmentKind();
    void changePayload();
    void brokenListColumnsReadEmpty();
};

class FollowupRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void dealLessFollowupGetsTheDefaultDeal();
    void outboxFailureLeavesNothing();
    void deletedDefaultDealIsNotReused();
    void stageMovesTheRequestedDeal();
    void listFiltersAndOrder();
    void editsAndDeletes();
    void cloudCalls();
};

class AttachmentStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void savesAndLists();
    void concurrentSavesKeepBoth();
    void brokenIndexIsSetAside();
    void unreadableIndexFailsAndIsRetried();
    void removeUnknownKeepsTheFile();
    void cleanupStaysInItsTenant();
    void refusedFolderNames_data();
    void refusedFolderNames();
};

class DefaultDealSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void deviceDefaultDealMergesIntoTheServers();
};

} // namespace corvana::test
