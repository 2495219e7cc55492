/*
 * Declares the slots that QTest finds and runs by name; those ending in _data only fill tables for
 * their namesakes.
 */
#pragma once

#include <QObject>

class ApiErrorsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void apiErrorMessage_data();
    void apiErrorMessage();
    void userMessageForHttpError_data();
    void userMessageForHttpError();
    void userMessageForOtherErrors();
    void diskFullReadsAsSuch_data();
    void diskFullReadsAsSuch();
    void networkErrorMessage();
    void guardedCallLogsOnce();
};
