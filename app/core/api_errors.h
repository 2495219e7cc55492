#pragma once

#include "app/core/http/http_types.h"
#include "app/core/logger.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace corvana {

// A record or answer that does not have the expected shape.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a save says when the disk is full (ENOSPC, SQLite's SQLITE_FULL).
inline const QString kDiskFullMessage = QStringLiteral("磁盘空间不足，保存失败，请清理磁盘后重试");

// Mixed into a storage layer's error that means a full disk, so that the texts
// here know it without knowing the layer that raised it.
class DiskFullCondition
{
public:
    virtual ~DiskFullCondition() = default;
};

// ENOSPC (a std::system_error, a filesystem error) or an error marked with
// DiskFullCondition.
[[nodiscard]] bool isDiskFullError(std::exception_ptr error);

[[nodiscard]] bool isUnauthorized(const HttpError &error);
[[nodiscard]] std::optional<QString> serverErrorDetail(const HttpError &error);
[[nodiscard]] std::optional<QString> usableExceptionMessage(const HttpError &error);
[[nodiscard]] QString apiErrorMessage(const HttpError &error,
                                      const QString &fallback = QStringLiteral("请求失败，请稍后重试"));
[[nodiscard]] QString networkErrorMessage(const HttpError &error);

[[nodiscard]] QString transportErrorMessage(const HttpError &error);
[[nodiscard]] QString serverErrorCodeMessage(std::optional<int> status, const Json &body);
[[nodiscard]] QString statusErrorMessage(std::optional<int> status);
[[nodiscard]] QString userMessageForError(const QString &text);
[[nodiscard]] QString userMessageForError(const HttpError &error);
[[nodiscard]] QString userMessageForError(std::exception_ptr error);
// userMessageForError, except that an HTTP answer whose body is a JSON object
// gives apiErrorMessage with that text as the fallback: the backend's own
// explanation wins.
[[nodiscard]] QString userMessagePreferringBackend(std::exception_ptr error);

void logApiError(const HttpError &error, const QString &operation);
void logOperationError(std::exception_ptr error, const QString &operation);

// Text of any caught exception, for log lines.
[[nodiscard]] QString describeException(std::exception_ptr error);

template<typename F>
using GuardedResult = typename std::invoke_result_t<F>::value_type;

// Runs one REST call: its result, or nullopt after the failure has been logged
// once (a 401 is left to the session interceptor). Never throws.
template<typename F>
    requires(!std::is_void_v<GuardedResult<F>>)
QCoro::Task<std::optional<GuardedResult<F>>> guardApiCall(QString operation, F call)
{
    try {
        co_return co_await call();
    } catch (const HttpError &error) {
        logApiError(error, operation);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return std::nullopt;
}

// The same for calls without a result: true when the call went through.
template<typename F>
    requires std::is_void_v<GuardedResult<F>>
QCoro::Task<bool> guardApiCall(QString operation, F call)
{
    try {
        co_await call();
        co_return true;
    } catch (const HttpError &error) {
        logApiError(error, operation);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return false;
}

} // namespace corvana
