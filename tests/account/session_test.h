#pragma once

#include <QObject>

class SessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void restoreSession();
    void saveSessionWritesOnlyGivenFields();
    void logoutTellsServerOnceAndClearsAll();
    void logoutDuringKeychainBackoffLeavesNoToken();
    void expiryDuringUseReturnsToLoginOnce();
    void confirmAndLogoutAsks();
    void tenantScopeGoesStaleOnSwitch();
    void overlappingStartRunsLastWins_data();
    void overlappingStartRunsLastWins();
    void logoutStopsAStartOnItsWay();
};
