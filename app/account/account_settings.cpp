#include "app/account/account_settings.h"

#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/rand.h>

namespace corvana {

QString AccountSettings::configFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("corvana/corvana.conf"));
}

QString AccountSettings::value(const char *environmentName, const QString &configKey, const QString &fallback)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentName);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QSettings file(configFilePath(), QSettings::IniFormat);
    const QString fromFile = file.value(QStringLiteral("account/") + configKey).toString();
    return fromFile.isEmpty() ? fallback : fromFile;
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
    const QString configured = value("CORVANA_TOKEN_FALLBACK_KEY", QStringLiteral("token_fallback_key"), {});
    if (!configured.isEmpty())
        return configured;
    const QString own = installationKeyText();
    // Without a key of its own the installation goes on as older versions did.
    return own.isEmpty() ? legacyTokenFallbackKey() : own;
}

QString AccountSettings::installationKeyPath()
{
    return QFileInfo(PreferencesStore::instance().filePath()).absoluteDir().filePath(QStringLiteral("token_fallback.key"));
}

QString AccountSettings::installationKeyText()
{
    static QHash<QString, QString> known; // by path: tests move the preferences
    const QString path = installationKeyPath();
    if (const auto it = known.constFind(path); it != known.constEnd())
        return *it;
    auto readKey = [&path]() -> QString {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray text = file.read(128).trimmed();
        return text.size() == 64 ? QString::fromLatin1(text) : QString();
    };
    QString key = readKey();
    if (key.isEmpty() && !QFileInfo::exists(path)) {
        ensurePrivateFolder(QFileInfo(path).absolutePath());
        QByteArray bytes(32, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) == 1) {
            // NewOnly: of two processes racing here, the loser reads the winner's key.
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileMode)) {
                const QByteArray text = bytes.toHex();
                if (file.write(text) == text.size() && file.flush())
                    key = QString::fromLatin1(text);
                file.close();
                if (key.isEmpty())
                    file.remove();
            } else {
                key = readKey();
            }
        }
    }
    if (key.isEmpty()) {
        Logger::warning(QStringLiteral("无法建立本机密钥文件，沿用旧密钥: ") + path, QStringLiteral("AccountSettings"));
        return {};
    }
    restrictToOwner(path);
    known.insert(path, key);
    return key;
}

QString AccountSettings::mcpSecretKeyText()
{
    return value("CORVANA_MCP_SECRET_KEY", QStringLiteral("mcp_secret_key"),
                 QStringLiteral("dovequill_tlx_hush_w7_bin_outerbolt_pin"));
}

QString AccountSettings::webSiteUrl()
{
    QString url = value("CORVANA_WEB_SITE_URL", QStringLiteral("web_site_url"), QStringLiteral("https://corvana.app"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString AccountSettings::supportEmail()
{
    return value("CORVANA_SUPPORT_EMAIL", QStringLiteral("support_email"), QStringLiteral("support@corvana.app"));
}

} // namespace corvana
