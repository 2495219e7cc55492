/*
 * Declares Qt Test slots, which the framework finds by name through the meta-object. init and
 * cleanup run around each test, once per data row where a table exists. A slot ending in _data
 * fills the table for the slot named without that suffix, so both must be renamed together.
 */
#pragma once

#include <QObject>

class HttpAuthTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void stampsDeviceAndTenant();
    void sessionHeadersStayWithTheBackend();
    void redirectAwayDropsTheSessionHeaders_data();
    void redirectAwayDropsTheSessionHeaders();
    void endlessRedirectFails();
    void parallel401sShareOneRefresh();
    void retried401IsNotRefreshedAgain();
    void expiredStreamAndDownloadStartOver_data();
    void expiredStreamAndDownloadStartOver();
    void earlierSessionsRenewalIsNotReused();
    void refreshWithoutRefreshTokenExpiresOnce();
    void unauthorizedPassThrough_data();
    void unauthorizedPassThrough();
    void missingRefreshTokenEndsSession();
    void failureKinds();
    void httpsBackendNeedsATrustedCertificate();
    void downloadReportsProgress();
    void serviceLocatorInitRunsOnce();
    void defaultServerUrlSources_data();
    void defaultServerUrlSources();
};
