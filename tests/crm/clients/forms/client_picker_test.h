/*
 * Declares a Qt Test class whose private slots are the cases: Qt Test finds them through the
 * meta-object, feeds a slot from its _data twin row by row, and calls cleanup() after each run.
 */
#pragma once

#include <QObject>

class ClientPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void typingRunsOneLoadAfterThePause();
    void anOlderLoadNeverReplacesANewerOne();
    void longResultsEndWithTheClosingLine_data();
    void longResultsEndWithTheClosingLine();
    void linkedCompanyIsPinned();
    void aTapBeforeTheLinkedCompanyArrivesWins();
    void failuresShowTheErrorWithRetry_data();
    void failuresShowTheErrorWithRetry();
    void nothingFoundShowsTheEmptyView();
    void confirmNeedsAChoiceAndAnswersAfterClosing();
    void cancelAndLateAnswersSelectNothing_data();
    void cancelAndLateAnswersSelectNothing();
    void pickerInBothPalettes();
};
