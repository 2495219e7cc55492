/*
 * Declares two QtTest classes whose private slots are run by the test runner through Qt's
 * meta-object system, so a slot's name and section matter. A slot ending in _data fills a table,
 * and the slot with the same name minus that ending then runs once per row, reading the row's
 * columns.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class AutomationApiTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void restAnswers_data();
    void restAnswers();
    void receiveTimeoutNamesItself();
    void creationBody_data();
    void creationBody();
    void presetAndPaths();
    void updateAutomationFailures_data();
    void updateAutomationFailures();
    void waitLoop_data();
    void waitLoop();
    void noticesAndToasts();
};

// A renamed slot here needs its _data partner renamed too, or the table is no longer found.
class AutomationScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runNowOutcomes_data();
    void runNowOutcomes();
    void closedPageEndsItsWait();
    void deleteDuringRunIsRefused();
    void settingsPage_data();
    void settingsPage();
    void switchingAndDeleting();
    void reenableQuestion();
    void localModeRefusals();
    void workspaceTab_data();
    void workspaceTab();
    void tabAndPageListenToEachOther();
    void formChecks_data();
    void formChecks();
    void editDialogSave();
    void pickRunTimeRange();
    void tilesAndCards_data();
    void tilesAndCards();
    void timesAcrossSummerTime_data();
    void timesAcrossSummerTime();
    void cardPutsNextRunBelowWhenNarrow();
    void runRows_data();
    void runRows();
    void runsDialog_data();
    void runsDialog();
    void wiring();
};

} // namespace corvana::test
