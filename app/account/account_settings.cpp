#include "app/account/account_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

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

QString AccountSettings::tokenFallbackKey()
{
    return value("CORVANA_TOKEN_FALLBACK_KEY", QStringLiteral("token_fallback_key"),
                 QStringLiteral("corvana_tkfb_v1_lanxu_desk_9f3c_seal_k42ab"));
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
