/*
 * Plays the update, version and feedback endpoints on a fake backend and signs update data with
 * throwaway Ed25519 keys. UpdateSigner makes a key pair at first use; signedItem signs a package
 * with it, appcastXml writes such items into a feed, and routeAppcast signs the finished feed as a
 * whole. Package and feed thus carry separate signatures, and the bytes served must be exactly the
 * bytes signed.
 */
#include "tests/support/fake_installation_routes.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace corvana::test::installation_routes {

UpdateSigner::UpdateSigner()
{
    // Must start as null, so that EVP_PKEY_keygen allocates the key itself.
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1)
        throw std::runtime_error("ed25519 keygen");
    EVP_PKEY_CTX_free(context);
    // Raw Ed25519 keys, private and public, are 32 bytes each. The length goes in as the buffer
    // size and comes back as the size written, hence the reset before the second call.
    std::size_t length = 32;
    m_private.resize(32);
    m_public.resize(32);
    EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char *>(m_private.data()), &length);
    length = 32;
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(m_public.data()), &length);
    EVP_PKEY_free(key);
}

// The local static is created on the first call and kept, so signatures and public key match
// throughout the process.
UpdateSigner &UpdateSigner::instance()
{
    static UpdateSigner signer;
    return signer;
}

// Has its own static object and therefore a different key pair; its signatures fail against the
// public key of instance().
UpdateSigner &UpdateSigner::foreign()
{
    static UpdateSigner signer;
    return signer;
}

QByteArray UpdateSigner::sign(const QByteArray &data) const
{
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(m_private.constData()), 32);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    std::size_t length = 64;
    // Ed25519 does its own hashing, so the digest must be null, and the data has to be signed in
    // one EVP_DigestSign call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                   reinterpret_cast<const unsigned char *>(data.constData()), std::size_t(data.size()));
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return signature;
}

// Length and signature both come from the package bytes, so a test can alter either field
// afterwards to get a mismatching item. The notes stay empty.
FeedItem signedItem(const QString &version, const QString &url, const QByteArray &package, const UpdateSigner &signer)
{
    FeedItem item;
    item.version = version;
    item.url = url;
    item.length = package.size();
    item.signature = signer.sign(package);
    item.title = QStringLiteral("澜序 ") + version;
    return item;
}

QByteArray appcastXml(const QList<FeedItem> &items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:corvana=\"urn:corvana:appcast:1\"><channel><title>澜序</title>\n";
    for (const FeedItem &item : items) {
        xml += "<item><title>" + item.title.toHtmlEscaped().toUtf8() + "</title>";
        // Tests for null and not for empty: a default QString leaves the element out, while an
        // empty literal writes an empty element.
        if (!item.version.isNull())
            xml += "<corvana:version>" + item.version.toHtmlEscaped().toUtf8() + "</corvana:version>";
        xml += "<description>" + item.notes.toHtmlEscaped().toUtf8() + "</description>";
        // Escaping keeps the attribute well-formed: x=1&y=2 becomes x=1&amp;y=2. Base64 needs
        // none, as its alphabet has no XML special characters.
        xml += "<enclosure url=\"" + item.url.toHtmlEscaped().toUtf8() + "\" length=\"" + QByteArray::number(item.length)
               + "\" type=\"application/vnd.debian.binary-package\" corvana:signature=\"" + item.signature.toBase64()
               + "\"/></item>\n";
    }
    xml += "</channel></rss>\n";
    return xml;
}

void routeVersion(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("GET", versionPath, FakeReply::json(body, status));
}

void routeAppcast(FakeBackend &backend, const QByteArray &xml, const UpdateSigner &signer)
{
    FakeReply reply;
    reply.body = xml;
    reply.contentType = "application/rss+xml";
    // Signs the XML exactly as it is sent, so whitespace counts too.
    reply.headers.append({"X-Corvana-Signature", signer.sign(xml).toBase64()});
    backend.route("GET", appcastPath, reply);
}

void routePackage(FakeBackend &backend, const QString &path, const QByteArray &bytes, const QByteArray &contentType)
{
    FakeReply reply;
    reply.body = bytes;
    reply.contentType = contentType;
    backend.route("GET", path, reply);
}

// The texts are inserted without escaping, so they must not contain quotes, backslashes or line
// breaks. An empty comment becomes null.
QByteArray feedbackItemJson(int id, const QString &status, const QString &description, const QString &comment)
{
    QByteArray json = "{\"id\":" + QByteArray::number(id) + ",\"type\":\"bug\",\"status\":\"" + status.toUtf8()
                      + "\",\"description\":\"" + description.toUtf8() + "\",\"page_route\":\"客户\",\"admin_comment\":";
    json += comment.isEmpty() ? QByteArray("null") : "\"" + comment.toUtf8() + "\"";
    json += ",\"created_at\":\"2026-03-05T10:00:00Z\"}";
    return json;
}

void routeFeedbackList(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("GET", feedbackPath, FakeReply::json(body, status));
}

// An empty body selects a default open item with id 1, whatever the status, so an error status
// usually needs its own body.
void routeFeedbackPost(FakeBackend &backend, int status, const QByteArray &body)
{
    backend.route("POST", feedbackPath,
                  FakeReply::json(body.isEmpty() ? feedbackItemJson(1, QStringLiteral("open"), QStringLiteral("新反馈"))
                                                 : body,
                                  status));
}

} // namespace corvana::test::installation_routes
