#include "app/account/secret_cipher.h"

#include "app/core/date_time.h"
#include "app/core/logger.h"

#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace corvana {

namespace {

QByteArray xorWith(const QByteArray &data, const QByteArray &stream)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        out[i] = char(data[i] ^ stream[i]);
    return out;
}

// Strict: malformed UTF-8 is an error, not a replacement character.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<qint64> parseNonce(const QByteArray &digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 nonce = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(nonce) : std::nullopt;
}

bool isLowerHex(const QByteArray &text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return text.size() % 2 == 0;
}

// The clock's microsecond, but never one already used in this process: two
// secrets of one write would otherwise share a keystream.
qint64 nextNonce()
{
    static std::atomic<qint64> last{0};
    const qint64 now = DateTime::now().microsecondsSinceEpoch();
    qint64 previous = last.load();
    qint64 chosen = 0;
    do {
        chosen = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, chosen));
    return chosen;
}

} // namespace

QByteArray hmacKeystream(const QByteArray &key, qint64 nonce, int length)
{
    QByteArray stream;
    for (int j = 0; stream.size() < length; ++j) {
        const QByteArray message = QByteArray::number(nonce) + '_' + QByteArray::number(j);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
                  reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), digest,
                  &digestLength))
            throw std::runtime_error("HMAC-SHA-256 failed");
        stream.append(reinterpret_cast<const char *>(digest), int(digestLength));
    }
    return stream;
}

QString mcpSecretEncipher(const QString &plain, const QString &keyText)
{
    if (plain.startsWith(kEncV1Prefix))
        return plain;
    const qint64 nonce = nextNonce();
    const QByteArray data = plain.toUtf8();
    const QByteArray cipher = xorWith(data, hmacKeystream(keyText.toUtf8(), nonce, int(data.size())));
    return kEncV1Prefix + QString::fromLatin1(QByteArray::number(nonce).toHex()) + QLatin1Char(':')
        + QString::fromLatin1(cipher.toHex());
}

std::optional<QString> mcpSecretDecipher(const QString &text, const QString &keyText)
{
    if (!text.startsWith(kEncV1Prefix))
        return text;
    const QString rest = text.mid(kEncV1Prefix.size());
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QByteArray nonceHex = rest.left(colon).toLatin1();
    const QByteArray cipherHex = rest.mid(colon + 1).toLatin1();
    if (!isLowerHex(nonceHex) || !isLowerHex(cipherHex))
        return std::nullopt;
    const auto nonce = parseNonce(QByteArray::fromHex(nonceHex));
    if (!nonce)
        return std::nullopt;
    const QByteArray cipher = QByteArray::fromHex(cipherHex);
    return strictUtf8(xorWith(cipher, hmacKeystream(keyText.toUtf8(), *nonce, int(cipher.size()))));
}

QString scrambleFallbackToken(const QString &value, const QString &keyText)
{
    const qint64 nonce = nextNonce();
    const QByteArray data = value.toUtf8();
    const QByteArray out = xorWith(data, hmacKeystream(keyText.toUtf8(), nonce, int(data.size())));
    return kEncV1Prefix + QString::fromLatin1(QByteArray::number(nonce).toBase64()) + QLatin1Char(':')
        + QString::fromLatin1(out.toBase64());
}

std::optional<QString> unscrambleFallbackToken(const QString &stored, const QString &keyText)
{
    return unscrambleFallbackToken(stored, QStringList{keyText});
}

std::optional<QString> unscrambleFallbackToken(const QString &stored, const QStringList &keyTexts)
{
    if (!stored.startsWith(kEncV1Prefix))
        return stored;
    const QString rest = stored.mid(kEncV1Prefix.size());
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    QString failure;
    const auto nonceBytes = QByteArray::fromBase64Encoding(rest.left(colon).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
    const auto data = QByteArray::fromBase64Encoding(rest.mid(colon + 1).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    std::optional<qint64> nonce;
    if (!nonceBytes || !data)
        failure = QStringLiteral("FormatException: invalid Base64");
    else if (!(nonce = parseNonce(nonceBytes.decoded)))
        failure = QStringLiteral("FormatException: nonce is not an integer");
    if (failure.isEmpty()) {
        const QByteArray &cipher = data.decoded;
        // The format names no key: a wrong one shows as bytes no token has.
        for (const QString &keyText : keyTexts) {
            auto text = strictUtf8(xorWith(cipher, hmacKeystream(keyText.toUtf8(), *nonce, int(cipher.size()))));
            if (text && std::none_of(text->cbegin(), text->cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
                return text;
        }
        failure = QStringLiteral("FormatException: invalid UTF-8");
    }
    Logger::error(QStringLiteral("Fallback token 解混淆失败: ") + failure);
    return std::nullopt;
}

} // namespace corvana
