/*
 * Declares the Qt Test classes for the scheduler, the settings page and the about card. The test
 * runner finds the private slots through the meta-object and runs each as a test, except that a
 * slot ending in `_data` only fills the rows for its namesake, which then runs once per row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class SchedulerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void configAnswers_data();
    void configAnswers();
    void runResults_data();
    void runResults();
    void savesTimeWithTwoDigits();
    void refusedAutoArchiveReverts();
    void enableSwitchMovesWithAnswer();
    void overtakenAnswerIsDropped_data();
    void overtakenAnswerIsDropped();
};

class SettingsPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void menuFollowsDataMode();
    void shrunkMenuShowsFirst();
    void dataSectionRereadsSyncOnShow();
    void enterpriseRowByTenant_data();
    void enterpriseRowByTenant();
    void systemThemeOnDarkPlatform();
    void spinnerBounds();
    void preferenceSwitches();
    void logoutConfirmedAndDismissed();
    void screens();
};

class AboutCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quickTapsStartOneCheck();
    void leavingMidCheckShowsNoToast();
    void bundlesLicences();
    void mailAndLegalAddresses();
    void rowsEndInChevron();
};

} // namespace corvana::test
