#pragma once

#include <QObject>

namespace corvana::test {

class QuoteRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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

} // namespace corvana::test
