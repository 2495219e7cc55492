/*
 * Sends one captured screenshot through the screenshot channel to the intake handler, once with
 * the space unchanged and once with a switch between the capture and its announcement. The setup
 * builds a sync fixture with a fake backend, resets the channel and runs the intake start steps.
 * The test then creates the suggestion source, writes a real PNG, announces it from the host end
 * and waits for importFinished. Session, channel, handler and shell bridge are shared singletons,
 * so the cleanup has to put them back after each row.
 */
#include "host_tests.h"

#include "app/core/api_client.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/intake/intake_module.h"
#include "app/intake/screenshot_channel_handler.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/toast.h"
#include "host/shell/app_suggestion_source.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_intake_routes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QWidget>

using corvana::ScreenshotChannelHandler;

namespace {

// Built anew for each row by init and released last in cleanup, after the singletons have been
// reset.
std::unique_ptr<corvana::test::SyncFixture> g_suggestionFixture;

// The name carries the current time in milliseconds, so two calls within the same millisecond
// would give the same path. Each row calls it once.
QString writeCapture()
{
    const QString path = ScreenshotChannelHandler::captureFolder() + QStringLiteral("/corvana_screenshot_")
                         + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(path).path());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(path, "PNG");
    return path;
}

} // namespace

void AppSuggestionSourceTest::init()
{
    using namespace corvana;
    g_suggestionFixture = std::make_unique<test::SyncFixture>();
    // The link is reset before intake registers and runs its steps, so each row starts from a
    // fresh channel and not from handlers of the row before.
    ChannelLink::resetForTests();
    registerIntakeInto(ShellRegistry::instance());
    test::runTask(ShellRegistry::instance().runStartSteps(StepPhase::rootView));
}

void AppSuggestionSourceTest::cleanup()
{
    using namespace corvana;
    ScreenshotChannelHandler::instance().forgetEditorSessions();
    // The toastContext callback refers to a window local to the test, which is gone by now, so it
    // must be dropped before anything asks for it again.
    DesktopShellBridge::instance().clear();
    ChannelLink::resetForTests();
    g_suggestionFixture.reset();
}

void AppSuggestionSourceTest::editorsSourceBindsTheCapture_data()
{
    QTest::addColumn<bool>("switched"); // to the other space before the capture was announced
    QTest::newRow("same space: imported") << false;
    QTest::newRow("switched: dropped") << true;
}

// The host makes one suggestion source per editor, and only that notes the
// space the capture belongs to: without it a capture confirmed in one space
// was imported into the one switched to.
void AppSuggestionSourceTest::editorsSourceBindsTheCapture()
{
    using namespace corvana;
    QFETCH(bool, switched);
    QWidget window;
    window.resize(800, 600);
    DesktopShellBridge::instance().toastContext = [&window] { return &window; };
    test::FakeBackend &backend = g_suggestionFixture->backend();
    test::intake_routes::routeParse(backend, test::FakeReply::json(test::intake_routes::parseSuccess(QStringLiteral("p1"))));

    // Has to come before the source is created, since that is the moment at which the space is
    // noted.
    ApiClient::instance().session().tenantId = QStringLiteral("t1");
    // What the host's capture flow asks for as the overlay opens.
    const std::shared_ptr<host::CustomerSuggestionSource> source = std::make_shared<host::AppSuggestionSource>();
    const QString capture = writeCapture();
    if (switched) {
        // A switch changes two things, the session's tenant and the repositories bound to it; both
        // move to t2 so that they agree.
        ApiClient::instance().session().tenantId = QStringLiteral("t2");
        resetRepositoriesForTenant(QStringLiteral("t2"));
    }
    QList<bool> finished;
    connect(&ScreenshotChannelHandler::instance(), &ScreenshotChannelHandler::importFinished, this,
            [&finished](const QString &, bool ok) { finished << ok; });
    const QVariantMap announced{{QStringLiteral("imagePath"), capture},
                                {QStringLiteral("customerName"), QStringLiteral("华东客户")},
                                {QStringLiteral("companyId"), QStringLiteral("c-t1")}};
    ChannelLink::instance().host().send(channel_names::screenshot,
                                        MethodCall{QStringLiteral("onScreenshotCaptured"), announced}, {});
    // A dropped capture also ends in importFinished, with ok false, so both rows can wait for the
    // same signal.
    QVERIFY(test::waitUntil([&finished] { return finished.size() == 1; }));
    // The lambda writes to the local list, while its context object lives on into the next row, so
    // the connection must end here.
    disconnect(&ScreenshotChannelHandler::instance(), nullptr, this, nullptr);

    QCOMPARE(finished.front(), !switched);
    // The file must be gone after a drop as well as after an import.
    QVERIFY(!QFileInfo::exists(capture));
    QCOMPARE(int(backend.requestsTo(test::intake_routes::parsePath).size()), switched ? 0 : 1);
    bool told = false;
    const auto toasts = window.findChildren<ToastView *>();
    for (const ToastView *toast : toasts)
        told = told
               || (toast->message() == QStringLiteral("截图所在空间已切换，未保存")
                   && toast->options().type == CorvanaToastType::info);
    // Checks both directions: the notice has to appear after a switch and must be absent without
    // one.
    QCOMPARE(told, switched);
}
