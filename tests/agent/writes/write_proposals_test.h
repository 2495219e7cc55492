#pragma once

#include <QObject>

namespace corvana::test {

// Write proposals and questions in the loop on the fake provider, the id
// cleaning of a proposal, the confirm card's snapshot and deal line, and the
// client-name resolver over the local clients.
class WriteProposalsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void refusedWriteTools_data();
    void refusedWriteTools();
    void proposalPausesWithCard();
    void partnerToolRule_data();
    void partnerToolRule();
    void memoryOnlyAfterConfirmation();
    void clarifyWithoutQuestion();
    void prematureNotFound();
    void advisoryFirst();
    void normalizedIds_data();
    void normalizedIds();
    void snapshots_data();
    void snapshots();
    void dealMoveLines_data();
    void dealMoveLines();
    void resolveClientId_data();
    void resolveClientId();
};

} // namespace corvana::test
