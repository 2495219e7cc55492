/*
 * Declares the Qt Test slots for local data mode and repositories.
 */
#pragma once

#include <QObject>

class DataModeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void predicates_data();
    void predicates();
    void holdersShareUntilReset();
};
