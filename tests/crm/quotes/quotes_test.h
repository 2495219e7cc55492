/*
 * Declares the Qt Test classes that cover quote records, report documents, quotation repositories
 * and the product and quotation screens. Qt Test finds the private slots through the meta-object,
 * so a slot's name decides its role: one ending in _data fills a table, and the slot of the same
 * name without that ending then runs once for each row. Slots called init() and cleanup() are run
 * around each of those runs. Where a class holds a SyncFixture, that member is the state its slots
 * share.
 */
#pragma once

#include "tests/data/sync/sync_fixture.h"

#include <QObject>

#include <memory>

namespace corvana::test {

class QuoteRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The name has to stay the name of the slot below plus _data. If one of the two is renamed
    // alone, roundMoney2() runs without a table and QFETCH finds no value.
    void roundMoney2_data();
    void roundMoney2();
    void moneyFormat_data();
    void moneyFormat();
    void readersFollowTheirTables();
    void readersRefuseWrongTypes_data();
    void readersRefuseWrongTypes();
    void attributeText();
    void labelsAndNames();
};

class DocxWriterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reportGoldenMarkup();
    void quotationGoldenRows();
    void escapingAndForbiddenCharacters();
    void cutsNeverSplitAPair();
    void quotationLineBreaks();
    void reportLimits();
    void refusedReports();
    void packageOpensAsAWordDocument();
    void asyncBuildReportsTheError();
};

// The slots work on strings and JSON values, except savingStaysInTheFolder(), which writes real
// files and makes its own TestEnv for them.
class ReportMarkdownTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blocks();
    void tables();
    void fencesAndQuotes();
    void longParagraphs();
    void reportContent();
    void fileNames();
    void savingStaysInTheFolder();
    void salesStageKeys_data();
    void salesStageKeys();
};

class LocalQuotationRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numbering();
    void concurrentCreatesTakeDifferentNumbers();
    void createQuotationAmountsAndLines();
    void createQuotationRefusals();
    void validityCountsCalendarDays();
    void statusMoves();
    void validityChanges();
    void productWrites();
    void productCatalogue();
    void productsByIds();
    void quotationList();
    void dataSourceFollowsTheResets();
};

class ApiQuotationRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listQuotationsQuery_data();
    void listQuotationsQuery();
    void createAnswersOfAny2xx();
    void commandsAndTheirBodies();
    void oneBadProductFailsTheCatalogue();
    void failuresAnswerEmpty();
};

class ProductScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void priceChecks_data();
    void priceChecks();
    void formOpensAndSaves();
    void catalogueOfManyProducts();
    void catalogueFailures();
    void catalogueRowsShowWholeLines();
    void emptyCatalogue();

private:
    // Held by pointer so that it can be replaced between runs: Qt Test uses one object of this
    // class for every slot, so a plain member would carry its state from one test to the next.
    std::unique_ptr<SyncFixture> m_fixture;
};

class QuotationWizardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void clientsBeyondTheFirstHundred();
    void quantitiesAndSteps();
    void longNamesWrapInsideTheConfirmStep();
    void quantityField();
    void quantityTypedAfterOneClick();
    void vanishedProduct();

private:
    std::unique_ptr<SyncFixture> m_fixture;
};

class QuotationListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pager_data();
    void pager();
    void repagesOnce();
    void newestLoadWins();
    void chipGoesToPageOne();
    void searchAndSort();
    void stableSorts_data();
    void stableSorts();
    void changesReachEverySection();

private:
    std::unique_ptr<SyncFixture> m_fixture;
};

class QuotationDetailTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void placeholders();
    void longProductNameKeepsTheAmountInView();
    void buttonsByStatus_data();
    void buttonsByStatus();
    void refusedAndCancelledMoves();
    void loadsAndTheirOrder();
    void validUntil_data();
    void validUntil();
    void editDialog();

private:
    std::unique_ptr<SyncFixture> m_fixture;
};

class QuotationExportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after a failed test too. A failing QCOMPARE returns from its slot at once, so tidying
    // placed at the end of a test body would be skipped.
    void cleanup();
    void documentContent();
    void fileNames_data();
    void fileNames();
    void failuresKeepTheEarlierFile();
    void exportFromTheDialog_data();
    void exportFromTheDialog();
};

} // namespace corvana::test
