/*
 * Declares the Qt Test classes for client records, REST calls, lists, writes and cascading
 * deletes. Qt Test finds the private slots through the meta-object and runs them in the order they
 * are declared. A slot ending in _data fills the table for the slot named without that ending,
 * which then runs once per row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class ClientRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the two by name alone, so renaming one without the other leaves the test
    // without its rows.
    void readRefusesWhatIsNotAClient_data();
    void readRefusesWhatIsNotAClient();
    void readFillsDefaults();
    void writesTheTwentyThreeKeys();
    void datesKeepTheirPrecisionAndZone_data();
    void datesKeepTheirPrecisionAndZone();
    void localRowTagsAreForgiving();
    void changePayloadHasUtcDatesAndTheDefaultDeal();
};

class ClientRestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listSkipsOneUnreadableClient();
    void listWithoutStatisticsIsNoFailure();
    void listFailuresGiveAFailedPage();
    void createAcceptsAny2xxAndRaisesRefusals();
    void updateSendsClearedFieldsOnlyWhenThere();
    void deleteAcceptsNoContent();
    void idsStayOneSegment();
    void cloudListSendsItsParameters();
    // Gives five rows, and its partner changes process-wide state in each of them.
    void factoryFollowsSwitchAndTier_data();
    void factoryFollowsSwitchAndTier();
};

class ClientListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keywordMatchesLiterally_data();
    void keywordMatchesLiterally();
    void filters_data();
    void filters();
    void createdToHoldsTheWholeDay();
    void pageTotalsFacetsAndBriefs();
    void orderTiesFollowTheDirection();
};

class ClientWriteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createStoresAndQueues();
    void duplicateNamesAreRefusedInsideTheTransaction();
    void updateKeepsWhatTheRequestLeavesOut();
    void renameChecksOthersAndCarriesContacts();
    void outboxFailureRollsBackAndRaises();
    void stepsShareOneCallerJob();
};

class ClientCascadeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localDeleteCascadesInOrder();
    void unknownIdDeletesNothing();
    void failureMidwayKeepsEveryRow();
    void pulledDeleteTakesTheSameRows();
};

} // namespace corvana::test
