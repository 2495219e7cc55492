#pragma once

#include <QObject>

class SecretStorageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void keystreamMatchesHmacSha256();
    void connectorFormRoundTrip();
    void fallbackForm_data();
    void fallbackForm();
    void fallbackKeyIsASetting();
    void unusableKeyFileIsReplaced_data();
    void unusableKeyFileIsReplaced();
    void noKeyFileMeansNoFallbackCopy();
    void secretServiceAbsentUsesFallback();
    void deleteMissedDuringBackoffIsRetried();
    void failedPreferencesWriteReachesTheCaller();
};
