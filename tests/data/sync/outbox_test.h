#pragma once

#include <QObject>

namespace corvana::test {

// The outbox rules (coalescing, push order, clean-up) and the local-first write path.
class OutboxTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void coalescingKeepsNewestRow_data();
    void coalescingKeepsNewestRow();
    void groupsPutChildDeletesFirstAndClientsBeforeChildWrites();
    void groupsCarryEachEntitysSurvivorAtItsPlace();
    void clearSetFollowsRejections_data();
    void clearSetFollowsRejections();
    void payloadsHaveTheirKeysAndUtcDates();
    void rowAndOutboxEntryCommitTogether();
    void fullDiskAtTheOutboxSaysSo();
    void followupOnDefaultDealSendsProjectRef();
};

} // namespace corvana::test
