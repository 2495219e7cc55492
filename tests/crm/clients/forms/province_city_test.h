/*
 * Declares a Qt Test object whose private slots are run as tests; a slot with a `_data` partner of
 * the same name runs once for each row that partner adds.
 */
#pragma once

#include <QObject>

class ProvinceCityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableIsTheDivision();
    void storedValuesNormalise_data();
    void storedValuesNormalise();
    void composesTheStoredForm_data();
    void composesTheStoredForm();
    void resolvesPairs_data();
    void resolvesPairs();
    void pickerReportsTheNormalisedPairAfterTheFirstFrame();
    void pickerLeavesUnplaceableValuesUnchosen();
    void pickerOffersTheProvinceOfAnUnknownCity();
    void choosingUpdatesAndReports();
    void identicalInputsChangeNothing();
    void pickerInBothPalettes();
};
