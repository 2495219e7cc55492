/*
 * Declares the tier, flag, kill switch and role tests; Qt Test pairs X_data with X by name.
 */
#pragma once

#include <QObject>

class DataModeFlagsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tierFromTenantType_data();
    void tierFromTenantType();
    void bootstrapFollowsSpaceKind();
    void killSwitchAnswer_data();
    void killSwitchAnswer();
    void killSwitchTimesOut();
    void killSwitchOnlyActsInLocalMode();
    void roleChecks();
};
