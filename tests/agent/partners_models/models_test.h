#pragma once

#include <QObject>

// The user-model calls, the device's model store, the pending offline choice
// and the LLM route's reading of the store.
class ModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modelReaderDefaultsAndSkip();
    void bodies_data();
    void bodies();
    void writeCallsAndStatuses();
    void bindingsAndTest();

    void storeIdsAndOrder();
    void storeLoadAndSelection();
    void keychainFailureKeepsSecretsEnciphered();
    void secondLoadReadsNoKeychain();

    void pendingAutoSyncsOnce();
    void pendingSurvivesFailedSync();
    void routeUsesDeviceModelUntilDeleted();
};
