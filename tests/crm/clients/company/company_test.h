#pragma once

#include <QObject>

namespace corvana::test {

// The form: blocks in column order, the live name check, submit and cancel.
class CompanyDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensForNewAndEdit();
    void formFollowsColumns();
    void resultCarriesTheForm();
    void emptyNameIsRequired();
    void overlongNameIsRefused();
    void cancelAsksOnlyWithChanges();
    void keyboardOnlyTypeAndEscape();
    void nameCheckWaitsForQuiet();
    void lateAnswerForAnOlderNameIsDropped();
    void nameCheckIgnoresCaseAndOwnClient();
    void feedbackButtonFollowsTheOpener();
    void pictures();
};

// The contact rows saved after the client.
class CompanyContactsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void savesRows_data();
    void savesRows();
    void differingFieldsInFixedOrder();
    void mergeNotesMakeOneToast();
};

// The save sequences against the fake backend and the local database, and the list's slot.
class CompanySaveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cloudCreateWithPartialFailures();
    void localCreateNotesCustomFieldsOnly();
    void localDuplicateNameIsExplained();
    void closedPageStillStoresTheClient();
    void hiddenPageShowsNoToast_data();
    void hiddenPageShowsNoToast();
    void updateSendsClearedFields();
    void cloudUpdateWithFailedValue();
    void refusedCloudCreateShowsBackendText();
    void listAddsThroughTheDialog();
    void fullDiskKeepsTheDialogOpen();
};

} // namespace corvana::test
