#pragma once

class QTranslator;

namespace corvana {

// The interface speaks Chinese everywhere: the default locale becomes zh_CN and
// Qt's own translations of its standard texts (context menus, dialog buttons)
// are installed into the application. Returns the installed translator (owned
// by the application), or nullptr when the system has no such file.
QTranslator *installChineseUiLanguage();

} // namespace corvana
