#pragma once

#include <QObject>

namespace corvana::test {

// The conversation's records: the history form of a message, the copy and
// retry rules, replacement by id, the shared step records and the ids.
class ChatMessageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readHistoryEntry_data();
    void readHistoryEntry();
    void readHistoryAttachments_data();
    void readHistoryAttachments();
    void readHistoryTime_data();
    void readHistoryTime();
    void writeHistoryEntry();
    void isStorable_data();
    void isStorable();

    void copyWithCannotClear();
    void canRetry_data();
    void canRetry();
    void replaceByIdKeepsPositionAndSharedState();

    void stepRecordsSignalAndIgnoreChangesOnceDisposed();
    void stepIdsInOneMillisecondDiffer();
};

} // namespace corvana::test
