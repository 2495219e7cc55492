#pragma once

#include "app/agent/assets/artifact.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace corvana {

struct ArtifactListQuery
{
    int limit = 20;
    int offset = 0;
    std::optional<QString> kind;
    std::optional<QString> status;
    std::optional<QString> q;        // left out when empty
    std::optional<QString> clientId; // sent even when empty
    std::optional<bool> isTemplate;
    std::optional<QString> partnerId; // left out when empty
};

// The artifact calls of the shared ApiClient. None keeps state; every call
// answers none or false after logging a raised failure under its label, except
// the two rejections that carry a text for the user.
namespace ArtifactRepository {

QCoro::Task<std::optional<ArtifactPage>> list(ArtifactListQuery query);
QCoro::Task<std::optional<ArtifactStorageUsage>> storageUsage();
QCoro::Task<bool> remove(QString id);
QCoro::Task<bool> archive(QString id);
QCoro::Task<bool> unshare(QString id);
// Throws ArtifactShareRejected on a 403.
QCoro::Task<std::optional<ArtifactShareLink>> share(QString id);
QCoro::Task<bool> setTemplate(QString id, bool value);
// The rendition in the private temporary folder ("artifact_" + name + "." +
// extension, 0600, moved into place whole). Throws ArtifactDownloadRejected on
// 403, 422 and 503; a format outside the six is refused without a request.
QCoro::Task<std::optional<QString>> download(QString id, QString format,
                                             std::chrono::milliseconds receiveTimeout = std::chrono::seconds(60));

// The local file name part for an id: the id itself when it is a plain token
// ([A-Za-z0-9_-], at most 64), else a hash of it, so no id reaches a path.
[[nodiscard]] QString fileStem(const QString &id);

} // namespace ArtifactRepository

// A share link made absolute: one that starts with "http" stays, a path follows
// the base URL without its trailing "/".
[[nodiscard]] QString absoluteShareUrl(const QString &baseUrl, const QString &shareUrl);

} // namespace corvana
