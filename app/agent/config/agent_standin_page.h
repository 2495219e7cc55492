#pragma once

#include "app/shell_api/area_slots.h"
#include "app/shell_api/section_page.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace corvana {

class AgentBehaviourPanel;
class AgentModelSelector;
class AgentSettingsFlow;
class PartnerDetailCache;
class PartnerListModel;
class PermissionModeSelector;
class WorkspaceHeaderChips;

// A plain page for the agent section until the workspace screen comes: the
// partner list with pins, the header chips, the selected partner's autonomy
// card, and the permission and model pickers.
class AgentStandinPage : public SectionPage
{
    Q_OBJECT
public:
    explicit AgentStandinPage(QWidget *parent = nullptr);
    ~AgentStandinPage() override;

    QCoro::Task<> refreshPartners();
    void selectPartner(const QString &id);

    [[nodiscard]] PartnerListModel *partners() const { return m_partners; }
    [[nodiscard]] AgentSettingsFlow *settingsFlow() const { return m_flow; }
    [[nodiscard]] PermissionModeSelector *permissionSelector() const { return m_permission; }
    [[nodiscard]] AgentModelSelector *modelSelector() const { return m_model; }
    [[nodiscard]] AgentBehaviourPanel *behaviourPanel() const { return m_panel; }
    [[nodiscard]] WorkspaceHeaderChips *headerChips() const { return m_chips; }
    [[nodiscard]] QLabel *listStatus() const { return m_status; }
    [[nodiscard]] const QString &selectedId() const { return m_selected; }

    [[nodiscard]] PartnerDetailCache *partnerCache() const { return m_cache; }
    // The on-device agent's entry box, shown in the on-device agent mode only.
    [[nodiscard]] QWidget *localAgentEntry() const { return m_localEntry; }

    void refreshOnShow() override;

private:
    void rebuildList();
    void showSettings();

    PartnerDetailCache *m_cache;
    PartnerListModel *m_partners;
    AgentSettingsFlow *m_flow;
    WorkspaceHeaderChips *m_chips;
    PermissionModeSelector *m_permission;
    AgentModelSelector *m_model;
    AgentBehaviourPanel *m_panel;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QLabel *m_status;
    QWidget *m_retry;
    QWidget *m_localEntry = nullptr;
    QString m_selected;
    bool m_loading = false;
    bool m_failed = false;
    int m_generation = 0;
};

// The agent engine sits above this page and brings its entry box through this
// slot; unset, the page has none.
template <>
struct AreaSlotSignature<AreaSlot::localAgentEntry>
{
    using type = QWidget *(AgentStandinPage *page);
};

} // namespace corvana
