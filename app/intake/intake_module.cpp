#include "app/intake/intake_module.h"

#include "app/data/sync/sync_runner.h"
#include "app/intake/capture_suggestions.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/intake/pending_list_state.h"
#include "app/intake/pending_list_page.h"
#include "app/intake/raw_materials_tab.h"
#include "app/intake/pending_repository.h"
#include "app/intake/screenshot_channel_handler.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

// Items captured on another device arrive with a sync run: the badges and the list read them,
// as after a capture on this one.
void followPulledItems()
{
    static const QMetaObject::Connection pulled =
        QObject::connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, &refreshPendingViews);
    Q_UNUSED(pulled);
}

QCoro::Task<> installScreenshotChannel(bool)
{
    ScreenshotChannelHandler::instance().install();
    followPulledItems();
    co_return;
}

// Clusters of pending items of the local database.
QCoro::Task<int> localPendingCount()
{
    auto repository = pendingItemRepository();
    const qint64 count = co_await repository->count();
    co_return int(count);
}

} // namespace

void registerIntakeInto(ShellRegistry &registry)
{
    registry.setStartStep(StartStep::screenshotChannel, installScreenshotChannel);
    registry.setSlot<AreaSlot::localPendingCount>(localPendingCount);
    // The editor's proposals name this account's clients: they leave with it.
    registry.setLogoutStep(LogoutStep::clearCaptureSuggestions, []() -> QCoro::Task<> {
        CaptureSuggestions::clearStoredLists();
        co_return;
    });
    // 客户 › 待处理: the recognition list.
    registry.setSlot<AreaSlot::hubPendingTab>(
        [](ClientHub &hub, const QString &key) -> QWidget * {
            auto *page = new PendingListPage(&hub);
            page->setObjectName(key);
            return page;
        });
    // The summaries hold customer data of every space used on this device.
    registry.setLogoutStep(LogoutStep::clearPendingSummaries, []() -> QCoro::Task<> {
        clearPendingSummaries();
        co_return;
    });
}

} // namespace corvana
