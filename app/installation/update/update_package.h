#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QWidget;

namespace corvana {

class CancelToken;

// The three outcomes of one update check, in this order.
enum class ManualCheckResult { found, upToDate, failed };
[[nodiscard]] QString manualCheckResultName(ManualCheckResult result);

// One release of the signed feed (RSS 2.0, namespace "urn:corvana:appcast:1").
struct AppcastItem
{
    QString title;
    QString version;
    QString notes;
    QUrl url;
    qint64 length = 0;
    QByteArray signature; // raw Ed25519 signature of the package
};

// The feed's items in document order; an item without a version, an https
// enclosure, a length or a readable signature is skipped with a warning.
[[nodiscard]] QList<AppcastItem> readAppcast(const QByteArray &xml);

// The configured key's 32 bytes, or none while it is empty or malformed.
[[nodiscard]] std::optional<QByteArray> updatePublicKeyBytes(const QString &base64);
[[nodiscard]] bool verifyUpdateSignature(QByteArrayView data, const QByteArray &signature, const QByteArray &publicKey);
// The file mapped, not read: packages run to tens of megabytes.
[[nodiscard]] bool verifyUpdateFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey);

// The first three numeric components decide; a "+build" suffix and a fourth
// component never count, a piece that is no integer reads as 0.
[[nodiscard]] bool isNewerThan(const QString &latest, QStringView current);
[[nodiscard]] bool isNewerThanCurrent(const QString &latest);
// "最新版本 1.6.0（当前 1.5.2）": the offer's line in the application's window and the host's.
[[nodiscard]] QString newVersionText(const QString &latest);
[[nodiscard]] std::optional<AppcastItem> newestItemAbove(const QList<AppcastItem> &items, QStringView current);
// The version as it may appear in a file name: [0-9A-Za-z.+-] only.
[[nodiscard]] QString safeVersionText(const QString &version);

// "updates" in the cache home, 0700; empty when it cannot be made safely.
[[nodiscard]] QString updatesFolder();
// Left-overs of an earlier check go before a new one starts.
void clearUpdatesFolder();
// Where the package of `version` goes, or empty when the name would leave the folder.
[[nodiscard]] QString updatePackagePath(const QString &version);

struct SignedFeed
{
    std::optional<QList<AppcastItem>> items; // none: unreachable, unsigned or refused
    QString error;
    bool refused = false; // the signature did not verify
};
// GET of the feed; the body counts only when "X-Corvana-Signature" (base64)
// signs it under `publicKey`.
QCoro::Task<SignedFeed> fetchSignedAppcast(QNetworkAccessManager *network, QUrl feedUrl, QByteArray publicKey);

struct PackageDownload
{
    QString path; // set only for a verified package
    QByteArray contentType;
    QString error;
    bool cancelled = false;
    bool refused = false; // size or signature wrong
};
using PackageProgress = std::function<void(qint64 received, qint64 total)>;
// Streams the enclosure (https only) into a new 0600 file of the updates
// folder, stopping past the enclosure's length, then checks size and
// signature; anything that fails removes the file.
QCoro::Task<PackageDownload> downloadUpdatePackage(QNetworkAccessManager *network, AppcastItem item,
                                                   QByteArray publicKey, PackageProgress progress = {},
                                                   std::shared_ptr<CancelToken> cancel = {});

// Hands the verified file to the desktop's handler for it; when there is none
// the file manager shows it with "请用系统的软件安装器安装该文件".
QCoro::Task<> openPackageInstaller(QWidget *context, QString path);

} // namespace corvana
