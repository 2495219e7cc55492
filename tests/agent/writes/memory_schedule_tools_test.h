/*
 * Declares a Qt Test class that owns one SyncFixture. Qt Test calls init before and cleanup after
 * each test row, and takes the rows from the matching _data slot.
 */
#pragma once

#include "tests/data/sync/sync_fixture.h"

#include <QObject>

#include <memory>

namespace corvana::test {

class MemoryScheduleToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saveMemory_data();
    void saveMemory();
    void saveMemorySupersedesTheActiveOne();
    void calendarEvent_data();
    void calendarEvent();
    void calendarEventRow();
    void calendarEventWithAKnownClient();
    void undoMemory();
    void undoEvent();
    void otherKindsAreNotOurs();

private:
    std::unique_ptr<SyncFixture> m_fx;
};

} // namespace corvana::test
