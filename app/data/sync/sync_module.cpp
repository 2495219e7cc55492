#include "app/data/sync/sync_module.h"

#include "app/core/feature_flags.h"
#include "app/core/shell/section_page.h"
#include "app/core/shell/shell_registry.h"
#include "app/data/sync/sync_conflicts_panel.h"
#include "app/data/sync/sync_runner.h"
#include "app/data/sync/sync_status_card.h"

#include <QVBoxLayout>

namespace corvana {

namespace {

// Until the settings screen exists, its section holds the sync status card and
// the conflicts panel, shown while sync is on for the current space.
class SettingsSectionStandIn : public SectionPlaceholderPage
{
public:
    explicit SettingsSectionStandIn(const QString &identity)
        : SectionPlaceholderPage(sectionLabel(SectionId::settings), identity)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(32, 80, 32, 32);
        column->setSpacing(16);
        m_sync = new QWidget(this);
        m_sync->setObjectName(QStringLiteral("settingsSyncCards"));
        auto *syncColumn = new QVBoxLayout(m_sync);
        syncColumn->setContentsMargins(0, 0, 0, 0);
        syncColumn->setSpacing(16);
        syncColumn->addWidget(new SyncStatusCard(m_sync));
        syncColumn->addWidget(new SyncConflictsPanel(m_sync));
        column->addWidget(m_sync);
        column->addStretch(1);
        m_sync->setVisible(FeatureFlags::isSyncEnabled());
    }

    // The flags of the space are known only after the login restore: read again on every show.
    void refreshOnShow() override
    {
        SectionPlaceholderPage::refreshOnShow();
        m_sync->setVisible(FeatureFlags::isSyncEnabled());
    }

private:
    QWidget *m_sync = nullptr;
};

} // namespace

void registerSyncInto(ShellRegistry &registry)
{
    // Started, not awaited: the main window does not wait for the run.
    registry.setStartStep(StartStep::sync, [](bool) -> QCoro::Task<> {
        requestSync();
        co_return;
    });
    registry.setSectionBuilder(SectionId::settings,
                               [](const QString &identity) { return new SettingsSectionStandIn(identity); });
}

} // namespace corvana
