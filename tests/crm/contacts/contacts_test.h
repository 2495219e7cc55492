/*
 * Declares the Qt Test classes for contact records, notes, REST calls and local storage. They have
 * no fields, so nothing passes from one test to the next through the object.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class ContactRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The pair is tied by name alone: renaming one without the other leaves the test without its
    // rows.
    void fallbackKeys_data();
    void fallbackKeys();
    void readFillsDefaults();
    void readRefusesWhatIsNotAContact_data();
    void readRefusesWhatIsNotAContact();
    void writesAndReadsBack();
    void rowTextListsAreForgiving_data();
    void rowTextListsAreForgiving();
};

class ContactNoteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void notes_data();
    void notes();
    void fillIfEmptyKeepsFilledValues_data();
    void fillIfEmptyKeepsFilledValues();
};

class ContactRestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createAcceptsAny2xx();
    void deleteAcceptsNoContent();
    void writesWithoutClientSendNothing();
    void listWithOneUnreadableElementFails();
    void updateSendsGivenValuesInOneSegmentPath();
    void factoryFollowsDataMode();
    void createForClientFollowsDataMode();
};

// No init or cleanup is declared, so each test body has to build and drop whatever it needs
// itself.
class ContactLocalTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameNameCreate_data();
    void sameNameCreate();
    void renameOntoAnotherNameIsRefused();
    void updateClearsOrKeeps_data();
    void updateClearsOrKeeps();
    void updateOfUnknownIdWritesNothing();
    void deleteChecksTheClient();
    void outboxFailureRollsBackAndRaises();
    void createAndDeleteRecountAndDetach();
    void listOrderAndClientName();
    void stepsShareOneCallerJob();
    void pulledContactIsStored();
};

} // namespace corvana::test
