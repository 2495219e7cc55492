/*
 * Renders a test window into an image, paints the topmost dialog over it and saves the result,
 * returning whether the write succeeded.
 */
#include "picture.h"

#include "app/ui_kit/dialog_frame.h"
#include "tests/support/test_env.h"

#include <QPainter>
#include <QTest>

namespace corvana::test {

bool saveWindowPicture(QWidget *window, const QString &fileName)
{
    QTest::qWait(20); // let layouts settle before the picture
    QImage shot = window->grab().toImage();
    if (DialogRoute *route = DialogRoute::topmost()) {
        QPainter painter(&shot);
        // Drawn at the origin, so the route is taken to start at the window's top-left corner.
        painter.drawPixmap(0, 0, route->grab());
    }
    return shot.save(artifactPath(fileName));
}

QString paletteSuffix(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace corvana::test
