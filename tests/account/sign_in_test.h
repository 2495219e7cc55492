/*
 * Declares the Qt Test slots for signing in; a slot with a _data partner runs once per row which
 * that partner adds.
 */
#pragma once

#include <QObject>

class SignInTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pollAnswer_data();
    void pollAnswer();
    void signInFromDeviceCodeToSpace();
    void attemptEnds_data();
    void attemptEnds();
    void lateAnswer_data();
    void lateAnswer();
    void browserThatCannotOpenStillSignsIn();
    void routePageClosesItself();
    void waitingTime();
    void gateAfterRestore();
    void loginPageSnapshots();
};
