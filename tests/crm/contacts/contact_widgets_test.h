/*
 * Declares the Qt Test classes for the contact forms and the contact section. QTest runs each
 * private slot as a test, in the order declared here. A slot ending in _data isn't a test itself:
 * it fills the rows its namesake then runs through.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class ContactFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepOrClear_data();
    void keepOrClear();
    void fullFormChecks_data();
    void fullFormChecks();
    void genderChoice_data();
    void genderChoice();
    void cancelAsksOnlyWhenDirty();
    void shortFormShowsFirstFailure_data();
    void shortFormShowsFirstFailure();
    void dialogPictures();
    void formsFreeTheirFooterButtons();
};

class ContactSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls init before and cleanup after every test function and data row, so tests here
    // share no leftovers through them.
    void init();
    void cleanup();
    void emptyStateThenBadgeAfterAdd();
    void detailLines();
    void detailTextStartsUnderTheName_data();
    void detailTextStartsUnderTheName();
    void avatarTakesTheFirstGrapheme_data();
    void avatarTakesTheFirstGrapheme();
    void longNameKeepsRowButtonsInView();
    void failedLoadShowsRetryAndReloadKeepsList();
    void deleteAnsweredAfterCloseShowsNothing();
    void deleteConfirmedReloadsAndToasts();
    void sameNameAddShowsTheNote();
    void refusedRenameWarns();
    void dialWithAndWithoutHandler_data();
    void dialWithAndWithoutHandler();
    void formContactsTable();
    void sectionPictures();
};

} // namespace corvana::test
