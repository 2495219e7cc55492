#pragma once

#include "app/core/http/http_types.h"

#include <QString>

#include <chrono>
#include <memory>

namespace corvana {

class HttpClient;

// Bounds of one provider call: the connection must stand within `connect`,
// and an answer (or a stream) silent for `idle` is a time-out.
struct LlmCallLimits
{
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds idle{120'000};
};

namespace llm {

// How a failed call reads on the diagnostics line and in the chat client.
enum class FailureKind { socket, timeout, cancelled, other };

[[nodiscard]] FailureKind failureKind(const HttpError &error);
// "网络连接失败：" + the socket error's text.
[[nodiscard]] QString socketFailureText(const HttpError &error);
inline const QString kTimeoutDiagText = QStringLiteral("AI 服务响应超时");

// A POST of UTF-8 JSON to an absolute URL with the call's limits and token.
[[nodiscard]] HttpRequest jsonPost(const QString &url, const QByteArray &body, const LlmCallLimits &limits,
                                   std::shared_ptr<CancelToken> cancelToken);

// A client for provider calls: no base, no default headers, no interceptors,
// so nothing of the backend session reaches a provider.
[[nodiscard]] std::unique_ptr<HttpClient> makeProviderHttpClient();

// The answer text of a refusal (lenient: only shown and logged).
[[nodiscard]] QString refusalText(const HttpError &error);
[[nodiscard]] QString hostOf(const QString &url);

} // namespace llm
} // namespace corvana
