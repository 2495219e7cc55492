/*
 * Turns failures into text for the user, text for the log, and yes-or-no answers about their
 * cause. There are two main ways to a user message: apiErrorMessage puts the server's own wording
 * first, while transportErrorMessage goes by the kind of failure and reads the body only for a bad
 * response. Functions taking an exception_ptr rethrow it inside a try block to learn its type, and
 * accept a null pointer. They keep no state between calls beyond constant tables.
 */
#include "app/core/api_errors.h"
#include "app/core/plan_refusals.h"

#include <QHash>

namespace corvana {

namespace {

bool isTimeout(HttpErrorKind kind)
{
    return kind == HttpErrorKind::connectionTimeout || kind == HttpErrorKind::sendTimeout
        || kind == HttpErrorKind::receiveTimeout;
}

const Json &bodyOf(const HttpError &error)
{
    static const Json none;
    return error.response() ? error.response()->data : none;
}

} // namespace

namespace {

bool hasResponseStatus(const HttpError &error, int status)
{
    return error.response() && error.response()->status == status;
}

// A null pointer throws nothing and a foreign exception is swallowed; both end at the false below.
bool hasResponseStatus(std::exception_ptr error, int status)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return hasResponseStatus(e, status);
    } catch (...) {
    }
    return false;
}

} // namespace

bool isQuotaExceededError(const HttpError &error)
{
    // 402 is the whole test; the body is not looked at.
    return hasResponseStatus(error, 402);
}

bool isQuotaExceededError(std::exception_ptr error)
{
    return hasResponseStatus(error, 402);
}

bool isEntitlementRejectedError(const HttpError &error)
{
    // Any 403 counts, whatever reason the body gives.
    return hasResponseStatus(error, 403);
}

bool isEntitlementRejectedError(std::exception_ptr error)
{
    return hasResponseStatus(error, 403);
}

bool isDiskFullError(std::exception_ptr error)
{
    // Two forms are recognised: the application's own condition, and a system_error whose code
    // matches no_space_on_device. Comparing with std::errc also matches the platform's own error
    // codes that map to it.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DiskFullCondition &) {
        return true;
    } catch (const std::system_error &e) {
        return e.code() == std::errc::no_space_on_device;
    } catch (...) {
    }
    return false;
}

bool isUnauthorized(const HttpError &error)
{
    return error.status() == 401;
}

// Distinguishes nullopt, where the body has no usable detail, from an empty string, where the
// detail is there but blank. apiErrorMessage skips both.
std::optional<QString> serverErrorDetail(const HttpError &error)
{
    const Json &body = bodyOf(error);
    if (body.is_object()) {
        const Json *detail = nullptr;
        // A null detail does not hide the message: {"detail": null, "message": "x"} gives "x". A
        // detail that is not null wins over message.
        if (body.contains("detail") && !body["detail"].is_null())
            detail = &body["detail"];
        else if (body.contains("message"))
            detail = &body["message"];
        if (!detail || detail->is_null())
            return std::nullopt;
        if (detail->is_string() && !detail->get<std::string>().empty())
            return json::toQString(detail->get<std::string>());
        if (detail->is_object() && detail->contains("message"))
            return json::textOf((*detail)["message"]);
        // Validation errors come as a list. [{"msg": "a"}, "b", {"message": "c"}] gives "a；c": the
        // plain string is skipped because only objects are read.
        if (detail->is_array()) {
            QStringList parts;
            for (const Json &item : *detail) {
                if (!item.is_object())
                    continue;
                QString text;
                if (item.contains("msg"))
                    text = json::textOf(item["msg"]);
                else if (item.contains("message"))
                    text = json::textOf(item["message"]);
                // A JSON null may arrive here as the word "null", which must not be shown to the
                // user.
                if (!text.isEmpty() && text != QStringLiteral("null"))
                    parts.append(text);
            }
            if (parts.isEmpty())
                return std::nullopt;
            return parts.join(QStringLiteral("；"));
        }
        if (detail->is_string())
            return QString(); // an empty text: present, but nothing to show
        // Numbers, booleans and objects without a message end up here and are shown as text.
        return json::textOf(*detail);
    }
    // Some answers are bare text instead of an object; an empty one counts as no detail.
    if (body.is_string() && !body.get<std::string>().empty())
        return json::toQString(body.get<std::string>());
    return std::nullopt;
}

std::optional<QString> usableExceptionMessage(const HttpError &error)
{
    const QString &message = error.message();
    // Drops messages that carry the HTTP library's internal wording, which would mean nothing to a
    // user.
    if (message.isEmpty() || message.contains(QStringLiteral("validateStatus"))
        || message.contains(QStringLiteral("exception was thrown because")))
        return std::nullopt;
    return message;
}

// Tries the most specific source first: timeout, failed connection, server detail, fixed text for
// a few statuses, the exception's own message, then the fallback. A 403 with {"detail": "x"}
// therefore shows "x", and one with an empty body shows the fixed text.
QString apiErrorMessage(const HttpError &error, const QString &fallback)
{
    if (isTimeout(error.kind()))
        return QStringLiteral("网络连接超时，请检查网络后重试");
    if (error.kind() == HttpErrorKind::connectionError)
        return QStringLiteral("无法连接服务器，请确认网络正常且后端服务已启动");
    if (const auto detail = serverErrorDetail(error); detail && !detail->isEmpty())
        return *detail;
    // 0 stands for no status and matches no case.
    switch (error.status().value_or(0)) {
    case 401: return QStringLiteral("登录已过期，请重新登录");
    case 403: return QStringLiteral("权限不足，无法执行此操作");
    case 429: return QStringLiteral("请求过于频繁，请稍等片刻后重试");
    case 500: return QStringLiteral("服务器错误，请稍后重试");
    default: break;
    }
    if (const auto message = usableExceptionMessage(error))
        return *message;
    return fallback;
}

QString networkErrorMessage(const HttpError &error)
{
    // Timeouts and lost connections share one text here, unlike in apiErrorMessage.
    if (isTimeout(error.kind()) || error.kind() == HttpErrorKind::connectionError)
        return QStringLiteral("网络异常，请检查网络后重试");
    // Comes before the body is read, so a 503 shows this text even when the server sent a detail.
    if (error.status().value_or(0) >= 500)
        return QStringLiteral("服务器错误，请稍后重试");
    return apiErrorMessage(error, QStringLiteral("操作失败，请稍后重试"));
}

QString transportErrorMessage(const HttpError &error)
{
    switch (error.kind()) {
    case HttpErrorKind::connectionTimeout: return QStringLiteral("网络连接超时，请检查网络后重试");
    case HttpErrorKind::sendTimeout: return QStringLiteral("请求发送超时，请稍后重试");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("响应接收超时，请稍后重试");
    case HttpErrorKind::badCertificate: return QStringLiteral("安全证书验证失败");
    // The one kind whose text depends on the server's answer; the others are decided by the kind
    // alone or, for unknown, by the underlying text.
    case HttpErrorKind::badResponse: return serverErrorCodeMessage(error.status(), bodyOf(error));
    case HttpErrorKind::cancelled: return QStringLiteral("请求已取消");
    case HttpErrorKind::connectionError: return QStringLiteral("无法连接服务器，请检查网络连接");
    case HttpErrorKind::unknown:
        return error.underlying().contains(QStringLiteral("SocketException"))
            ? QStringLiteral("网络连接失败，请检查网络")
            : QStringLiteral("网络请求失败，请重试");
    }
    // No default case above, so the compiler can warn about a new kind; this line covers a value
    // outside the enum.
    return QStringLiteral("网络请求失败，请重试");
}

QString serverErrorCodeMessage(std::optional<int> status, const Json &body)
{
    static const QHash<QString, QString> codes = {
        {QStringLiteral("user_not_found"), QStringLiteral("该用户尚未注册")},
        {QStringLiteral("password_error"), QStringLiteral("密码错误，请重新输入")},
        {QStringLiteral("permission_denied"), QStringLiteral("权限不足，无法执行此操作")},
        {QStringLiteral("device_not_found"), QStringLiteral("设备未注册，请先登录")},
        {QStringLiteral("tenant_not_found"), QStringLiteral("企业不存在或已删除")},
        {QStringLiteral("member_not_found"), QStringLiteral("成员不存在或已删除")},
        {QStringLiteral("invalid_token"), QStringLiteral("登录已过期，请重新登录")},
        {QStringLiteral("token_expired"), QStringLiteral("登录已过期，请重新登录")},
        {QStringLiteral("duplicate_email"), QStringLiteral("该邮箱已被注册")},
        {QStringLiteral("duplicate_phone"), QStringLiteral("该手机号已被注册")},
        {QStringLiteral("invalid_verification_code"), QStringLiteral("验证码错误或已过期")},
        {QStringLiteral("verification_code_expired"), QStringLiteral("验证码已过期，请重新获取")},
        {QStringLiteral("file_not_found"), QStringLiteral("文件不存在或已删除")},
        {QStringLiteral("file_too_large"), QStringLiteral("文件大小超出限制")},
        {QStringLiteral("invalid_file_type"), QStringLiteral("文件类型不支持")},
    };
    // With {"detail": {"code": "file_too_large", "message": "x"}} the table's text wins. An
    // unlisted code falls back to "x", and with no message either, to the text for the status.
    if (body.is_object()) {
        const auto detailIt = body.find("detail");
        if (detailIt != body.end() && detailIt->is_object()) {
            const auto code = json::stringAt(*detailIt, "code");
            if (code && codes.contains(*code))
                return codes.value(*code);
            if (const auto message = json::stringAt(*detailIt, "message"))
                return *message;
        } else {
            // Reached when detail is missing or not an object. A plain string detail is not used
            // here: {"detail": "x"} with status 404 gives the 404 text.
            if (const auto message = json::stringAt(body, "message"))
                return *message;
            if (const auto err = json::stringAt(body, "error"))
                return *err;
        }
    }
    return statusErrorMessage(status);
}

QString statusErrorMessage(std::optional<int> status)
{
    static const QHash<int, QString> texts = {
        {400, QStringLiteral("请求参数错误，请检查输入")},
        {401, QStringLiteral("登录已过期，请重新登录")},
        {403, QStringLiteral("权限不足，无法执行此操作")},
        {404, QStringLiteral("请求的资源不存在")},
        {405, QStringLiteral("请求方法不允许")},
        {408, QStringLiteral("请求超时，请重试")},
        {409, QStringLiteral("数据冲突，请刷新后重试")},
        {410, QStringLiteral("资源已删除")},
        {413, QStringLiteral("请求数据过大")},
        {422, QStringLiteral("数据验证失败，请检查输入")},
        {429, QStringLiteral("请求过于频繁，请稍后重试")},
        {500, QStringLiteral("服务器内部错误，请稍后重试")},
        {501, QStringLiteral("功能暂未实现")},
        {502, QStringLiteral("服务器网关错误")},
        {503, QStringLiteral("服务暂不可用，请稍后重试")},
        {504, QStringLiteral("服务器响应超时")},
    };
    // A status outside the table is shown as a number, so 418 gives "请求失败（错误码：418）"; without a
    // status the number is replaced by "未知".
    if (status && texts.contains(*status))
        return texts.value(*status);
    return QStringLiteral("请求失败（错误码：") + (status ? QString::number(*status) : QStringLiteral("未知"))
        + QStringLiteral("）");
}

QString userMessageForError(const QString &text)
{
    // Text of blanks only counts as empty; other text is returned untrimmed.
    return text.trimmed().isEmpty() ? QStringLiteral("操作失败，请稍后重试") : text;
}

QString userMessageForError(const HttpError &error)
{
    return transportErrorMessage(error);
}

QString userMessageForError(std::exception_ptr error)
{
    // Asked first, because the handlers below would give a full disk only a general text.
    if (isDiskFullError(error))
        return kDiskFullMessage;
    // The order of the handlers matters: the first match wins, so the specific types have to stand
    // before std::exception, which also catches logic_error.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return transportErrorMessage(e);
    } catch (const FormatError &) {
        return QStringLiteral("数据格式错误，请联系客服");
    } catch (const Json::exception &) {
        return QStringLiteral("数据格式错误，请联系客服");
    } catch (const std::logic_error &) {
        // ApiClient::http throws this type when used before init.
        return QStringLiteral("操作失败，请稍后重试"); // a programming error, not the user's
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // Other exceptions are sorted by words in their text, and the match is case-sensitive:
        // "Connection refused" is recognised, "connection refused" is not.
        if (text.contains(QStringLiteral("SocketException")) || text.contains(QStringLiteral("Connection")))
            return QStringLiteral("网络连接失败，请检查网络");
        if (text.contains(QStringLiteral("TimeoutException")))
            return QStringLiteral("操作超时，请稍后重试");
    } catch (...) {
    }
    return QStringLiteral("操作失败，请稍后重试");
}

// Works out the general text first and keeps it as the fallback. The server's wording replaces it
// only when the error is an HttpError whose response body is a JSON object; an HTML error page,
// for example, leaves the general text.
QString userMessagePreferringBackend(std::exception_ptr error)
{
    const QString text = userMessageForError(error);
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        const auto &response = e.response();
        if (response && response->data.is_object())
            return apiErrorMessage(e, text);
    } catch (...) {
    }
    return text;
}

// Meant for the log, with the raw exception text instead of a user message. A null pointer and a
// type not derived from std::exception both give "unknown error".
QString describeException(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void logApiError(const HttpError &error, const QString &operation)
{
    // An expired login is logged at debug level only and ends here, which keeps it out of the
    // error entries.
    if (isUnauthorized(error)) {
        Logger::debug(operation + QStringLiteral(": 401（已由 AuthInterceptor 处理）"));
        return;
    }
    const auto status = error.status();
    Logger::error(operation + QStringLiteral(": ") + apiErrorMessage(error) + QStringLiteral(" [status=")
                  + (status ? QString::number(*status) : QStringLiteral("null")) + QStringLiteral("]"));
}

void logOperationError(std::exception_ptr error, const QString &operation)
{
    // HTTP failures go to logApiError, so they get the 401 rule and the status suffix. Everything
    // else leaves the try block and is logged below, where describeException rethrows the same
    // pointer once more.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        logApiError(e, operation);
        return;
    } catch (...) {
    }
    // C++ exceptions carry no stack; the operation name and the text locate it.
    Logger::error(operation + QStringLiteral(": ") + describeException(error));
}

} // namespace corvana
