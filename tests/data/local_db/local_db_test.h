/*
 * QtTest runs the private slots in declaration order, and a slot whose name ends in _data fills
 * the table whose rows are fed one by one to the slot of the same name without the suffix. The
 * slots share a single object, so state left in a member by one is visible to the next.
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>

#include <memory>

class LocalDatabaseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    /* QtTest calls this before each test function and again before each data row, with cleanup()
       after each. */
    void init();
    void cleanup();

    void freshFileHasTheWholeSchema();
    void olderFileUpgradesToTheFreshSchema_data();
    void olderFileUpgradesToTheFreshSchema();
    void newerFileIsLeftAsItStands();
    void legacyFileGoesToTheFirstTenant();
    void failedOpeningIsTriedAgain();
    void lockedFileIsWrittenOnceTheLockGoes();
    void damagedFileIsSetAsideAndRebuilt_data();
    void damagedFileIsSetAsideAndRebuilt();
    void fileIsCheckedOnlyAfterAnUncleanEnd_data();
    void fileIsCheckedOnlyAfterAnUncleanEnd();
    void damageMetByAStatementIsRepairedAtTheNextOpening();
    void filesAreOwnerOnly_data();
    void filesAreOwnerOnly();

    void currentFollowsTheTenantSwitch();
    void logoutResetClosesTheTenant();
    void switchBackDuringCloseSeesEarlierRows();
    void writesAreAnnouncedOnTheUiThread();
    void queuedJobsResumeInOrderAndFinishBeforeTheClose();

    void insertTakesColumnDefaults_data();
    void insertTakesColumnDefaults();
    void validationTexts_data();
    void validationTexts();
    void dateTimesKeepWholeSeconds();
    void rowTextAndJsonForms();
    void embeddingVectorIsBigEndianFloat32();
    void insertModesOnAnExistingKey();
    void savepointStepsUndoOnlyThemselves();
    void failedStepUndoRollsTheTransactionBack();
    void selectTextsFollowsOrderAndPaging();
    void cellsMakeTheRowsSelectMakes();

    void outboxTiesKeepInsertionOrder_data();
    void outboxTiesKeepInsertionOrder();
    void valuesAreBoundAndSortKeysWhitelisted();
    void newIdIsUuidV4();

private:
    /* Null until assigned, and owned here alone, so resetting it destroys the environment. */
    std::unique_ptr<corvana::test::TestEnv> m_env;
};
