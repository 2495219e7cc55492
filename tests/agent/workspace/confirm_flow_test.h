/*
 * Declares the Qt Test slots for confirm cards, plans and the undo banner; a slot ending in _data
 * fills the table that its namesake then runs row by row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Holds no fields, so slots share nothing through the object.
class ConfirmFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routesByPrefix_data();
    void routesByPrefix();
    void traceLabel();
    void cloudConfirmFoldsAndEnds();
    void stopEndsHangingConfirmation();
    void newerConfirmationCompletesOlder();
    void olderConfirmationLeavesTheNewerTurn_data();
    void olderConfirmationLeavesTheNewerTurn();
    void failedRefreshKeepsTheActionRecords();
    void silentStreamTicks_data();
    void silentStreamTicks();
    void partnerSwitchKeepsConfirmation();
    void httpErrorTexts_data();
    void httpErrorTexts();
    void cancelRefusedKeepsCard();
    void planReading();
    void planCheck();
    void localConfirmReportsWriteAfterStop();
    void undoBannerShowsAndDismissesOnce();
};

} // namespace corvana::test
