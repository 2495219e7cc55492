/*
 * Declares the Qt Test class for the first-start import: private slots run as tests, cleanup()
 * runs after each, and a slot ending in _data supplies the rows for the test it is named after.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class FirstStartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void clientPages_data();
    void clientPages();
    void entitiesWithLocalChangesAreSkipped();
    void aFailingActionIsSkipped();
    void secondRunWhileRunningAnswersZeros();
    void switchDuringPageTwoStopsTheRun();
    void failedPagesLeaveTheFlagUnset_data();
    void failedPagesLeaveTheFlagUnset();
    void importedRowsEqualPulledRows();
    void followOnsInTheLocalModeOnly();
    void agentRetriggerWaitsFiveMinutes();
    void moduleTakesTheStartStep();
    void cloudImportHistoryIsCopied();
};

} // namespace corvana::test
