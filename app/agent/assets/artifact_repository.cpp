/*
 * Builds the artifact requests, sends them through the shared ApiClient and turns each answer into
 * a bool or an optional. Calls that need only success or failure go through runWrite, while those
 * that read an answer have their own try block. Failures are caught and logged inside the
 * coroutine; a refusal meant for the user is first kept in a local and thrown after the handlers.
 * Ids enter a URL through itemPath and a file name through fileStem.
 */
#include "app/agent/assets/artifact_repository.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/core/rest.h"
#include "app/crm/contacts/followups/attachment_transfer.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <chrono>

namespace corvana::ArtifactRepository {

namespace {

const QString artifactsPath = QStringLiteral("/api/v1/agent/artifacts");

// The id goes through rest::pathSegment but `tail` is appended as it stands, so a caller gives it
// with its own leading slash. An empty tail addresses the artifact itself.
QString itemPath(const QString &id, const QString &tail = {})
{
    return artifactsPath + QLatin1Char('/') + rest::pathSegment(id) + tail;
}

// A write answered with any 2xx; a raised failure logged under the label.
QCoro::Task<bool> runWrite(HttpRequest request, QString label)
{
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        // An answer outside 2xx that arrives without a throw gives false and leaves no log entry;
        // only the handler below logs.
        co_return rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), label);
    }
    co_return false;
}

std::optional<int> statusOf(const HttpError &error)
{
    return error.status();
}

} // namespace

QCoro::Task<std::optional<ArtifactPage>> list(ArtifactListQuery query)
{
    const QString label = QStringLiteral("获取资产列表");
    HttpRequest request = rest::deviceRequest("GET", artifactsPath);
    request.setQueryParameter(QStringLiteral("limit"), QString::number(query.limit));
    request.setQueryParameter(QStringLiteral("offset"), QString::number(query.offset));
    if (query.kind)
        request.setQueryParameter(QStringLiteral("kind"), *query.kind);
    if (query.status)
        request.setQueryParameter(QStringLiteral("status"), *query.status);
    if (query.q && !query.q->isEmpty())
        request.setQueryParameter(QStringLiteral("q"), *query.q);
    if (query.clientId)
        request.setQueryParameter(QStringLiteral("client_id"), *query.clientId);
    // Unset and false differ here: unset sends no parameter, false sends is_template=false.
    if (query.isTemplate)
        request.setQueryParameter(QStringLiteral("is_template"),
                                  *query.isTemplate ? QStringLiteral("true") : QStringLiteral("false"));
    if (query.partnerId && !query.partnerId->isEmpty())
        request.setQueryParameter(QStringLiteral("partner_id"), *query.partnerId);
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        // Stricter than the writes: any status but 200, even another 2xx, gives none.
        if (response.status != 200)
            co_return std::nullopt;
        const JsonReader page = readObject(response.data, QStringLiteral("artifacts"));
        (void)page.optInteger("limit");
        (void)page.optInteger("offset");
        ArtifactPage out;
        // Unreadable records are skipped, while the total is taken from the answer. A page of 20
        // with one bad record gives 19 items and an unchanged total.
        out.items = readPageItems<Artifact>(page, label, [](const Json &item) { return Artifact::fromJson(item); });
        out.total = page.integerOr("total", 0);
        co_return out;
    } catch (...) {
        logOperationError(std::current_exception(), label);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ArtifactStorageUsage>> storageUsage()
{
    try {
        auto call = ApiClient::instance().fetch(rest::deviceRequest("GET", artifactsPath + QStringLiteral("/storage")));
        const HttpResponse response = co_await call;
        if (response.status != 200)
            co_return std::nullopt;
        const JsonReader r = readObject(response.data, QStringLiteral("storage"));
        ArtifactStorageUsage usage;
        // A missing number counts as 0, so none stays reserved for a failed call.
        usage.usedMb = r.optNumber("used_mb").value_or(0);
        usage.totalCount = r.integerOr("total_count", 0);
        co_return usage;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取存储用量"));
    }
    co_return std::nullopt;
}

// Not a coroutine itself: the request is built at once and runWrite's task is handed on, so
// nothing refers to `id` after this returns. The other bool calls work the same way.
QCoro::Task<bool> remove(QString id)
{
    return runWrite(rest::deviceRequest("DELETE", itemPath(id)), QStringLiteral("删除资产"));
}

QCoro::Task<bool> archive(QString id)
{
    return runWrite(rest::deviceRequest("POST", itemPath(id, QStringLiteral("/archive"))), QStringLiteral("归档资产"));
}

QCoro::Task<bool> unshare(QString id)
{
    return runWrite(rest::deviceRequest("POST", itemPath(id, QStringLiteral("/unshare"))),
                    QStringLiteral("撤销公开短链"));
}

QCoro::Task<bool> setTemplate(QString id, bool value)
{
    HttpRequest request = rest::deviceRequest("PATCH", itemPath(id));
    request.setJsonBody(Json{{"is_template", value}});
    return runWrite(std::move(request), QStringLiteral("更新资产元数据"));
}

QCoro::Task<std::optional<ArtifactShareLink>> share(QString id)
{
    HttpRequest request = rest::deviceRequest("POST", itemPath(id, QStringLiteral("/share")));
    request.setJsonBody(Json{{"ttl_days", 7}});
    // Set only for a 403 and thrown after the try block, so a refusal reaches the caller without
    // being logged here.
    std::optional<QString> refusal;
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (!rest::isSuccess(response))
            co_return std::nullopt;
        const JsonReader r = readObject(response.data, QStringLiteral("share"));
        (void)r.optText("expires_at");
        ArtifactShareLink link;
        // An answer without share_url still gives a link, with an empty shareUrl; none means the
        // call failed.
        link.shareUrl = r.textOr("share_url", {});
        co_return link;
    } catch (const HttpError &error) {
        // The server's own detail is preferred and the fixed text fills in when there is none.
        // Every other HTTP error is logged and ends as none.
        if (statusOf(error) == 403)
            refusal = serverErrorDetail(error).value_or(QStringLiteral("企业空间默认禁止公开外链"));
        else
            logApiError(error, QStringLiteral("开启公开短链"));
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("开启公开短链"));
    }
    if (refusal)
        throw ArtifactShareRejected(*refusal);
    co_return std::nullopt;
}

QString fileStem(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (plain.match(id).hasMatch())
        return id;
    // An id that fails the pattern, such as "a/b" or an empty one, becomes the first 32 of the 64
    // hex digits of its SHA-256. The same id therefore keeps the same name, and "rep_01" never
    // gets this far.
    return QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QCoro::Task<std::optional<QString>> download(QString id, QString format, std::chrono::milliseconds receiveTimeout)
{
    const QString label = QStringLiteral("下载交付物");
    std::optional<QString> refusal;
    try {
        // Must come before the format is used, because it goes into the URL unescaped and picks
        // the file extension. The throw lands in the catch-all below, so the caller sees a log
        // entry and none.
        if (!isArtifactDownloadFormat(format))
            throw std::invalid_argument("unknown rendition format " + format.toStdString());
        const QString folder = privateTempFolder();
        if (folder.isEmpty())
            throw std::runtime_error("no private temporary folder");
        // Built from folder, id and format alone, so repeating a download in the same folder ends
        // at the same path.
        const QString target =
            folder + QStringLiteral("/artifact_") + fileStem(id) + QLatin1Char('.') + artifactFileExtension(format);
        HttpRequest request = rest::deviceRequest("GET", itemPath(id, QLatin1Char('/') + format));
        request.receiveTimeout = receiveTimeout;
        request.responseType = ResponseType::bytes;
        co_await downloadThenMove(ApiClient::instance(), std::move(request), target);
        // Has to follow the move, since it works on the file at its final path.
        restrictToOwner(target);
        co_return target;
    } catch (const HttpError &failed) {
        // The request asked for bytes, so the error body is converted before apiErrorMessage looks
        // for a text in it.
        const HttpError error = rest::withReadableErrorBody(failed);
        const auto status = statusOf(error);
        if (status == 403 || status == 422 || status == 503)
            refusal = apiErrorMessage(error, QStringLiteral("下载失败，请稍后重试"));
        else
            logApiError(error, label);
    } catch (...) {
        logOperationError(std::current_exception(), label);
    }
    if (refusal)
        throw ArtifactDownloadRejected(*refusal);
    co_return std::nullopt;
}

} // namespace corvana::ArtifactRepository

namespace corvana {

QString absoluteShareUrl(const QString &baseUrl, const QString &shareUrl)
{
    if (shareUrl.startsWith(u"http"))
        return shareUrl;
    QString base = baseUrl;
    // Drops one trailing slash and inserts none, so a relative shareUrl brings its own: "base/"
    // with "/s/1" gives "base/s/1". An empty shareUrl gives the base alone.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + shareUrl;
}

} // namespace corvana
