#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvana::test {

// The update, feedback and version routes of the fake backend, with a test
// Ed25519 key that signs the feed and the packages.
namespace installation_routes {

inline const QString versionPath = QStringLiteral("/api/v1/app/version");
inline const QString appcastPath = QStringLiteral("/api/v1/app/appcast");
inline const QString feedbackPath = QStringLiteral("/api/v1/feedback");

// One key pair per process.
class UpdateSigner
{
public:
    [[nodiscard]] static UpdateSigner &instance();
    // A second pair: what a foreign key signed.
    [[nodiscard]] static UpdateSigner &foreign();
    [[nodiscard]] const QByteArray &publicKey() const { return m_public; }
    [[nodiscard]] QString publicKeyBase64() const { return QString::fromLatin1(m_public.toBase64()); }
    [[nodiscard]] QByteArray sign(const QByteArray &data) const;

private:
    UpdateSigner();
    QByteArray m_private;
    QByteArray m_public;
};

struct FeedItem
{
    QString version;
    QString url;
    qint64 length = 0;
    QByteArray signature;
    QString notes{};
    QString title{};
};

// A feed item for `package` served under `url`.
[[nodiscard]] FeedItem signedItem(const QString &version, const QString &url, const QByteArray &package,
                                  const UpdateSigner &signer = UpdateSigner::instance());
[[nodiscard]] QByteArray appcastXml(const QList<FeedItem> &items);

void routeVersion(FakeBackend &backend, const QByteArray &body, int status = 200);
// The feed with "X-Corvana-Signature" over its body (signed by `signer`).
void routeAppcast(FakeBackend &backend, const QByteArray &xml, const UpdateSigner &signer = UpdateSigner::instance());
void routePackage(FakeBackend &backend, const QString &path, const QByteArray &bytes,
                  const QByteArray &contentType = "application/vnd.debian.binary-package");

// {"id", "type", "status", "description", "page_route", "admin_comment", "created_at"}.
[[nodiscard]] QByteArray feedbackItemJson(int id, const QString &status, const QString &description,
                                          const QString &comment = {});
void routeFeedbackList(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeFeedbackPost(FakeBackend &backend, int status = 201, const QByteArray &body = {});

} // namespace installation_routes

} // namespace corvana::test
