#include "app/core/deployment_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace corvana {

QString deploymentConfigFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("corvana/corvana.conf"));
}

QString deploymentSetting(const char *environmentName, const QString &configKey)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentName);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QSettings file(deploymentConfigFilePath(), QSettings::IniFormat);
    return file.value(QStringLiteral("account/") + configKey).toString();
}

bool deploymentSwitch(const char *environmentName, const QString &configKey)
{
    static const QStringList on = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("on")};
    return on.contains(deploymentSetting(environmentName, configKey).trimmed(), Qt::CaseInsensitive);
}

} // namespace corvana
