/*
 * Turns the import operations into HTTP calls, written as coroutines that build a request, await
 * the answer, check its shape and return it parsed or as JSON. previewImport and runImport share
 * importHttpRequest, which reads the chosen file and adds the import's own parameters when its
 * preview flag is off; the other calls build their small requests in place. The coroutines do
 * their work inside a try block whose handler ends in logAndRethrow, so a failure is logged under
 * the operation's name and still reaches the caller. Nothing is kept between calls.
 */
#include "app/crm/clients/import/import_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/free_file_name.h"
#include "app/core/http/multipart_form.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/core/rest.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace corvana {

namespace {

const QString kImportApiTag = QStringLiteral("ClientImport");

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// An unset value and an empty one are treated alike: the parameter is left out of the query
// instead of being sent blank.
void addIfSet(HttpRequest &request, const QString &name, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        request.query.append({name, *value});
}

// The whole file, so the request can be sent again after a token refresh; the
// step refuses bigger files, this keeps a file that grew meanwhile out of memory.
QByteArray readImportFile(const QString &path, const QString &shownName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportFileUnreadable(QStringLiteral("无法读取文件「") + shownName
                                   + QStringLiteral("」，文件可能已被移动、删除或没有读取权限，请重新选择文件"));
    // The size is checked before reading, so a file already over the limit is refused without
    // loading its content.
    if (file.size() > kImportMaxBytes)
        throw ImportFileUnreadable(QStringLiteral("文件大小超过限制（最大 ") + QString::number(kImportMaxMegabytes)
                                   + QStringLiteral("MB），请重新选择文件"));
    QByteArray content = file.read(kImportMaxBytes + 1);
    // A read that fails midway still returns the bytes it got, so the error state has to be asked
    // for; otherwise a truncated file would be uploaded as if complete.
    if (file.error() != QFileDevice::NoError)
        throw ImportFileUnreadable(QStringLiteral("无法读取文件「") + shownName
                                   + QStringLiteral("」，请重新选择文件"));
    return content;
}

} // namespace

HttpRequest importHttpRequest(const ImportRequest &r, bool preview)
{
    // The order of the appends below is the order of the query, so a new parameter belongs at its
    // documented place and not simply at the end.
    HttpRequest request;
    request.method = "POST";
    request.path = kClientImportPath;
    request.query.append({QStringLiteral("device_id"), r.deviceId});
    request.query.append({QStringLiteral("enable_ai"), boolText(r.enableAi)});
    request.query.append({QStringLiteral("preview"), boolText(preview)});
    // A preview leaves out mode, duplicate_handling and the rulings further down, as these matter
    // when rows are written.
    if (!preview) {
        request.query.append({QStringLiteral("mode"), r.mode});
        request.query.append({QStringLiteral("duplicate_handling"), r.duplicateHandling});
    }
    if (r.fieldMapping && !r.fieldMapping->isEmpty())
        request.query.append({QStringLiteral("field_mapping"), json::dump(r.fieldMapping->toJson())});
    addIfSet(request, QStringLiteral("preset_id"), r.presetId);
    addIfSet(request, QStringLiteral("match_fields"), r.matchFields);
    if (!preview && r.suspectedRulings && r.suspectedRulings->is_array() && !r.suspectedRulings->empty())
        request.query.append({QStringLiteral("suspected_rulings"), json::dump(*r.suspectedRulings)});
    // The name is settled before the file is read because the messages for an unreadable file
    // quote it.
    const QString uploadName = importUploadName(r.fileName, r.filePath);
    const QByteArray content = readImportFile(r.filePath, uploadName);
    MultipartForm form;
    form.addFile(QStringLiteral("file"), uploadName, content);
    form.applyTo(request);
    // Without AI the request keeps its default time-out.
    if (r.enableAi)
        request.receiveTimeout = kImportAiReceiveTimeout;
    return request;
}

namespace {

QString jsonTypeName(const Json &value)
{
    return json::toQString(value.type_name());
}

QString describePreviewResponse(const Json &body)
{
    // value() raises on JSON that is not an object, so the type is tested first. This text is just
    // for the debug log, and a malformed answer should fail in parseImportPreview with its own
    // error, not here.
    const Json headers = body.is_object() ? body.value("headers", Json()) : Json();
    const Json rows = body.is_object() ? body.value("preview_data", Json()) : Json();
    return QStringLiteral("headers(") + jsonTypeName(headers) + QStringLiteral(", ")
        + QString::number(headers.is_array() ? headers.size() : 0) + QStringLiteral(" 列), preview_data(")
        + jsonTypeName(rows) + QStringLiteral(", ") + QString::number(rows.is_array() ? rows.size() : 0)
        + QStringLiteral(" 行)");
}

// Logs under the operation's name and hands the failure on.
[[noreturn]] void logAndRethrow(const QString &operation)
{
    // Call this from inside a catch block only: elsewhere there is no current exception, and
    // rethrowing a null pointer is undefined. The inner rethrow merely sorts HTTP failures from
    // others for logging; the last line raises the same exception again, so callers can still
    // catch it by its concrete type.
    const std::exception_ptr error = std::current_exception();
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &http) {
        logApiError(http, operation);
    } catch (...) {
        logOperationError(error, operation);
    }
    std::rethrow_exception(error);
}

} // namespace

QString importUploadName(const std::optional<QString> &fileName, const QString &filePath)
{
    if (fileName && !fileName->isEmpty())
        return *fileName;
    // For "/a/b/list.xlsx" the last slash is at index 4 and the name starts at 5, giving
    // "list.xlsx". A path without a slash is returned whole.
    const qsizetype cut = filePath.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? filePath : filePath.mid(cut + 1);
}

// The request is taken by value, so it lives in the coroutine's frame across the wait. `api` is a
// reference and must outlive the task.
QCoro::Task<ImportPreview> previewImport(ApiClient &api, ImportRequest r)
{
    const QString operation = QStringLiteral("预览导入数据");
    try {
        // Building the request inside the try block means an unreadable file is logged under this
        // operation as well, before anything is sent.
        HttpRequest request = importHttpRequest(r, true);
        auto call = api.fetch(std::move(request));
        const HttpResponse response = co_await call;
        Logger::debug(QStringLiteral("预览导入响应: ") + describePreviewResponse(response.data), kImportApiTag);
        ImportPreview preview = parseImportPreview(response.data);
        co_return preview;
    } catch (...) {
        logAndRethrow(operation);
    }
}

QCoro::Task<Json> runImport(ApiClient &api, ImportRequest r)
{
    const QString operation = QStringLiteral("导入数据");
    try {
        HttpRequest request = importHttpRequest(r, false);
        auto call = api.fetch(std::move(request));
        const HttpResponse response = co_await call;
        // The POST has been answered by this point, so rows may already have been written. The
        // separate exception type lets a caller tell this case from a plain failure, where trying
        // again would be less risky.
        if (!response.data.is_object())
            throw ImportOutcomeUnknown("import answer is not an object");
        Json result = response.data;
        co_return result;
    } catch (...) {
        logAndRethrow(operation);
    }
}

QCoro::Task<std::vector<ImportPreset>> listImportPresets(ApiClient &api, QString deviceId)
{
    const QString operation = QStringLiteral("获取CRM模板列表");
    try {
        HttpRequest request;
        request.path = kClientImportPath + QStringLiteral("/presets");
        request.query.append({QStringLiteral("device_id"), deviceId});
        auto call = api.fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (!response.data.is_object())
            throw FormatError("preset list is not an object");
        std::vector<ImportPreset> presets;
        // An object whose "presets" is absent or is not a list yields an empty vector, while an
        // answer that is not an object at all raises.
        const Json list = response.data.value("presets", Json());
        if (list.is_array()) {
            int index = 0;
            for (const Json &entry : list) {
                if (entry.is_object())
                    presets.push_back(parseImportPreset(entry));
                else
                    Logger::warning(QStringLiteral("CRM模板条目无法读取，已跳过: presets[") + QString::number(index)
                                        + QStringLiteral("]"),
                                    kImportApiTag);
                // Skipped entries are counted too, so the warning names the position in the
                // backend's list: for [object, 5, object] two presets come back and the log says
                // presets[1].
                ++index;
            }
        }
        co_return presets;
    } catch (...) {
        logAndRethrow(operation);
    }
}

QCoro::Task<QString> downloadImportTemplate(ApiClient &api)
{
    const QString operation = QStringLiteral("下载导入模板");
    // Declared outside the try block so that the handler can remove a partial download.
    QString temporary;
    try {
        temporary = createPrivateTempFile(QStringLiteral(".part"));
        if (temporary.isEmpty())
            throw std::runtime_error("no private temporary folder");
        HttpRequest request;
        request.path = kClientImportPath + QStringLiteral("/template");
        request.responseType = ResponseType::bytes;
        auto call = api.http().download(std::move(request), temporary);
        co_await call;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            throw std::runtime_error("no documents folder");
        // The free name is looked up after the download has finished, which keeps the time short
        // in which another file could take it.
        const QString target = firstFreeFileName(folder, kImportTemplateName);
        QString error;
        if (!replaceFromPrivateTemp(temporary, target, &error))
            throw std::runtime_error("cannot write " + target.toStdString() + ": " + error.toStdString());
        QFile::remove(temporary);
        Logger::info(QStringLiteral("模板已下载到: ") + target, kImportApiTag);
        co_return target;
    } catch (...) {
        // Empty means no temporary file was created, so there is nothing to remove.
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        logAndRethrow(operation);
    }
}

QCoro::Task<Json> getImportHistory(ApiClient &api, QString deviceId, int page, int pageSize)
{
    const QString operation = QStringLiteral("获取导入历史");
    try {
        HttpRequest request;
        request.path = kClientImportPath + QStringLiteral("/history");
        request.query.append({QStringLiteral("device_id"), deviceId});
        request.query.append({QStringLiteral("page"), QString::number(page)});
        request.query.append({QStringLiteral("page_size"), QString::number(pageSize)});
        auto call = api.fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (!response.data.is_object())
            throw FormatError("import history is not an object");
        Json body = response.data;
        co_return body;
    } catch (...) {
        logAndRethrow(operation);
    }
}

QCoro::Task<Json> rollbackImport(ApiClient &api, QString batchId, QString deviceId)
{
    const QString operation = QStringLiteral("撤销导入");
    try {
        HttpRequest request;
        request.method = "POST";
        request.path = kClientImportPath + QLatin1Char('/') + rest::pathSegment(batchId) + QStringLiteral("/rollback");
        request.query.append({QStringLiteral("device_id"), deviceId});
        auto call = api.fetch(std::move(request));
        const HttpResponse response = co_await call;
        // Unlike the history, a rollback answer that is not an object is no failure: the caller
        // gets an empty object and can look up keys in it without a type check.
        Json body = response.data.is_object() ? response.data : Json::object();
        co_return body;
    } catch (...) {
        logAndRethrow(operation);
    }
}

} // namespace corvana
