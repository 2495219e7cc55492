/*
 * Declares a Qt Test class whose private slots run as tests: each _data slot supplies rows to its
 * namesake, and cleanup() runs after every row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class SystemPromptTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void pieces_data();
    void pieces();
    void timeLineFollowsTheDeviceZone_data();
    void timeLineFollowsTheDeviceZone();
    void buildReadsTheAccountsStores();
    void cachedPromptTakesEachRunsTime();
    void skillsShareOneBudget();
    void brokenAssetFailsTheBuild_data();
    void brokenAssetFailsTheBuild();
    void bundledPromptMatchesTheBuiltInOne();
};

} // namespace corvana::test
