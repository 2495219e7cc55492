/*
 * Declares the Qt Test slots for the industry table and picker; cleanup runs after each of them,
 * and after each row of those with data.
 */
#pragma once

#include <QObject>

class IndustryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void tableIsTheClassification();
    void splitsAndFormats_data();
    void splitsAndFormats();
    void pickerStartsFromTheStoredValue();
    void tappingACategoryStartsItsSubcategoryAfresh();
    void valuesOutsideTheTableSurviveOnlyUnchanged();
    void closingAnswers_data();
    void closingAnswers();
    void closingTheWindowAnswersNone();
    void pickerInBothPalettes();
};
