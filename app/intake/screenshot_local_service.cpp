/*
 * Turns one screenshot into a pending item, with the recognition done on the device or by the
 * server. `process` picks the way: without local OCR the image is uploaded for parsing; with it
 * the text is read here first and sent with either the image or just a thumbnail. The ids in a
 * successful answer then key the item written to the local database. The tenant scope is captured
 * before recognition and handed through the later steps, so that a switch of space during an await
 * cannot redirect local writes. Upload and storage failures come back as results with a message,
 * not as exceptions.
 */
#include "app/intake/screenshot_local_service.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/host_channels.h"
#include "app/core/http/multipart_form.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/sync/server_records.h"
#include "app/intake/local_ocr_parser.h"
#include "app/intake/local_pending_item_repository.h"
#include "app/intake/local_screenshot_store.h"

#include <QFile>
#include <QFileInfo>

namespace corvana {

namespace {

const QString kLocalServiceTag = QStringLiteral("LocalFirst");
const QString parseFailed = QStringLiteral("截图识别失败");
const QString localOcrUnavailable = QStringLiteral("本地截图识别不可用，请稍后重试");
const QString localStoreUnavailable = QStringLiteral("本地截图存储不可用，请稍后重试");

// Absent and empty count as the same thing here, so neither is sent as a form field or used as an
// id.
bool filled(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// Reads the whole file into memory. A file that cannot be opened throws, so this has to run inside
// a form builder that `upload` calls within its try block. The error text names the file but not
// its folder.
void addFile(MultipartForm &form, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + QFileInfo(path).fileName().toStdString());
    form.addFile(QStringLiteral("file"), QFileInfo(path).fileName(), file.readAll());
}

void addNames(MultipartForm &form, const std::optional<QString> &customerName, const std::optional<QString> &companyId)
{
    if (filled(customerName))
        form.addField(QStringLiteral("customer_name"), *customerName);
    if (filled(companyId))
        form.addField(QStringLiteral("company_id"), *companyId);
}

// A pick in the capture's "归档到" carries the client's id, and its text is
// that client's (company) name, not a person: the id goes as "company_id",
// the customer is the card's parsed person, or nothing.
std::optional<QString> customerToSend(const std::optional<QString> &customerName,
                                      const std::optional<QString> &companyId, const std::optional<QString> &person)
{
    // With the id "c7" the parsed person is sent in place of the given name; with the id "" the
    // given name passes unchanged. The cloud way passes no person, since no card has been read
    // there, so a pick sends the id alone.
    return filled(companyId) ? person : customerName;
}

QString deviceId()
{
    return ApiClient::instance().deviceId().value_or(QString());
}

// Success takes both a good HTTP status and a boolean true under "success"; the text "true" does
// not count. Otherwise the first of "message" and "detail" that is not null becomes the error, so
// {"success": false, "message": null, "detail": "x"} fails with "x".
ScreenshotParseResult readAnswer(const HttpResponse &response)
{
    const Json &body = response.data;
    if (rest::isSuccess(response) && body.is_object() && body.contains("success") && body["success"].is_boolean()
        && body["success"].get<bool>())
        return ScreenshotParseResult::fromJson(body);
    if (body.is_object()) {
        for (const char *key : {"message", "detail"})
            if (body.contains(key) && !body[key].is_null())
                return ScreenshotParseResult::failed(json::textOf(body[key]));
    }
    return ScreenshotParseResult::failed(parseFailed);
}

// One POST to the parse path; every failure becomes a failed result. The
// form is built by the caller (the image read there may already fail).
QCoro::Task<ScreenshotParseResult> upload(std::function<MultipartForm()> buildForm, QString logPrefix)
{
    std::optional<ScreenshotParseResult> result;
    std::optional<QString> warning;
    try {
        // Built inside the try block, so that an unreadable image ends as a failed result like a
        // network error does.
        const MultipartForm form = buildForm();
        HttpRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/api/v1/parse");
        form.applyTo(request);
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        result = readAnswer(response);
    } catch (const HttpError &e) {
        const QString message = apiErrorMessage(e, parseFailed);
        warning = logPrefix + message + QStringLiteral(" (") + e.toString() + QStringLiteral(")");
        result = ScreenshotParseResult::failed(message);
    } catch (const std::exception &e) {
        // The exception's own text goes to the log only; the user gets a general message instead.
        warning = logPrefix + QString::fromUtf8(e.what());
        result = ScreenshotParseResult::failed(QStringLiteral("截图识别失败，请稍后重试"));
    }
    if (warning)
        Logger::warning(*warning);
    // Set on each path that gets here, either by the answer or by one of the two handlers.
    co_return *result;
}

// No scope counts as not current, so a screenshot that arrived without a space is never written
// locally.
bool isCurrent(const std::optional<TenantScope> &scope)
{
    return scope && scope->isCurrent();
}

} // namespace

ScreenshotParseResult ScreenshotParseResult::fromJson(const Json &json)
{
    const JsonReader r = readObject(json, QStringLiteral("parse"));
    ScreenshotParseResult result;
    // A missing flag reads as success. `readAnswer` has already seen a true one before it calls
    // this, so the default matters only to other callers.
    result.success = r.optBool("success").value_or(true);
    if (const auto data = r.optObject("data")) {
        result.customer = data->optText("customer");
        result.company = data->optText("company");
        // A null "needs" becomes an empty list instead of being read as one.
        result.needs = data->at("needs").is_null() ? QStringList() : data->textList("needs");
    }
    result.pendingId = r.optText("pending_id");
    result.screenshotId = r.optText("screenshot_id");
    result.message = stringOrNull(r.at("message"));
    return result;
}

ScreenshotParseResult ScreenshotParseResult::failed(const QString &message)
{
    ScreenshotParseResult result;
    result.message = message;
    return result;
}

ScreenshotLocalService &ScreenshotLocalService::instance()
{
    static ScreenshotLocalService service;
    return service;
}

// Flag and tier are read afresh on each call, so the answer may change while a screenshot is being
// processed; `recognizeOnDevice` asks again and gives up when it has turned false.
bool ScreenshotLocalService::isLocalOcrEnabled()
{
    return FeatureFlags::isLocalOcr() && isPersonalTier(UserTierState::current());
}

// Has its own flag, so local OCR may be on while this is off; `submitOnDevice` then uploads the
// full image along with the text.
bool ScreenshotLocalService::isLocalScreenshotStorageEnabled()
{
    return FeatureFlags::isLocalScreenshotStorage() && isPersonalTier(UserTierState::current());
}

QCoro::Task<ScreenshotParseResult> ScreenshotLocalService::process(QString imagePath, std::optional<QString> companyId,
                                                                   std::optional<QString> customerName)
{
    if (!isLocalOcrEnabled()) {
        // Counted before the upload, so failed uploads are included. The device count goes up once
        // text was found, also before its outcome is known.
        ++m_cloudCount;
        customerName = customerToSend(customerName, companyId, std::nullopt);
        // Captures copies, because the form is built later, inside `upload`, and must not refer to
        // this coroutine's variables.
        std::function<MultipartForm()> form = [imagePath, companyId, customerName] {
            MultipartForm f;
            f.addField(QStringLiteral("device_id"), deviceId());
            addFile(f, imagePath);
            addNames(f, customerName, companyId);
            return f;
        };
        auto cloud = upload(std::move(form), QStringLiteral("解析截图失败: "));
        co_return co_await cloud;
    }
    // Local writes go to the space the screenshot arrived in, or nowhere.
    auto capture = TenantScope::capture();
    std::optional<TenantScope> scope = co_await capture;
    auto recognise = recognizeOnDevice(imagePath);
    std::optional<LocalOcrResult> ocr = co_await recognise;
    // Text made of spaces or line breaks alone counts as not recognised and takes the failure path
    // below.
    if (ocr && !ocr->fullText.trimmed().isEmpty()) {
        ++m_deviceCount;
        Logger::info(QStringLiteral("ScreenshotLocalService: 本地 OCR 成功，跳过云端识别 (本地累计 %1 次 / 云端识别 %2 次)")
                         .arg(m_deviceCount)
                         .arg(m_cloudCount),
                     kLocalServiceTag);
        const QString text = ocr->fullText;
        customerName = customerToSend(customerName, companyId, ocr->contactCard ? ocr->contactCard->name : std::nullopt);
        auto submit = submitOnDevice(imagePath, text, companyId, customerName, *ocr, std::move(scope));
        co_return co_await submit;
    }
    Logger::warning(QStringLiteral("ScreenshotLocalService: 本地 OCR 不可用或未识别出文本，本地层级不回退云端（本地累计 %1 次 / 云端识别 %2 次）")
                        .arg(m_deviceCount)
                        .arg(m_cloudCount),
                    kLocalServiceTag);
    co_return ScreenshotParseResult::failed(localOcrUnavailable);
}

// Gives none when local OCR is off, when the channel is not available and when its result is not
// usable. `process` treats the three alike, so the reason is not passed on.
QCoro::Task<std::optional<LocalOcrResult>> ScreenshotLocalService::recognizeOnDevice(QString imagePath)
{
    if (!isLocalOcrEnabled())
        co_return std::nullopt;
    const bool available = co_await VisionOcrChannel::isAvailable();
    if (!available)
        co_return std::nullopt;
    const OcrResult ocr = co_await VisionOcrChannel::recognizeText(imagePath);
    if (!ocr.isUsable())
        co_return std::nullopt;
    co_return LocalOcrParser::parse(ocr);
}

// Decides how much of the picture leaves the device: the thumbnail when local storage is on, the
// full image when it is off. The recognised text is sent in both cases.
QCoro::Task<ScreenshotParseResult> ScreenshotLocalService::submitOnDevice(QString imagePath, QString text,
                                                                          std::optional<QString> companyId,
                                                                          std::optional<QString> customerName,
                                                                          LocalOcrResult ocr,
                                                                          std::optional<TenantScope> scope)
{
    ScreenshotParseResult result;
    if (isLocalScreenshotStorageEnabled()) {
        auto thumbOnly = submitThumbnailOnly(imagePath, text, companyId, customerName, scope);
        result = co_await thumbOnly;
    } else {
        std::function<MultipartForm()> form = [imagePath, text, companyId, customerName] {
            MultipartForm f;
            f.addField(QStringLiteral("device_id"), deviceId());
            f.addField(QStringLiteral("raw_text"), text);
            addFile(f, imagePath);
            addNames(f, customerName, companyId);
            return f;
        };
        auto withText = upload(std::move(form), QStringLiteral("本地 OCR 上传失败: "));
        result = co_await withText;
    }
    // Comes after the upload because the local item needs the server's pending id. A failed local
    // write is only logged, so the result stays a success.
    if (result.success)
        co_await writeLocalItem(result, text, std::move(ocr), std::move(scope));
    co_return result;
}

// The order matters: storing the original yields the thumbnail to upload, and the answer to that
// upload yields the cloud id to link to the stored row.
QCoro::Task<ScreenshotParseResult> ScreenshotLocalService::submitThumbnailOnly(QString imagePath, QString text,
                                                                               std::optional<QString> companyId,
                                                                               std::optional<QString> customerName,
                                                                               std::optional<TenantScope> scope)
{
    std::optional<QString> failure;
    ScreenshotParseResult result;
    try {
        // Thrown into this function's own handler, so a missing space gives the same message as a
        // storage failure.
        if (!scope)
            throw StaleTenantError("no signed-in space");
        // The store gets a function instead of a value, so it can ask whether the space is still
        // current at the moment it needs to know. The function owns a copy of the scope.
        LocalScreenshotStore store(scope->database(), [scope] { return scope->isCurrent(); });
        auto storing = store.storeOriginal(imagePath);
        const LocalScreenshot row = co_await storing;
        const auto thumbnail = row.get(LocalScreenshotsTable::thumbnailPath);
        // Nothing is uploaded without a thumbnail; in particular the original is not sent in its
        // place.
        if (!thumbnail || thumbnail->isEmpty()) {
            Logger::warning(QStringLiteral("ScreenshotLocalService: 缩略图生成失败，返回本地提示"), kLocalServiceTag);
            co_return ScreenshotParseResult::failed(localStoreUnavailable);
        }
        const QString thumbPath = *thumbnail;
        std::function<MultipartForm()> form = [thumbPath, text, companyId, customerName] {
            MultipartForm f;
            f.addField(QStringLiteral("device_id"), deviceId());
            f.addField(QStringLiteral("raw_text"), text);
            f.addField(QStringLiteral("thumbnail_only"), QStringLiteral("true"));
            addFile(f, thumbPath);
            addNames(f, customerName, companyId);
            return f;
        };
        auto sending = upload(std::move(form), QStringLiteral("无原图模式上传失败: "));
        result = co_await sending;
        // An answer without a screenshot id is still a success, but there is nothing to link the
        // local row to.
        if (result.success && filled(result.screenshotId)) {
            co_await store.linkCloudScreenshot(row.get(LocalScreenshotsTable::id), *result.screenshotId);
            Logger::info(QStringLiteral("ScreenshotLocalService: 无原图模式成功 (云端 screenshot_id=") + *result.screenshotId
                             + QStringLiteral(", 原图仅本地)"),
                         kLocalServiceTag);
        }
    } catch (const std::exception &e) {
        // A failed upload does not land here: `upload` has already made it a result with its own
        // message, which is returned at the end.
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        Logger::warning(QStringLiteral("ScreenshotLocalService: 本地截图存储异常，返回本地提示: ") + *failure, kLocalServiceTag);
        co_return ScreenshotParseResult::failed(localStoreUnavailable);
    }
    co_return result;
}

QCoro::Task<> ScreenshotLocalService::writeLocalItem(ScreenshotParseResult result, QString text, LocalOcrResult ocr,
                                                     std::optional<TenantScope> scope)
{
    // The pending id becomes the item's own id, so without one there is no key to write under.
    if (!isLocalDataMode() || !filled(result.pendingId))
        co_return;
    const ContactCard card = ocr.contactCard.value_or(ContactCard{});
    PendingItem item;
    item.id = *result.pendingId;
    item.screenshotId = result.screenshotId.value_or(QString());
    // Has to be set before the customer: the lambda below compares names with `item.company`,
    // which it reads by reference.
    item.company = result.company ? result.company : card.company;
    // A person is never named after the company: a customer that is the
    // company's name (once sent so by a capture filed to a client) gives way
    // to the card's person.
    const auto namedAfterCompany = [&item](const std::optional<QString> &name) {
        return name && item.company && name->trimmed() == item.company->trimmed();
    };
    // Take "Firm A" as company and " Firm A " as the server's customer: trimmed they match, so the
    // card's "Ann" is used. If the card's name is "Firm A" too, the next test clears it and the
    // item has no customer name.
    item.customerName = result.customer && !namedAfterCompany(result.customer) ? result.customer : card.name;
    if (namedAfterCompany(item.customerName))
        item.customerName.reset();
    // Phone and e-mail come from the card alone; with no card both stay as an empty card has them.
    item.phone = card.phone;
    item.email = card.email;
    item.needs = result.needs;
    item.aiStatus = QStringLiteral("done");
    item.screenshotType = QStringLiteral("contact");
    item.rawText = text;
    item.status = QStringLiteral("pending");
    // The moment of this write by the device's clock, not the time the screenshot was taken.
    item.createdAt = DateTime::now();
    std::optional<QString> failure;
    try {
        // Tested after the upload, during which the user may have switched. The throw skips the
        // write and ends in the warning below; the upload's result is not touched.
        if (!isCurrent(scope))
            throw StaleTenantError("the space changed during the upload");
        LocalPendingItemRepository repository(scope->database());
        co_await repository.upsertFromServer(item);
        Logger::info(QStringLiteral("ScreenshotLocalService: 本地待确认项已写入 (pending_id=") + item.id + QStringLiteral(")"),
                     kLocalServiceTag);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure)
        Logger::warning(QStringLiteral("ScreenshotLocalService: 本地待确认项写入失败: ") + *failure, kLocalServiceTag);
}

} // namespace corvana
