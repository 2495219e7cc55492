/*
 * Declares the Qt Test classes for skills: the store, installing, the dialogs and picker, and the
 * page. Qt Test finds the private slots through the meta-object and runs them as tests in the
 * order they are declared here. A slot whose name ends in _data is not a test: it fills the table
 * for the slot with the same name before the suffix, which then runs once per row. So such a pair
 * must be renamed together, and a helper without parameters must not be a private slot, or it
 * would run as a test.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class SkillStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registryReading_data();
    void registryReading();
    void registryElements_data();
    void registryElements();
    void registryRoundTrip();
    void defaultsAndKeyOrder();
    void fnvHash_data();
    void fnvHash();
    void objectOrEmpty_data();
    void objectOrEmpty();
    void fileNamesStayInside();
    void revealWritesFilesFirst();
    void oldPreferenceMovesOnce();
    void secondLoadReadsNoFile();
    void removalStaysInside_data();
    void removalStaysInside();
    void racingInstallsKeepBoth();
};

class SkillInstallTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frontMatter_data();
    void frontMatter();
    void folderInstall_data();
    void folderInstall();
    void hugeSkillFileRefusedUnread();
    void sameFolderTwiceUpdatesInPlace();
    void takenCommandAndCancel();
    void packageLeavesOutHiddenLargeAndLinks();
    void suffixedCommandFits();
    void gitInstalls();
    void gitRefusesUnsafeUrls_data();
    void gitRefusesUnsafeUrls();
    void gitTimeoutKillsAndCleans();
    void marketInstall();
    void findMarketSkill_data();
    void findMarketSkill();
    void cloudCacheAndGroups();
};

class SkillScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void promptRule_data();
    void promptRule();
    void promptDialog_data();
    void promptDialog();
    void pickerErrorAndSections_data();
    void pickerErrorAndSections();
    void pickerQueries_data();
    void pickerQueries();
    void pickerMemberRows();
    void pickerActions();
};

class SkillPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function, and again before each data row.
    void init();
    void rights_data();
    void rights();
    void loads();
    void waitsForSpaceAndFollowsMode();
    void installedFilters();
    void emptyMessages_data();
    void emptyMessages();
    void actions();
    void newGroupDialog_data();
    void newGroupDialog();
    void marketInstall_data();
    void marketInstall();
    void installKeepsTheListInPlace();
    void webKeyBadge();
    void tabRequests();
    void cards();
    void detailDialog_data();
    void detailDialog();
    void detailDialogOwnRules();
};

} // namespace corvana::test
