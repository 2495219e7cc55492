/*
 * Carries an update from the signed feed to the desktop's package installer. fetchSignedAppcast()
 * checks the feed's signature over the raw body before readAppcast() parses it, and
 * newestItemAbove() picks one release from the resulting items. downloadUpdatePackage() then
 * streams that release into the private updates folder and returns a path only after size and
 * signature match the item, which is the path openPackageInstaller() expects. A process-wide count
 * of running downloads keeps clearUpdatesFolder() from deleting a package that is still being
 * written. Failures come back as result fields or empty values.
 */
#include "app/installation/update/update_package.h"

#include "app/account/device_flow.h"
#include "app/core/app_version.h"
#include "app/core/http/http_types.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/ui_kit/file_reveal.h"
#include "app/ui_kit/snack_bar.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <qcoro/qcoronetworkreply.h>

#include <openssl/evp.h>

namespace corvana {

namespace {

const QString kUpdateTag = QStringLiteral("SparkleUpdater");
const QString kAppcastNamespace = QStringLiteral("urn:corvana:appcast:1");
const QString kPackageType = QStringLiteral("application/vnd.debian.binary-package");
// Both requests use this as their transfer timeout; the feed also doubles it as the limit for the
// whole wait, 60,000 ms.
constexpr int kUpdateTransferTimeoutMs = 30'000;

// Package downloads writing into the updates folder now (host and application
// share the folder in this one process).
int &runningPackageDownloads()
{
    // A plain int without a lock, so marks have to be made and destroyed on one thread.
    static int running = 0;
    return running;
}

// Counts one download for as long as it lives.
class PackageDownloadMark
{
public:
    PackageDownloadMark() { ++runningPackageDownloads(); }
    ~PackageDownloadMark() { --runningPackageDownloads(); }
    // A copy would skip the increment but still decrement, leaving the count too low.
    PackageDownloadMark(const PackageDownloadMark &) = delete;
    PackageDownloadMark &operator=(const PackageDownloadMark &) = delete;
};

// A missing piece counts as 0, so "1.6" compares equal to "1.6.0". Text that is no number, or one
// too large for int, also gives 0.
int versionPiece(const QStringList &pieces, int index)
{
    if (index >= pieces.size())
        return 0;
    bool ok = false;
    const int value = pieces[index].trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

QStringList versionPieces(const QString &version)
{
    // "1.6.0+12" is cut at the first "+" and gives "1", "6" and "0".
    return version.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
}

// One <item>; none (with the reason) when a part the check needs is missing.
std::optional<AppcastItem> readAppcastItem(QXmlStreamReader &xml, QString *problem)
{
    AppcastItem item;
    bool hasEnclosure = false;
    // The loop ends at the item's closing tag. This works only while each branch consumes its
    // whole element, by readElementText() or skipCurrentElement(); otherwise the next call would
    // step into children or stop early.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == u"title" && xml.namespaceUri().isEmpty()) {
            item.title = xml.readElementText().trimmed();
        } else if (name == u"description" && xml.namespaceUri().isEmpty()) {
            item.notes = xml.readElementText().trimmed();
        } else if (name == u"version" && xml.namespaceUri() == kAppcastNamespace) {
            item.version = xml.readElementText().trimmed();
        } else if (name == u"enclosure") {
            const auto attributes = xml.attributes();
            hasEnclosure = true;
            item.url = QUrl(attributes.value(QStringLiteral("url")).toString().trimmed());
            bool lengthOk = false;
            item.length = attributes.value(QStringLiteral("length")).toLongLong(&lengthOk);
            if (!lengthOk)
                item.length = 0;
            // Only noted here, not returned, so the reader still moves on to the end of the item
            // and the next item starts from the right place.
            if (attributes.value(QStringLiteral("type")) != kPackageType)
                *problem = QStringLiteral("enclosure type");
            // Text that is not valid base64 decodes to an empty array, which the size test below
            // turns into "no signature".
            item.signature = QByteArray::fromBase64(attributes.value(kAppcastNamespace, QStringLiteral("signature")).toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Comes before the chain below so that a wrong enclosure type keeps its own reason in the log.
    if (!problem->isEmpty())
        return std::nullopt;
    if (item.version.isEmpty())
        *problem = QStringLiteral("no version");
    else if (safeVersionText(item.version) != item.version)
        *problem = QStringLiteral("version with other characters");
    else if (!hasEnclosure || !item.url.isValid() || item.url.scheme() != u"https" || item.url.host().isEmpty())
        *problem = QStringLiteral("no https enclosure");
    else if (item.length <= 0)
        *problem = QStringLiteral("no length");
    else if (item.signature.size() != 64)
        *problem = QStringLiteral("no signature");
    if (!problem->isEmpty())
        return std::nullopt;
    return item;
}

bool removeFileQuietly(const QString &path)
{
    // True means that no such file is left, also when there was none to begin with.
    return path.isEmpty() || !QFile::exists(path) || QFile::remove(path);
}

} // namespace

QString manualCheckResultName(ManualCheckResult result)
{
    switch (result) {
    case ManualCheckResult::found:
        return QStringLiteral("ManualCheckResult.found");
    case ManualCheckResult::upToDate:
        return QStringLiteral("ManualCheckResult.upToDate");
    // Leaves the switch for the return below, so a value outside the enum reads as failed too.
    case ManualCheckResult::failed:
        break;
    }
    return QStringLiteral("ManualCheckResult.failed");
}

QList<AppcastItem> readAppcast(const QByteArray &xmlText)
{
    QList<AppcastItem> items;
    QXmlStreamReader xml(xmlText);
    int index = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // Matches an element named "item" at any depth, so the surrounding channel needs no
        // handling of its own.
        if (!xml.isStartElement() || xml.name() != u"item")
            continue;
        QString problem;
        auto item = readAppcastItem(xml, &problem);
        if (item)
            items.append(*item);
        else
            Logger::warning(QStringLiteral("更新源条目无法读取，已跳过: #") + QString::number(index) + QStringLiteral(" ")
                                + problem,
                            kUpdateTag);
        // Counts skipped items as well and starts at 0: a bad third item is logged as "#2".
        ++index;
    }
    // Items read before the break in the XML are kept.
    if (xml.hasError())
        Logger::warning(QStringLiteral("更新源解析中断: ") + xml.errorString(), kUpdateTag);
    return items;
}

std::optional<QByteArray> updatePublicKeyBytes(const QString &base64)
{
    const QString trimmed = base64.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A 32-byte key is 44 base64 characters, the last one "=" as padding. Unlike fromBase64(),
    // this call reports a decoding error separately from an empty result.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

bool verifyUpdateSignature(QByteArrayView data, const QByteArray &signature, const QByteArray &publicKey)
{
    // OpenSSL gets bare pointers below, and the key length is passed as a fixed 32, so the sizes
    // must be settled first.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.constData()), 32);
    if (!key)
        return false;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so no digest is named and the data goes in as one piece.
    // EVP_DigestVerify returns 0 for a wrong signature and may return a negative value for other
    // errors, so only a result of exactly 1 counts.
    bool ok = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
              && EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                                  std::size_t(signature.size()),
                                  reinterpret_cast<const unsigned char *>(data.data()), std::size_t(data.size()))
                     == 1;
    // Reached on success and failure alike; freeing a null context is allowed.
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

bool verifyUpdateFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey)
{
    QFile file(path);
    // An empty file is turned away here, as there would be nothing to map.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return false;
    const bool ok = verifyUpdateSignature(QByteArrayView(mapped, file.size()), signature, publicKey);
    file.unmap(mapped);
    return ok;
}

bool isNewerThan(const QString &latest, QStringView current)
{
    const QStringList latestPieces = versionPieces(latest);
    const QStringList currentPieces = versionPieces(current.toString());
    // Compares as numbers from the left, and the first difference decides: for "1.10.0" against
    // "1.9.3" the second pieces are 10 and 9, so the answer is true, where a text comparison would
    // say otherwise. "1.6.0+5" is not newer than "1.6.0+4", since all three pieces are equal.
    for (int i = 0; i < 3; ++i) {
        const int l = versionPiece(latestPieces, i);
        const int c = versionPiece(currentPieces, i);
        if (l != c)
            return c < l;
    }
    return false;
}

bool isNewerThanCurrent(const QString &latest)
{
    return isNewerThan(latest, kAppVersion);
}

QString newVersionText(const QString &latest)
{
    return QStringLiteral("最新版本 ") + latest + QStringLiteral("（当前 ") + kAppVersion.toString() + QStringLiteral("）");
}

std::optional<AppcastItem> newestItemAbove(const QList<AppcastItem> &items, QStringView current)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : items) {
        if (!isNewerThan(item.version, current))
            continue;
        // Strictly newer, so of two equal versions the earlier in the list stays. With current
        // 1.5.2 and items 1.6.0, 1.7.0, 1.6.1, best goes to 1.6.0, then 1.7.0, and 1.6.1 does not
        // replace it.
        if (!best || isNewerThan(item.version, best->version))
            best = item;
    }
    return best;
}

// Drops other characters instead of failing, so "1.6.0/x" becomes "1.6.0x". The feed reader and
// the download compare the result with the input and refuse a version that changed.
QString safeVersionText(const QString &version)
{
    QString kept;
    for (const QChar c : version)
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.'
            || c == u'+' || c == u'-')
            kept.append(c);
    return kept;
}

QString updatesFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = QDir(cache).filePath(QStringLiteral("corvana/updates"));
    // Returned in clean form because updatePackagePath() compares the folder with a cleaned path
    // as text.
    return ensurePrivateFolder(folder) ? QDir::cleanPath(folder) : QString();
}

void clearUpdatesFolder()
{
    // A package still coming in is no left-over: its size check would fail.
    if (runningPackageDownloads() > 0) {
        Logger::info(QStringLiteral("更新包下载中，本次不清理更新目录"), kUpdateTag);
        return;
    }
    const QString folder = updatesFolder();
    if (folder.isEmpty())
        return;
    // Lists only the folder's own files, hidden ones included; subfolders are neither entered nor
    // removed.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext())
        QFile::remove(entries.next());
}

QString updatePackagePath(const QString &version)
{
    const QString folder = updatesFolder();
    const QString safe = safeVersionText(version);
    if (folder.isEmpty() || safe.isEmpty())
        return {};
    const QString path = QDir::cleanPath(folder + QStringLiteral("/corvana-") + safe + QStringLiteral(".deb"));
    // The file must lie directly in the folder. The added "/" keeps a sibling whose name merely
    // begins with the folder's name from passing.
    if (!path.startsWith(folder + QLatin1Char('/')) || QFileInfo(path).path() != folder)
        return {};
    return path;
}

// The parameters are taken by value because the coroutine uses the key again after it has been
// suspended, when a caller's temporary would be gone.
QCoro::Task<SignedFeed> fetchSignedAppcast(QNetworkAccessManager *network, QUrl feedUrl, QByteArray publicKey)
{
    SignedFeed result;
    if (!network || !feedUrl.isValid()) {
        result.error = QStringLiteral("更新源地址无效");
        co_return result;
    }
    QNetworkRequest request(feedUrl);
    request.setTransferTimeout(kUpdateTransferTimeoutMs);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(kUpdateTransferTimeoutMs * 2));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Leaves refused false, so a caller can tell a feed that could not be fetched from one whose
    // signature did not verify.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        result.error = reply->errorString();
        co_return result;
    }
    // The signature covers these exact bytes, so they are checked as received, before any parsing.
    // A missing header gives an empty signature, which fails the check.
    const QByteArray body = reply->readAll();
    const QByteArray signature =
        QByteArray::fromBase64(reply->rawHeader("X-Corvana-Signature").trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!verifyUpdateSignature(body, signature, publicKey)) {
        result.refused = true;
        result.error = QStringLiteral("更新源签名校验失败");
        Logger::warning(QStringLiteral("更新源签名校验失败，不提供更新"), kUpdateTag);
        co_return result;
    }
    result.items = readAppcast(body);
    co_return result;
}

QCoro::Task<PackageDownload> downloadUpdatePackage(QNetworkAccessManager *network, AppcastItem item,
                                                   QByteArray publicKey, PackageProgress progress,
                                                   std::shared_ptr<CancelToken> cancel)
{
    PackageDownload result;
    if (!network || item.url.scheme() != u"https" || item.length <= 0) {
        result.refused = true;
        result.error = QStringLiteral("更新包地址不是 https");
        co_return result;
    }
    // A version that needed cleaning is no version of ours.
    const QString path = safeVersionText(item.version) == item.version ? updatePackagePath(item.version) : QString();
    if (path.isEmpty()) {
        result.refused = true;
        result.error = QStringLiteral("更新包版本号无效");
        co_return result;
    }
    // Taken before the file exists and held until the coroutine ends, on every way out.
    const PackageDownloadMark downloading;
    // NewOnly makes open() fail if the file exists, so an earlier download of the same version has
    // to go first.
    removeFileQuietly(path);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileMode)) {
        result.error = file->errorString();
        co_return result;
    }
    QNetworkRequest request(item.url);
    request.setTransferTimeout(kUpdateTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    // Size overrun, failed write and cancelling all end in abort(), which leaves the same kind of
    // error on the reply. These flags, shared with the slot, tell the cases apart afterwards.
    auto tooLong = std::make_shared<bool>(false);
    auto writeFailed = std::make_shared<bool>(false);
    QNetworkReply *raw = reply.get();
    const qint64 limit = item.length;
    // Progress counts what reached the file against the enclosure's length:
    // the answer's own total may be missing (chunked) or wrong.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, file, tooLong, writeFailed, limit, progress] {
        const QByteArray chunk = raw->readAll();
        // Tested before writing, so the file does not grow past the limit: with a length of 1000
        // and 900 bytes written, a chunk of 200 stops the transfer and is not stored.
        if (file->size() + chunk.size() > limit) {
            *tooLong = true;
            raw->abort();
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            raw->abort();
            return;
        }
        if (progress)
            progress(file->size(), limit);
    });
    if (cancel) {
        // A token cancelled before the connect below has already sent its signal, so its state is
        // asked for directly.
        if (cancel->isCancelled())
            raw->abort();
        QObject::connect(cancel.get(), &CancelToken::cancelled, raw, [raw] { raw->abort(); });
    }
    // Two hours bound the whole download; a stalled connection ends sooner through the transfer
    // timeout.
    co_await qCoro(raw).waitForFinished(std::chrono::hours(2));
    if (!*tooLong && !*writeFailed && raw->error() == QNetworkReply::NoError) {
        // Picks up bytes that no readyRead call has taken, under the same limit.
        const QByteArray rest = raw->readAll();
        if (file->size() + rest.size() > limit)
            *tooLong = true;
        else
            file->write(rest);
    }
    // Closing flushes buffered bytes, so the size and signature checks see the complete file.
    file->close();
    result.contentType = raw->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order matters: the causes known here are tested before the reply's error, which abort()
    // has set as well. A web page is named before the size test, where it would most likely show
    // up as a mere mismatch. The signature comes last because it has to read the whole file.
    if (*tooLong) {
        result.refused = true;
        result.error = QStringLiteral("更新包超出声明的大小");
    } else if (cancel && cancel->isCancelled()) {
        result.cancelled = true;
    } else if (*writeFailed || raw->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        result.error = *writeFailed ? file->errorString() : raw->errorString();
    } else if (result.contentType.toLower().contains("text/html")) {
        result.error = QStringLiteral("下载地址是网页");
    } else if (QFileInfo(path).size() != item.length) {
        result.refused = true;
        result.error = QStringLiteral("更新包大小不符");
    } else if (!verifyUpdateFile(path, item.signature, publicKey)) {
        result.refused = true;
        result.error = QStringLiteral("更新包签名校验失败");
    } else {
        // The only place that sets path, and it returns before the clean-up below, which the other
        // branches all reach.
        result.path = path;
        co_return result;
    }
    removeFileQuietly(path);
    if (result.refused)
        Logger::warning(QStringLiteral("更新包未通过校验，已删除: ") + result.error, kUpdateTag);
    co_return result;
}

QCoro::Task<> openPackageInstaller(QWidget *context, QString path)
{
    // Showing the file manager suspends the coroutine, and the widget may be gone when it resumes;
    // the message is then left out.
    QPointer<QWidget> guard(context);
    if (openExternalUrl(QUrl::fromLocalFile(path)))
        co_return;
    Logger::info(QStringLiteral("没有可打开 .deb 的程序，改为在文件管理器中显示"), kUpdateTag);
    auto revealing = revealInFileManager(path);
    co_await revealing;
    if (guard)
        SnackBar::show(guard, QStringLiteral("请用系统的软件安装器安装该文件"));
}

} // namespace corvana
