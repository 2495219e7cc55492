#include "app/agent/llm/clients/provider_call.h"

#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/clients/llm_http.h"
#include "app/agent/llm/clients/llm_text.h"
#include "app/core/http/http_client.h"

namespace corvana::llm {

namespace {

[[noreturn]] void throwRefusal(const ProviderCall &call, int status, const QString &text)
{
    emitLlmDiag(call.protocol, hostOf(call.url), call.model, status, text, call.key);
    throw LlmException(QStringLiteral("LLM API error (") + QString::number(status) + QStringLiteral("): ") + text,
                       status, false);
}

struct LaterDelete
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<QString> callProvider(ProviderCall call, HttpRequest request)
{
    // Its own client, released when the call ends: later, because the call
    // resumes inside the signal of the reply that client still owns.
    std::unique_ptr<HttpClient, LaterDelete> client(makeProviderHttpClient().release());
    std::optional<HttpResponse> response;
    std::optional<HttpError> failure;
    try {
        response = co_await client->fetch(std::move(request));
    } catch (const HttpError &error) {
        failure = error;
    }
    if (failure) {
        switch (failureKind(*failure)) {
        case FailureKind::socket:
            emitLlmDiag(call.protocol, hostOf(call.url), call.model, std::nullopt, socketFailureText(*failure), call.key);
            break;
        case FailureKind::timeout:
            emitLlmDiag(call.protocol, hostOf(call.url), call.model, std::nullopt, kTimeoutDiagText, call.key);
            break;
        case FailureKind::cancelled:
            break;
        case FailureKind::other:
            if (failure->kind() == HttpErrorKind::badResponse && failure->response())
                throwRefusal(call, failure->response()->status, refusalText(*failure));
            break;
        }
        throw *failure;
    }
    if (response->status != 200)
        throwRefusal(call, response->status, QString::fromUtf8(response->body));
    co_return decodeUtf8(response->body);
}

} // namespace corvana::llm
