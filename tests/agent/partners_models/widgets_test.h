#pragma once

#include <QObject>

// The tables, the autonomy widgets and their flow, the model picker and the
// agent section's page, with pictures in both palettes.
class PartnerModelWidgetsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tables();
    void selectorStates();
    void panelAndGate();
    void flowSaveFailureRollsBack();
    void flowDropsLateLoad();
    void pickerStates();
};
