/*
 * Declares the route and model list tests, with the fake backend and saved server address that
 * init and cleanup manage around each one.
 */
#pragma once

#include "tests/support/fake_backend.h"

#include <QObject>

#include <memory>

// The model route (own model or gateway) and the provider model list.
class LlmRouteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void directModelWithoutLogin();
    void neitherModelNorLoginIsNotConfigured();
    void tokenRoutesThroughGatewayWithFreshToken();

    void modelList_data();
    void modelList();
    void modelListBlankStepsInOrder();
    void modelListTimesOutWithinThreeLimits();
    void modelListSocketFailure();
    void givenClientIsLeftOpen();

private:
    std::unique_ptr<corvana::test::FakeBackend> m_backend;
    // What CORVANA_DEFAULT_SERVER_URL held before the test replaced it.
    QByteArray m_oldServerUrl;
};
