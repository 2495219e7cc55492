#include "app/settings/settings_module.h"
#include "app/agent/memory/profile_settings.h"

#include "app/account/password_pages.h"
#include "app/installation/backup/backup_section.h"
#include "app/installation/update/updater_control.h"
#include "app/settings/about_card.h"
#include "app/settings/settings_page.h"
#include "app/settings/settings_widgets.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>

namespace corvana {

namespace {

std::function<void()> popRoute()
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    return [navigator] {
        if (navigator)
            navigator->pop();
    };
}

QWidget *buildForgotPassword(const PageRequest &, QString *)
{
    ForgotPasswordPage::Options options;
    options.onClose = popRoute();
    return new ForgotPasswordPage(std::move(options));
}

// The router turns a missing token into its invalid-link page before this.
QWidget *buildResetPassword(const PageRequest &request, QString *)
{
    return new ResetPasswordPage(request.arguments.value(QStringLiteral("token")).toString(), popRoute());
}

} // namespace

void registerSettingsInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::settings, [](const QString &) { return new SettingsPage; });
    // The settings page scrolls itself: the form goes in as a plain column.
    registry.setSlot<AreaSlot::profileEditor>([]() -> QWidget * { return new ProfileSettings(false); });
    registry.setSlot<AreaSlot::backupPanel>([]() -> QWidget * {
        auto *card = new SettingsCard(Glyph::save, QStringLiteral("备份与恢复"));
        card->setObjectName(QStringLiteral("backupCard"));
        card->body()->addWidget(new BackupSection);
        return card;
    });
    registry.setSlot<AreaSlot::manualUpdateCheck>([](QWidget *card) { return checkForUpdate(card); });
    registry.addRoute({QStringLiteral("/forgot-password"), RouteGroup::auth, buildForgotPassword, false});
    registry.addRoute({QStringLiteral("/reset-password"), RouteGroup::auth, buildResetPassword, false});
}

} // namespace corvana
