#include "app/installation/feedback/feedback_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/app_version.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

#include <QSysInfo>

namespace corvana {

namespace {

const QString kFeedbackPath = QStringLiteral("/api/v1/feedback");

bool isOptionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() || it->is_string();
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(json::toStd(*text)) : Json(nullptr);
}

} // namespace

std::optional<FeedbackItem> FeedbackItem::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.find("id");
    if (id == object.end() || !id->is_number_integer())
        return std::nullopt;
    for (const char *key : {"page_route", "type", "status", "description", "admin_comment", "created_at"})
        if (!isOptionalText(object, key))
            return std::nullopt;
    FeedbackItem item;
    item.type = json::stringAt(object, "type").value_or(QStringLiteral("bug"));
    item.status = json::stringAt(object, "status").value_or(QStringLiteral("open"));
    item.description = json::stringAt(object, "description").value_or(QString());
    item.adminComment = json::stringAt(object, "admin_comment");
    if (const auto created = json::stringAt(object, "created_at"))
        item.createdAt = tryParseDateTime(*created);
    return item;
}

QString feedbackTypeLabel(const QString &type)
{
    if (type == u"bug")
        return QStringLiteral("Bug报告");
    if (type == u"suggestion")
        return QStringLiteral("功能建议");
    if (type == u"other")
        return QStringLiteral("其他");
    return type;
}

QString feedbackStatusLabel(const QString &status)
{
    if (status == u"open")
        return QStringLiteral("待处理");
    if (status == u"processing")
        return QStringLiteral("处理中");
    if (status == u"resolved")
        return QStringLiteral("已解决");
    if (status == u"closed")
        return QStringLiteral("已关闭");
    return status;
}

QString feedbackOsInfo()
{
    return QStringLiteral("linux ") + QSysInfo::prettyProductName();
}

Json feedbackBody(const FeedbackSubmission &submission)
{
    Json body = Json::object();
    body["type"] = json::toStd(submission.type);
    body["description"] = json::toStd(submission.description.trimmed());
    body["page_route"] = json::toStd(submission.page);
    body["screenshot_base64"] = submission.screenshotBytes.isEmpty()
                                    ? Json(nullptr)
                                    : Json(submission.screenshotBytes.toBase64().toStdString());
    const QString contact = ApiClient::instance().session().userEmail.value_or(QString()).trimmed();
    body["contact"] = contact.isEmpty() ? Json(nullptr) : Json(json::toStd(contact));
    body["app_version"] = json::toStd(kAppVersion.toString());
    body["os_info"] = json::toStd(feedbackOsInfo());
    body["screen_resolution"] =
        json::toStd(QString::number(submission.viewWidth) + QLatin1Char('x') + QString::number(submission.viewHeight));
    body["error_stack"] = textOrNull(submission.errorContext ? submission.errorContext : submission.modelErrorLine);
    body["diagnostic_snapshot"] = textOrNull(submission.snapshot);
    return body;
}

QCoro::Task<std::optional<QList<FeedbackItem>>> fetchMyFeedback()
{
    auto call = []() -> QCoro::Task<std::optional<QList<FeedbackItem>>> {
        HttpRequest request;
        request.path = kFeedbackPath;
        request.setQueryParameter(QStringLiteral("device_id"), ApiClient::instance().deviceId().value_or(QString()));
        request.setQueryParameter(QStringLiteral("page"), QStringLiteral("1"));
        request.setQueryParameter(QStringLiteral("page_size"), QStringLiteral("20"));
        auto sending = ApiClient::instance().fetch(request);
        const HttpResponse response = co_await sending;
        if (response.status != 200 || !response.data.is_object())
            co_return std::nullopt;
        QList<FeedbackItem> items;
        const auto list = response.data.find("items");
        if (list == response.data.end() || list->is_null())
            co_return items;
        if (!list->is_array())
            co_return std::nullopt;
        int skipped = 0;
        for (const Json &entry : *list) {
            if (auto item = FeedbackItem::fromJson(entry))
                items.append(*item);
            else
                ++skipped;
        }
        if (skipped > 0)
            Logger::warning(QStringLiteral("反馈记录有 ") + QString::number(skipped) + QStringLiteral(" 条无法读取，已跳过"),
                            QStringLiteral("FeedbackDialog"));
        co_return items;
    };
    auto guarded = guardApiCall(QStringLiteral("获取反馈列表"), call);
    auto items = co_await guarded;
    if (!items || !*items)
        co_return std::nullopt;
    co_return QList<FeedbackItem>(**items);
}

QCoro::Task<FeedbackSubmitResult> postFeedback(FeedbackSubmission submission)
{
    FeedbackSubmitResult result;
    try {
        HttpRequest request;
        request.method = "POST";
        request.path = kFeedbackPath;
        request.setQueryParameter(QStringLiteral("device_id"), ApiClient::instance().deviceId().value_or(QString()));
        request.setJsonBody(feedbackBody(submission));
        auto sending = ApiClient::instance().fetch(request);
        const HttpResponse response = co_await sending;
        // Any 2xx with a readable item: creates answer 200 or 201 (D1).
        if (response.status >= 200 && response.status < 300 && FeedbackItem::fromJson(response.data)) {
            result.ok = true;
            co_return result;
        }
        if (response.status < 200 || response.status >= 300) {
            result.message = QStringLiteral("提交失败，请稍后重试");
            co_return result;
        }
        throw std::runtime_error("反馈提交的回答无法读取");
    } catch (const HttpError &error) {
        logApiError(error, QStringLiteral("提交反馈"));
        result.message = apiErrorMessage(error, QStringLiteral("提交失败，请检查网络连接"));
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("提交反馈"));
        result.message = QStringLiteral("提交失败，请稍后重试");
    }
    co_return result;
}

} // namespace corvana
