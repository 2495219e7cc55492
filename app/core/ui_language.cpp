/*
 * Makes zh_CN the default locale before looking for Qt's translation file, so the locale stays
 * changed even when nullptr is returned.
 */
#include "app/core/ui_language.h"

#include "app/core/logger.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace corvana {

QTranslator *installChineseUiLanguage()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)
        || !QCoreApplication::installTranslator(translator)) {
        // Standard menus stay English; everything of our own is Chinese anyway.
        Logger::warning(QStringLiteral("未找到 Qt 中文翻译: ") + folder);
        // The application is already its parent and would keep the useless object until exit;
        // deleting it here also detaches it.
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace corvana
