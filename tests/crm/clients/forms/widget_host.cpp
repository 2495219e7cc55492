#include "widget_host.h"

#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/support/test_env.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

ThemedWindow::ThemedWindow(AppThemeMode mode, QSize size)
    : controller(mode)
    , provider(&controller, &window)
    , column(new QVBoxLayout(&window))
{
    window.resize(size);
    window.setAutoFillBackground(true);
    column->setSpacing(20);
}

bool ThemedWindow::show()
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

bool saveWindowPicture(QWidget *window, const QString &fileName)
{
    QTest::qWait(20); // let layouts settle before the picture
    QImage shot = window->grab().toImage();
    if (DialogRoute *route = DialogRoute::topmost()) {
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, route->grab());
    }
    return shot.save(artifactPath(fileName));
}

QStringList shownBannerMessages(QWidget *window)
{
    QStringList out;
    for (auto *b : window->findChildren<NoticeBanner *>())
        if (!b->isRemoved())
            out.append(b->title() + QLatin1Char('|') + b->message());
    return out;
}

QString paletteSuffix(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace corvana::test
