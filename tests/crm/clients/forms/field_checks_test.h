/*
 * Declares the Qt Test slots for the field checks; a _data slot feeds rows to the slot sharing its
 * base name.
 */
#pragma once

#include <QObject>

class FieldChecksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void phonePlausibility_data();
    void phonePlausibility();
    void websitePlausibility_data();
    void websitePlausibility();
    void warningsOnlyForImplausibleText();
    void companySizeOptionsKeepTheCurrentSize_data();
    void companySizeOptionsKeepTheCurrentSize();
    void labeledFieldDrawsItsOwnLabel();
};
