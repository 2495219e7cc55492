/*
 * Declares the password reset tests inside the corvana::test namespace, where the fixture and
 * route helpers they use also live.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class PasswordResetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void phoneNumbers_data();
    void phoneNumbers();
    void codeFormChecks();
    void countdownAfterCode();
    void resetMail_data();
    void resetMail();
    void tokenCheck_data();
    void tokenCheck();
    void refusedResetCanBeSentAgain();
    void screens();
};

} // namespace corvana::test
