#include "app/ui_kit/font_warmup.h"

#include "app/ui_kit/text_styles.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QThreadPool>

#include <mutex>

namespace corvana {

void warmUpFonts()
{
    static std::once_flag started;
    std::call_once(started, [] {
        // The application drains the global pool before it tears its fonts down.
        QThreadPool::globalInstance()->start([] {
            (void)QFontDatabase::families();
            // The fallback lists of a family are kept for the whole process:
            // matching a mixed text once fills them for the UI thread too.
            QFont font;
            font.setFamilies(appFontFamilies());
            font.setPixelSize(12);
            (void)QFontMetrics(font).horizontalAdvance(QStringLiteral("正在检查登录状态… Aa0"));
        });
    });
}

} // namespace corvana
