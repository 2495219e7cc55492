#include "app/account/password_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

// The auth calls count only an answer that says "success": true.
// `anySuccessStatus`: the resets take any 2xx; the code request only a 200.
QCoro::Task<bool> postForSuccess(QString path, Json body, QString operation, bool anySuccessStatus = true)
{
    auto call = [path = std::move(path), body = std::move(body), anySuccessStatus]() -> QCoro::Task<bool> {
        auto sending = ApiClient::instance().post(path, body);
        const HttpResponse response = co_await sending;
        if (!anySuccessStatus && response.status != 200)
            co_return false;
        const Json *answer = rest::successObject(response);
        co_return answer && answer->contains("success") && answer->at("success").is_boolean()
            && answer->at("success").get<bool>();
    };
    auto guarded = guardApiCall(std::move(operation), call);
    const auto ok = co_await guarded;
    co_return ok.value_or(false);
}

Json textBody(std::initializer_list<std::pair<const char *, QString>> fields)
{
    Json body = Json::object();
    for (const auto &[key, value] : fields)
        body[key] = json::toStd(value);
    return body;
}

} // namespace

QCoro::Task<ResetMailOutcome> forgotPassword(QString email)
{
    const QString operation = QStringLiteral("发送密码重置邮件");
    try {
        auto sending = ApiClient::instance().post(QStringLiteral("/api/v1/auth/forgot-password"),
                                                  textBody({{"email", email}}));
        co_await sending;
        co_return ResetMailOutcome::answered;
    } catch (const HttpError &error) {
        logApiError(error, operation);
        // A refusal below 500 is an answer: the backend got the address.
        const auto status = error.status();
        co_return status && *status < 500 ? ResetMailOutcome::answered : ResetMailOutcome::failed;
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return ResetMailOutcome::failed;
}

QCoro::Task<bool> forgotPasswordByPhone(QString phone)
{
    return postForSuccess(QStringLiteral("/api/v1/auth/forgot-password-phone"), textBody({{"phone", phone}}),
                          QStringLiteral("发送密码重置短信"), false);
}

QCoro::Task<bool> resetPasswordByCode(QString phone, QString code, QString newPassword)
{
    return postForSuccess(QStringLiteral("/api/v1/auth/reset-password-by-code"),
                          textBody({{"phone", phone}, {"code", code}, {"new_password", newPassword}}),
                          QStringLiteral("验证码重置密码"));
}

QCoro::Task<std::optional<Json>> verifyResetToken(QString token)
{
    auto call = [token = std::move(token)]() -> QCoro::Task<std::optional<Json>> {
        auto sending = ApiClient::instance().get(QStringLiteral("/api/v1/auth/verify-reset-token"),
                                                 {{QStringLiteral("token"), token}});
        const HttpResponse response = co_await sending;
        if (response.data.is_null())
            co_return std::nullopt;
        if (!response.data.is_object())
            throw FormatError("verify-reset-token: answer is not an object");
        co_return response.data;
    };
    auto guarded = guardApiCall(QStringLiteral("验证重置token"), call);
    auto answer = co_await guarded;
    if (!answer || !*answer)
        co_return std::nullopt;
    co_return Json(**answer);
}

QCoro::Task<bool> resetPassword(QString token, QString newPassword)
{
    return postForSuccess(QStringLiteral("/api/v1/auth/reset-password"),
                          textBody({{"token", token}, {"new_password", newPassword}}), QStringLiteral("重置密码"));
}

} // namespace corvana
