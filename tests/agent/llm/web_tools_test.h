/*
 * Declares the Qt Test slots for the web tools; in Qt Test, init and cleanup bracket each test run
 * and a _data slot feeds its same-named test.
 */
#pragma once

#include <QObject>

class WebToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void addresses_data();
    void addresses();
    void lookupsAreVetted();
    void fetchOutcomes_data();
    void fetchOutcomes();
    void redirectsAreFollowedAndVetted();
    void bodyAndTextLimits();
    void cacheKeepsSuccessesFor900Seconds();
    void rebindingLookupReachesOnlyTheVettedAddress();
    void searchRequest_data();
    void searchRequest();
    void searchResultText();
    void searchFailures();
    void searchKeyLivesInTheKeychain();
};
