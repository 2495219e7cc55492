#pragma once

#include <QObject>

// The partner record, its calls, the detail cache, the pins and the autonomy
// settings.
class PartnersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reader_data();
    void reader();
    void listSkipsUnreadablePartner();
    void partnerCallsSendDeviceAndEncodedId();

    void cacheEmptyIdAndCoalescing();
    void cacheRefetchesAfterListChangeDuringFetch();
    void cacheTimeoutKeepsPreviousConfig();

    void loadedPinsBeatServerFlags();
    void twoTogglesBeforePinsLoad();

    void settingsReader();
    void withAutoMode_data();
    void withAutoMode();
    void autoModeForPermission_data();
    void autoModeForPermission();
    void settingsCalls();
    void localSettingsKeepForeignKeys();
};
