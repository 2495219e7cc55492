/*
 * Registers canned answers for the scheduler and password-reset calls on a FakeBackend. Apart from
 * the scheduler update, which works out its answer from each request, the answers are fixed when
 * the route is set. The routes share no state: a PUT doesn't change what the configuration GET
 * answers.
 */
#include "tests/support/fake_settings_routes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test::settings_routes {

namespace {

// The status and the flag are independent, so a test can have a 200 that still says success false
// with the message "refused".
FakeReply successReply(int status, bool success)
{
    return FakeReply::json(success ? "{\"success\":true}" : "{\"success\":false,\"message\":\"refused\"}", status);
}

} // namespace

QByteArray schedulerConfigJson(bool enabled, const QString &time, bool autoArchive, const QString &lastRunAt)
{
    QJsonObject object{{QStringLiteral("id"), QStringLiteral("sch-1")},
                       {QStringLiteral("device_id"), QStringLiteral("dev-1")},
                       {QStringLiteral("task_type"), QStringLiteral("ai_summarize")},
                       {QStringLiteral("enabled"), enabled},
                       {QStringLiteral("schedule_time"), time},
                       {QStringLiteral("auto_archive"), autoArchive},
                       {QStringLiteral("created_at"), QStringLiteral("2026-12-01T08:00:00Z")}};
    // An empty time becomes JSON null, so the key is present even for a schedule that has never
    // run.
    object.insert(QStringLiteral("last_run_at"), lastRunAt.isEmpty() ? QJsonValue() : QJsonValue(lastRunAt));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void routeSchedulerConfig(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("GET", schedulerConfigPath, FakeReply::json(body, status));
}

void routeSchedulerUpdate(FakeBackend &backend, int status)
{
    // Each PUT starts again from the same disabled 09:00 configuration. Sending {"enabled":true}
    // answers enabled true with schedule_time still 09:00, and the next PUT doesn't remember it.
    backend.route("PUT", schedulerConfigPath, [status](const RecordedRequest &request) {
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QJsonObject answer = QJsonDocument::fromJson(schedulerConfigJson(false, QStringLiteral("09:00"), false)).object();
        // Sent keys overwrite the defaults, and unknown ones are added. A body that isn't a JSON
        // object leaves the defaults as they are.
        for (auto it = sent.begin(); it != sent.end(); ++it)
            answer.insert(it.key(), it.value());
        return FakeReply::json(QJsonDocument(answer).toJson(QJsonDocument::Compact), status);
    });
}

void routeSchedulerRun(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", schedulerRunPath, FakeReply::json(body, status));
}

void routeForgotPassword(FakeBackend &backend, int status, bool success)
{
    backend.route("POST", forgotPasswordPath, successReply(status, success));
}

void routeForgotPasswordPhone(FakeBackend &backend, int status, bool success)
{
    backend.route("POST", forgotPasswordPhonePath, successReply(status, success));
}

void routeResetByCode(FakeBackend &backend, int status, bool success)
{
    backend.route("POST", resetByCodePath, successReply(status, success));
}

void routeVerifyResetToken(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("GET", verifyResetTokenPath, FakeReply::json(body, status));
}

void routeResetPassword(FakeBackend &backend, int status, bool success)
{
    backend.route("POST", resetPasswordPath, successReply(status, success));
}

} // namespace corvana::test::settings_routes
