/*
 * Declares the test slots for the account menu and the enterprise console; consoleUrl takes its
 * rows from consoleUrl_data.
 */
#pragma once

#include <QObject>

class AccountMenuTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryFollowsSignedInFlag();
    void popupPlacement();
    void rowClosesPopupBeforeItsAction();
};

class EnterpriseConsoleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void consoleUrl_data();
    void consoleUrl();
    void openConsole();
    void adminEntryMessages();
};
