/*
 * Declares the QObject test classes for contracts, which main.cpp hands to the test runner. Qt
 * Test calls their private slots in declaration order, wrapping each one in init and cleanup where
 * the class declares them. A slot whose name ends in _data fills the table for the slot of the
 * same name without the suffix, which then runs once per row. Some classes keep a SyncFixture as a
 * member, and the others do not.
 */
#pragma once

#include "tests/data/sync/sync_fixture.h"

#include <QObject>

#include <memory>

namespace corvana::test {

class ContractRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    // The suffix is the only link between the two slots, so renaming one without the other leaves
    // the test without its rows.
    void readsTheRecord_data();
    void readsTheRecord();
    void refusesBadRecords_data();
    void refusesBadRecords();
    void oneWriterForRecordAndPayload();
    void rowTags();
    void amounts_data();
    void amounts();
    void labelsAndColours();
    void daysUntil_data();
    void daysUntil();
    void statisticsAndPages();
};

// There is no fixture member here: each test body creates its own, so database and outbox start
// anew and go away with the body.
class ContractRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void createMovesTheDealToWon();
    void createDefaultsAndAWonDeal();
    void outboxFailureLeavesNothing();
    void undoPutsTheDealBack();
    void update_data();
    void update();
    void updateMovesBetweenClients();
    void listAndStatistics();
    void cloudCalls();
    void clientPageLoadsThroughTheSlot();
};

} // namespace corvana::test

namespace corvana::test {



class ContractFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fieldRules_data();
    void fieldRules();
    void pickerBounds();
    void totalAmount_data();
    void totalAmount();
    void wonDealOptions_data();
    void wonDealOptions();
    void createMaps_data();
    void createMaps();
    void checksStopTheSave_data();
    void checksStopTheSave();
    void editKeepsCurrencyAndClears();
    void closingIsInertWhileSaving();
    void companySearch();
    void companyChoiceEmptiesDealAndContact();
    void signingContactForm();
    void pictures();

private:
    // Held by pointer so that a fixture can be created and destroyed between tests while the test
    // object itself lives on.
    std::unique_ptr<SyncFixture> m_fixture;
};

class ContractListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pager_data();
    void pager();
    void failuresKeepTheRows();
    void statistics();
    void expiryMarks_data();
    void expiryMarks();
    void localRowsShowNames();
    void pullReloadsRowsAndFigures();
    void saveRebuildsTheTabOnce();
    void section();
    void pictures();

private:
    std::unique_ptr<SyncFixture> m_fixture;
};

class ContractCreateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void defaultsAndSteps();
    void dealsAndNewDeal();
    void saveChecksAndFailures();
    void localCreationThroughTheModule();
    void pictures();

private:
    std::unique_ptr<SyncFixture> m_fixture;
};

class ContractPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadFailureShowsTheErrorBlock_data();
    void loadFailureShowsTheErrorBlock();
    void expiryChipsOnThePage();
    void dealEditsLeadIntoContracts_data();
    void dealEditsLeadIntoContracts();
    void wonPromptCreateOpensTheFirstStep();
    void createFromTheBlockReloadsThenToasts();
    void clientPageWritesRefreshTheHub_data();
    void clientPageWritesRefreshTheHub();

private:
    std::unique_ptr<SyncFixture> m_fixture;
};

} // namespace corvana::test
