/*
 * Sends the partner editor's requests through ApiClient and reads the answers with
 * rest::successObject(). The calls differ in how failure reaches the caller. createPartner() lets
 * HTTP errors through and returns none for an answer it cannot use; updatePartner() turns a failed
 * exchange into a PartnerSaveException with display text; optimizePartnerPrompt() logs and
 * rethrows; uploadPartnerAvatar() logs and returns none. Callers therefore have to handle each one
 * in its own way.
 */
#include "app/agent/partners/partner_editor_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/http/multipart_form.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

#include <QFile>
#include <QFileInfo>

namespace corvana {

namespace {

const QString kEditorPartnersPath = QStringLiteral("/api/v1/agent/partners");

// Starts from an explicit array so that an empty list becomes []; a default-made Json would be
// null, which means every tool.
Json toolIdsJson(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(json::toStd(id));
    return list;
}

// Only a 4xx answer shows the server's own words: 422 with the detail "x" gives "保存失败：x". A 4xx
// without detail goes on to the switch, as does a 500, whose detail is not looked up here.
QString saveErrorText(const HttpError &error)
{
    const std::optional<int> status = error.status();
    if (status && *status >= 400 && *status <= 499) {
        const std::optional<QString> detail = serverErrorDetail(error);
        if (detail && !detail->isEmpty())
            return QStringLiteral("保存失败：") + *detail;
    }
    switch (error.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
    case HttpErrorKind::connectionError:
        return QStringLiteral("保存失败：") + apiErrorMessage(error, QStringLiteral("请稍后重试"));
    default:
        return QStringLiteral("保存失败，请稍后重试");
    }
}

} // namespace

// The base class is built before m_text, so text is read for it before being moved from.
PartnerSaveException::PartnerSaveException(QString text)
    : std::runtime_error(text.toStdString()), m_text(std::move(text))
{
}

QCoro::Task<std::optional<Partner>> createPartner(QString displayName, QString systemPrompt,
                                                  std::optional<QString> avatar, std::optional<QStringList> toolIds,
                                                  QString partnerKind, QString depthTier)
{
    // Keys in the order the service documents them.
    Json body = Json::object();
    body["display_name"] = json::toStd(displayName);
    body["system_prompt"] = json::toStd(systemPrompt);
    // An absent avatar or tool list leaves its key out of the body; unlike updatePartner(), no
    // null is sent.
    if (avatar)
        body["avatar"] = json::toStd(*avatar);
    if (toolIds)
        body["tool_ids_json"] = toolIdsJson(*toolIds);
    body["partner_kind"] = json::toStd(partnerKind);
    body["depth_tier"] = json::toStd(depthTier);
    HttpRequest r = rest::deviceRequest("POST", kEditorPartnersPath);
    r.setJsonBody(body);
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    std::optional<Partner> created;
    if (const Json *object = rest::successObject(response)) {
        // An object that cannot be read as a Partner is logged and ends as none. The request
        // itself is outside the try, so its errors pass to the caller.
        try {
            created = Partner::fromJson(*object);
        } catch (...) {
            logOperationError(std::current_exception(), QStringLiteral("创建 Partner"));
        }
    }
    co_return created;
}

QCoro::Task<Partner> updatePartner(QString partnerId, std::optional<QString> avatar,
                                   std::optional<QString> displayName, std::optional<QString> systemPrompt,
                                   std::optional<QStringList> toolIds)
{
    const QString operation = QStringLiteral("更新 Partner");
    Json body = Json::object();
    if (displayName)
        body["display_name"] = json::toStd(*displayName);
    if (avatar)
        body["avatar"] = json::toStd(*avatar);
    if (systemPrompt)
        body["system_prompt"] = json::toStd(*systemPrompt);
    // nullopt is sent as null and an empty list as [], so a caller that means to keep the tools
    // must pass the current ones.
    body["tool_ids_json"] = toolIds ? toolIdsJson(*toolIds) : Json(nullptr);
    HttpRequest r = rest::deviceRequest("PATCH", kEditorPartnersPath + QLatin1Char('/') + rest::pathSegment(partnerId));
    r.setJsonBody(body);
    std::optional<QString> failure;
    std::optional<Partner> saved;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        const Json *object = rest::successObject(response);
        if (!object)
            throw PartnerSaveException(QStringLiteral("保存失败，请稍后重试"));
        saved = Partner::fromJson(*object);
    } catch (const PartnerSaveException &) {
        // Has to stand before catch (...), which would otherwise take this exception for an
        // unexpected error and log it.
        throw;
    } catch (const HttpError &error) {
        logApiError(error, operation);
        failure = saveErrorText(error);
    } catch (...) {
        Logger::error(operation + QStringLiteral(": ") + describeException(std::current_exception()));
        failure = QStringLiteral("保存失败，请稍后重试");
    }
    // saved is empty here only after one of the two handlers that set failure, so the fallback
    // text is just a guard.
    if (!saved)
        throw PartnerSaveException(failure.value_or(QStringLiteral("保存失败，请稍后重试")));
    co_return *saved;
}

QCoro::Task<std::optional<QString>> optimizePartnerPrompt(QString displayName, QString draftPrompt,
                                                          QString partnerKind)
{
    const QString operation = QStringLiteral("优化 prompt");
    Json body = Json::object();
    body["display_name"] = json::toStd(displayName);
    body["draft_prompt"] = json::toStd(draftPrompt);
    body["partner_kind"] = json::toStd(partnerKind);
    HttpRequest r = rest::deviceRequest("POST", kEditorPartnersPath + QStringLiteral("/optimize-prompt"));
    r.setJsonBody(body);
    std::optional<QString> optimized;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // An answer that is not a success object is neither logged nor thrown; the caller gets
        // none.
        if (const Json *object = rest::successObject(response))
            optimized = json::stringAt(*object, "optimized_prompt");
    } catch (const HttpError &error) {
        logApiError(error, operation);
        throw;
    } catch (...) {
        logOperationError(std::current_exception(), operation);
        throw;
    }
    co_return optimized;
}

QCoro::Task<std::optional<QString>> uploadPartnerAvatar(QString filePath)
{
    const QString operation = QStringLiteral("上传头像");
    std::optional<QString> url;
    try {
        QFile file(filePath);
        // Caught by the last handler below, so an unreadable file ends like a failed upload:
        // logged, then none.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + QFileInfo(filePath).fileName().toStdString());
        MultipartForm form;
        // The whole file is read into memory, and its name without the path goes into the form.
        form.addFile(QStringLiteral("file"), QFileInfo(filePath).fileName(), file.readAll());
        HttpRequest request = rest::deviceRequest("POST", kEditorPartnersPath + QStringLiteral("/avatar/upload"));
        form.applyTo(request);
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (const Json *object = rest::successObject(response))
            url = json::stringAt(*object, "url");
    } catch (const HttpError &error) {
        logApiError(error, operation);
        url.reset();
    } catch (...) {
        logOperationError(std::current_exception(), operation);
        url.reset();
    }
    co_return url;
}

} // namespace corvana
