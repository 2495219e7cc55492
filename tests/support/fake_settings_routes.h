#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QString>

namespace corvana::test {

// The scheduled-summary and password-reset routes of the fake backend.
namespace settings_routes {

inline const QString schedulerConfigPath = QStringLiteral("/api/v1/scheduler/config");
inline const QString schedulerRunPath = QStringLiteral("/api/v1/scheduler/run");
inline const QString forgotPasswordPath = QStringLiteral("/api/v1/auth/forgot-password");
inline const QString forgotPasswordPhonePath = QStringLiteral("/api/v1/auth/forgot-password-phone");
inline const QString resetByCodePath = QStringLiteral("/api/v1/auth/reset-password-by-code");
inline const QString verifyResetTokenPath = QStringLiteral("/api/v1/auth/verify-reset-token");
inline const QString resetPasswordPath = QStringLiteral("/api/v1/auth/reset-password");

// A configuration answer as the service writes it.
[[nodiscard]] QByteArray schedulerConfigJson(bool enabled, const QString &time, bool autoArchive,
                                             const QString &lastRunAt = {});

void routeSchedulerConfig(FakeBackend &backend, const QByteArray &body, int status = 200);
// The PUT answers the stored configuration with the sent values applied.
void routeSchedulerUpdate(FakeBackend &backend, int status = 200);
void routeSchedulerRun(FakeBackend &backend, const QByteArray &body, int status = 200);

// The three auth calls that answer {"success": …}.
void routeForgotPassword(FakeBackend &backend, int status = 200, bool success = true);
void routeForgotPasswordPhone(FakeBackend &backend, int status = 200, bool success = true);
void routeResetByCode(FakeBackend &backend, int status = 200, bool success = true);
void routeVerifyResetToken(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeResetPassword(FakeBackend &backend, int status = 200, bool success = true);

} // namespace settings_routes

} // namespace corvana::test
