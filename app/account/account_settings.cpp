/*
 * Resolves the account area's settings and manages the key file of this installation. Most getters
 * go through value(), which takes the deployment setting and uses the built-in default when that
 * is empty. The token fallback key differs: without a setting it comes from installationKeyText(),
 * which tries its in-memory cache, then the key file, then makes a new file. An empty result there
 * means no key, and callers have to handle it.
 */
#include "app/account/account_settings.h"

#include "app/core/deployment_settings.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

namespace corvana {

namespace {

bool isKeyText(const QByteArray &text)
{
    // 64 hex digits encode the 32 bytes that makeKeyFile() draws. Upper and lower case are both
    // accepted.
    if (text.size() != 64)
        return false;
    // The cast is required: isxdigit() has undefined behaviour for negative values, which a plain
    // char can hold for bytes above 127.
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The key the file holds; empty when it is missing, short, damaged or unreadable.
QString readKeyFile(const QString &path)
{
    // A folder or a pipe in its place is no key (and a pipe would block the read).
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reading is capped at 128 bytes, so a huge file costs nothing. Trimming lets a key with a
    // final newline through (65 bytes become 64), while 100 hex digits fail the length test.
    const QByteArray text = file.read(128).trimmed();
    return isKeyText(text) ? QString::fromLatin1(text) : QString();
}

// A new key in place of a missing or unusable file. Made under a lock, so that of
// two processes the later one takes the earlier one's key instead of replacing it,
// and replaced in one step, so a reader never sees half a key.
QString makeKeyFile(const QString &path)
{
    // Comes first because the lock file is created in this same folder.
    if (!ensurePrivateFolder(QFileInfo(path).absolutePath()))
        return {};
    QLockFile lock(path + QStringLiteral(".lock"));
    if (lock.tryLock(5000)) {
        // Another process may have written a key between the caller's failed read and this lock,
        // so the file is read again before a new key is made.
        const QString written = readKeyFile(path);
        if (!written.isEmpty())
            return written;
    }
    QByteArray bytes(32, Qt::Uninitialized);
    // RAND_bytes() returns 1 only on success. On any other result the buffer may still be
    // uninitialized, so it must not become a key.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) != 1)
        return {};
    const QByteArray text = bytes.toHex();
    // The key is handed out only once it is on disk. Otherwise text encrypted with it could not be
    // read after a restart.
    return savePrivateFile(path, text) ? QString::fromLatin1(text) : QString();
}

} // namespace

QString AccountSettings::configFilePath()
{
    return deploymentConfigFilePath();
}

QString AccountSettings::value(const char *environmentName, const QString &configKey, const QString &fallback)
{
    const QString configured = deploymentSetting(environmentName, configKey);
    return configured.isEmpty() ? fallback : configured;
}

QString AccountSettings::legacyTokenFallbackKey()
{
    return QStringLiteral("corvana_tkfb_v1_lanxu_desk_9f3c_seal_k42ab");
}

bool AccountSettings::hasTokenFallbackKeySetting()
{
    return !value("CORVANA_TOKEN_FALLBACK_KEY", QStringLiteral("token_fallback_key"), {}).isEmpty();
}

QString AccountSettings::tokenFallbackKey()
{
    // The empty fallback makes "no setting" visible here, so the installation key is touched, and
    // its file created, only when it is needed.
    const QString configured = value("CORVANA_TOKEN_FALLBACK_KEY", QStringLiteral("token_fallback_key"), {});
    return configured.isEmpty() ? installationKeyText() : configured;
}

QString AccountSettings::installationKeyPath()
{
    // Follows the preferences file: with preferences in /a/b the key is /a/b/token_fallback.key,
    // and moving them selects another key.
    return QFileInfo(PreferencesStore::instance().filePath()).absoluteDir().filePath(QStringLiteral("token_fallback.key"));
}

QString AccountSettings::installationKeyText()
{
    static QHash<QString, QString> known; // by path: tests move the preferences
    const QString path = installationKeyPath();
    // Once cached, a key stays in use for the life of the process, even if its file is changed or
    // removed meanwhile.
    if (const auto it = known.constFind(path); it != known.constEnd())
        return *it;
    QString key = readKeyFile(path);
    if (key.isEmpty())
        key = makeKeyFile(path);
    // A failure isn't cached, so the next call tries the file again.
    if (key.isEmpty()) {
        Logger::warning(QStringLiteral("无法建立本机密钥文件，令牌不留备用副本: ") + path, QStringLiteral("AccountSettings"));
        return {};
    }
    // Also covers a file that already existed, whose permissions may be wider than those of a
    // newly made one.
    restrictToOwner(path);
    known.insert(path, key);
    return key;
}

QString AccountSettings::mcpSecretKeyText()
{
    return value("CORVANA_MCP_SECRET_KEY", QStringLiteral("mcp_secret_key"),
                 QStringLiteral("dovequill_tlx_hush_w7_bin_outerbolt_pin"));
}

QString AccountSettings::webSearchKeyText()
{
    return value("CORVANA_WEB_SEARCH_KEY_TEXT", QStringLiteral("web_search_key_text"),
                 QStringLiteral("rookmarsh_quiblo_hidden_w7_bin_outerbolt_z"));
}

QString AccountSettings::webSearchBaseUrl()
{
    QString url = value("CORVANA_WEB_SEARCH_BASE_URL", QStringLiteral("web_search_base_url"),
                        QStringLiteral("https://api.tavily.com"));
    // Removes every trailing slash, not just one: "host/api//" becomes "host/api". Callers can
    // then append a path that starts with "/".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString AccountSettings::mcpRetiredFetchUrl()
{
    return value("CORVANA_MCP_RETIRED_FETCH_URL", QStringLiteral("mcp_retired_fetch_url"),
                 QStringLiteral("https://fetch.corvana.invalid/fetch"));
}

QString AccountSettings::mcpHostedSearchUrl()
{
    return value("CORVANA_MCP_HOSTED_SEARCH_URL", QStringLiteral("mcp_hosted_search_url"),
                 QStringLiteral("https://mcp.tavily.com/mcp"));
}

QString AccountSettings::webSearchSignUpUrl()
{
    return value("CORVANA_WEB_SEARCH_SIGN_UP_URL", QStringLiteral("web_search_sign_up_url"),
                 QStringLiteral("https://tavily.com"));
}

QString AccountSettings::webSiteUrl()
{
    QString url = value("CORVANA_WEB_SITE_URL", QStringLiteral("web_site_url"), QStringLiteral("https://corvana.app"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString AccountSettings::webSiteBaseUrl()
{
    return value("CORVANA_WEB_SITE_BASE_URL", QStringLiteral("web_site_base_url"), QString());
}

QString AccountSettings::supportEmail()
{
    return value("CORVANA_SUPPORT_EMAIL", QStringLiteral("support_email"), QStringLiteral("support@corvana.app"));
}

QString AccountSettings::updatePublicKey()
{
    // Bypasses value() because there is no default to fall back on. Trimming makes a setting of
    // only spaces count as empty.
    return deploymentSetting("CORVANA_UPDATE_PUBLIC_KEY", QStringLiteral("update_public_key")).trimmed();
}

} // namespace corvana
