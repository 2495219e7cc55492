/*
 * Gives widget tests a themed window to sit in, a picture of it, the texts of its toasts, and a
 * switch between local and cloud data.
 */
#include "widget_host.h"

#include "app/core/feature_flags.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/support/test_env.h"

#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

// Members are built in the header's order, not this list's: controller and window come first,
// because provider and column take their addresses.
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
    // Dialogs are part of the window's own picture.
    return window->grab().save(artifactPath(fileName));
}

QStringList shownBanners(QWidget *window)
{
    QStringList out;
    // A banner taken away can still be a child of the window, so isRemoved() decides what counts
    // as shown.
    for (auto *banner : window->findChildren<NoticeBanner *>())
        if (!banner->isRemoved())
            out.append(banner->title() + QLatin1Char('|') + banner->message());
    return out;
}

void useLocalDataMode(bool local)
{
    // Flag and tier change before the repositories are reset for tenant t1.
    FeatureFlags::setLocalMode(local);
    UserTierState::set(local ? UserTier::free : UserTier::team);
    resetRepositoriesForTenant(QStringLiteral("t1"));
}

QString paletteSuffix(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace corvana::test
