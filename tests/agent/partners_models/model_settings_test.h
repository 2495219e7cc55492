#pragma once

#include <QObject>

// The vendor catalogue, the shared model helpers, the editor's checks, its
// connection test and its save against a provider on loopback.
class ModelSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void maskApiKey_data();
    void maskApiKey();
    void providerAvatar_data();
    void providerAvatar();
    void recommendedModels();
    void guessProvider_data();
    void guessProvider();
    void inferCapability_data();
    void inferCapability();
    void catalogAndAbilities();

    void validation_data();
    void validation();
    void derivedValues();
    void testReplyAndFailureTexts();
    void testTimesOut();
    void editUsesStoredKey();
    void editWithoutAnyKeySkipsTest();
    void batchTestsEachIdAndRetrySkipsCreated();
    void failureTextHidesKey();
};
