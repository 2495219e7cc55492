#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class FormTextField;

// Null when the phone number is usable: 11 digits "1[3-9]…" or "+" and 7..15 digits.
[[nodiscard]] std::optional<QString> validatePhone(const QString &trimmed);

// "/forgot-password": a reset link by mail, or a new password with an SMS code.
// Stores nothing; requests that end after the page closed change nothing.
class ForgotPasswordPage : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<void()> onClose{};
        // One countdown step (tests shorten it).
        std::chrono::milliseconds tick{1000};
    };
    explicit ForgotPasswordPage(Options options, QWidget *parent = nullptr);

    QCoro::Task<> sendResetEmail();
    QCoro::Task<> sendCode();
    QCoro::Task<> resetByCode();
    void setMode(int mode);

    [[nodiscard]] int mode() const { return m_mode; }
    [[nodiscard]] bool emailSent() const { return m_emailSent; }
    [[nodiscard]] int countdown() const { return m_countdown; }
    [[nodiscard]] std::optional<QString> errorText() const { return m_errorText; }
    [[nodiscard]] FormTextField *emailField() const { return m_email; }
    [[nodiscard]] FormTextField *phoneField() const { return m_phone; }
    [[nodiscard]] FormTextField *codeField() const { return m_code; }
    [[nodiscard]] FormTextField *passwordField() const { return m_password; }
    [[nodiscard]] QString codeButtonText() const;

private:
    // Shows the input problem, if any; true when the step must stop.
    bool refuse(const std::optional<QString> &problem);
    // A request starts: its busy flag on, the note gone.
    void begin(bool &flag);
    void startCountdown();
    void rebuild();

    Options m_options;
    int m_mode = 0;
    bool m_emailSent = false;
    bool m_passwordHidden = true;
    int m_countdown = 0;
    bool m_busy = false;
    bool m_sendingCode = false;
    std::optional<QString> m_errorText;
    FormTextField *m_email;
    FormTextField *m_phone;
    FormTextField *m_code;
    FormTextField *m_password;
    QVBoxLayout *m_card = nullptr;
};

// "/reset-password": checks the mailed token, then takes the new password.
class ResetPasswordPage : public QWidget
{
    Q_OBJECT
public:
    enum class View { checking, invalid, form, done };

    ResetPasswordPage(QString token, std::function<void()> onClose, QWidget *parent = nullptr);

    QCoro::Task<> verifyToken();
    QCoro::Task<> submitNewPassword();

    [[nodiscard]] View view() const;
    [[nodiscard]] std::optional<QString> errorText() const { return m_errorText; }
    [[nodiscard]] std::optional<QString> accountEmail() const { return m_accountEmail; }
    [[nodiscard]] FormTextField *passwordField() const { return m_password; }

private:
    void rebuild();

    QString m_token;
    std::function<void()> m_onClose;
    bool m_verifying = true;
    bool m_tokenValid = false;
    std::optional<QString> m_accountEmail;
    std::optional<QString> m_errorText;
    bool m_submitting = false;
    bool m_done = false;
    bool m_passwordHidden = true;
    FormTextField *m_password;
    QVBoxLayout *m_card = nullptr;
};

} // namespace corvana
