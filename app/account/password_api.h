#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// How the reset-mail request ended. The page words both alike, so it never
// tells whether the address has an account; only a request that did not
// reach the backend (no connection, time-out, 5xx) is a failure.
enum class ResetMailOutcome { answered, failed };

// POST "/api/v1/auth/forgot-password" {"email"}.
QCoro::Task<ResetMailOutcome> forgotPassword(QString email);
// POST "/api/v1/auth/forgot-password-phone" {"phone"}; true for a 2xx with "success" true.
QCoro::Task<bool> forgotPasswordByPhone(QString phone);
// POST "/api/v1/auth/reset-password-by-code" {"phone", "code", "new_password"}.
QCoro::Task<bool> resetPasswordByCode(QString phone, QString code, QString newPassword);
// GET "/api/v1/auth/verify-reset-token?token=…": the answer object as it came;
// nullopt after a logged failure.
QCoro::Task<std::optional<Json>> verifyResetToken(QString token);
// POST "/api/v1/auth/reset-password" {"token", "new_password"}.
QCoro::Task<bool> resetPassword(QString token, QString newPassword);

} // namespace corvana
