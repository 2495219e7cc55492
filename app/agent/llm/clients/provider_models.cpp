#include "app/agent/llm/clients/provider_models.h"

#include "app/agent/llm/clients/llm_http.h"
#include "app/agent/llm/clients/llm_text.h"
#include "app/core/api_errors.h"
#include "app/core/http/http_client.h"

#include <QTimer>

#include <set>

namespace corvana {

namespace {

ProviderModelListResult failed(const QString &error)
{
    ProviderModelListResult result;
    result.error = error;
    return result;
}

const QString kTimeoutText = QStringLiteral("请求超时（15s）：服务无响应或网络不通");

ProviderModelListResult fromStatus(int status, const QString &text)
{
    if (status == 200) {
        const QStringList models = parseModelList(text);
        if (models.isEmpty())
            return failed(QStringLiteral("端点未返回任何模型（响应格式可能不兼容）"));
        ProviderModelListResult result;
        result.ok = true;
        result.models = models;
        return result;
    }
    if (status == 401 || status == 403)
        return failed(QStringLiteral("鉴权失败（") + QString::number(status) + QStringLiteral("）：API Key 无效或无权限"));
    if (status == 404)
        return failed(QStringLiteral("未找到模型列表端点（404）：请检查 Base URL 是否含版本路径（如 /v1）"));
    return failed(QStringLiteral("服务返回 ") + QString::number(status));
}

ProviderModelListResult fromFailure(const HttpError &error, bool timedOut)
{
    if (timedOut)
        return failed(kTimeoutText);
    switch (error.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
        return failed(kTimeoutText);
    case HttpErrorKind::connectionError:
    case HttpErrorKind::badCertificate:
        return failed(QStringLiteral("网络连接失败：") + error.message() + QStringLiteral("（检查 Base URL 域名与网络）"));
    case HttpErrorKind::unknown:
        return failed(QStringLiteral("HTTP 异常：") + error.message());
    case HttpErrorKind::badResponse:
    case HttpErrorKind::cancelled:
        break;
    }
    return failed(QStringLiteral("拉取失败：") + error.toString());
}

struct LaterDeleteClient
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QStringList parseModelList(const QString &text)
{
    const Json answer = llm::decodeJson(text);
    const Json *entries = nullptr;
    if (answer.is_object()) {
        const Json &data = llm::valueAt(answer, "data");
        if (!data.is_array())
            return {};
        entries = &data;
    } else if (answer.is_array()) {
        entries = &answer;
    } else {
        return {};
    }
    std::set<QString> ids;
    for (const Json &entry : *entries) {
        if (!entry.is_object())
            continue;
        const Json &id = llm::valueAt(entry, "id");
        if (!id.is_string())
            continue;
        const QString text = json::toQString(id.get<std::string>());
        if (!text.trimmed().isEmpty())
            ids.insert(text);
    }
    // std::set orders by QString's operator<: plain UTF-16 order.
    return QStringList(ids.begin(), ids.end());
}

QCoro::Task<ProviderModelListResult> fetchProviderModels(QString protocol, QString baseUrl, QString apiKey,
                                                         HttpClient *client, std::chrono::milliseconds limit)
{
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        co_return failed(QStringLiteral("请先填写 Base URL"));
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        co_return failed(QStringLiteral("请先填写 API Key"));
    const bool anthropic = protocol == QLatin1String("anthropic");

    HttpRequest request;
    request.method = "GET";
    request.path = base + (anthropic ? QStringLiteral("/v1/models") : QStringLiteral("/models"));
    if (anthropic) {
        request.headers.set("x-api-key", key.toUtf8());
        request.headers.set("anthropic-version", "2023-06-01");
    } else {
        request.headers.set("Authorization", "Bearer " + key.toUtf8());
    }
    request.connectTimeout = limit;
    request.receiveTimeout = limit;
    request.responseType = ResponseType::bytes;
    // Connecting, the head and the body each get the limit; a trickle that
    // keeps the receive limit alive is still cut after the three.
    auto cancel = std::make_shared<CancelToken>();
    request.cancelToken = cancel;
    bool timedOut = false;
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, cancel.get(), [&timedOut, cancel] {
        timedOut = true;
        cancel->cancel();
    });
    overall.start(limit * 3);

    std::unique_ptr<HttpClient, LaterDeleteClient> own;
    if (!client) {
        own.reset(llm::makeProviderHttpClient().release());
        client = own.get();
    }
    std::optional<HttpResponse> response;
    std::optional<HttpError> failure;
    std::optional<QString> otherFailure;
    try {
        response = co_await client->fetch(std::move(request));
    } catch (const HttpError &error) {
        failure = error;
    } catch (const std::exception &error) {
        otherFailure = QString::fromUtf8(error.what());
    }
    overall.stop();
    if (otherFailure)
        co_return failed(QStringLiteral("拉取失败：") + *otherFailure);
    if (failure && failure->kind() == HttpErrorKind::badResponse && failure->response())
        response = failure->response();
    else if (failure)
        co_return fromFailure(*failure, timedOut);

    if (response->status != 200)
        co_return fromStatus(response->status, QString());
    std::optional<ProviderModelListResult> read;
    try {
        read = fromStatus(200, llm::decodeUtf8(response->body));
    } catch (const FormatError &) {
        read = failed(QStringLiteral("响应不是合法 JSON（检查 URL 是否指向 API 而非网页）"));
    }
    co_return std::move(*read);
}

} // namespace corvana
