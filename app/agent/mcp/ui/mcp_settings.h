#pragma once

#include "app/agent/mcp/mcp_cloud_update.h"
#include "app/agent/mcp/mcp_config_json.h"
#include "app/agent/mcp/mcp_market.h"
#include "app/agent/mcp/mcp_rows.h"
#include "app/agent/mcp/ui/mcp_install_dialogs.h"
#include "app/core/command_lookup.h"
#include "app/core/json.h"
#include "app/shell_api/section_page.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;
class McpConnectorCard;
class McpPresetGrid;
class McpStatusPillView;
class McpVisibilityRefresher;
class SearchInput;
class SegmentedTabs;
class TextController;

// The actions of an installed card; the page fills them with its own
// operations, and a test may replace them.
struct McpConnectorActions
{
    std::function<void(const Json &row)> showConnectorDetails;
    std::function<void(const Json &row, bool enabled)> toggleConnector;
    std::function<void(const Json &row)> configureApiKey;
    std::function<void(const Json &row)> editConnector;
    std::function<void()> manualInstall;
    std::function<void(const Json &row)> startOAuth;
};

// The MCP plugins page: the connectors kept on the device (local mode) or in
// the space, the market of presets and the built-in web search. One page as
// the main window's section (embedded) and one per "/mcp-settings" route. It
// loads at its first show and reloads quietly whenever it comes back into
// view. Loads never throw into it.
class McpSettings : public SectionPage
{
    Q_OBJECT
public:
    explicit McpSettings(bool embedded, QWidget *parent = nullptr);
    ~McpSettings() override;

    [[nodiscard]] bool isEmbedded() const { return m_embedded; }
    // After a space switch: a normal load in the new space.
    void reload(bool forced) override;

    // At most one silent load in flight and one queued; a normal load always runs.
    QCoro::Task<> load(bool silent = false);
    QCoro::Task<> loadRows(bool silent);
    void silentRefresh();
    void refreshIfMounted(const std::function<void()> &update);

    void selectTab(int index);
    void selectCategory(const QString &category);
    [[nodiscard]] bool canManage() const;
    [[nodiscard]] QList<Json> visibleConnectors() const;
    [[nodiscard]] McpStatusPillState statusPill() const;
    [[nodiscard]] QList<McpMarketPreset> filteredPresets() const;
    [[nodiscard]] bool isPresetInstalled(const McpMarketPreset &preset) const;

    QCoro::Task<> installPreset(McpMarketPreset preset);
    QCoro::Task<> showPresetDetails(McpMarketPreset preset);
    QCoro::Task<bool> confirmRuntime(McpMarketPreset preset);
    QCoro::Task<std::optional<McpInstallKey>> askInstallKey(McpMarketPreset preset);
    QCoro::Task<> configureWebSearchKey();

    // The installed connectors' actions; none throws into the page.
    QCoro::Task<> showConnectorDetails(Json row);
    QCoro::Task<> toggleConnector(Json row, bool enabled);
    QCoro::Task<> deleteConnector(Json row);
    QCoro::Task<> configureApiKey(Json row);
    QCoro::Task<> manualInstall();
    QCoro::Task<> editConnector(Json row);
    QCoro::Task<> updateInPlace(McpEditedConnector connector, QList<McpServerEntry> entries, bool ambiguous);
    QCoro::Task<> installExtraEntries(McpEditedConnector connector, McpInPlacePlan plan,
                                      QList<McpServerEntry> extra);
    QCoro::Task<> reinstallConnector(McpEditedConnector connector, QList<McpServerEntry> entries,
                                     std::optional<McpInPlaceBlock> reason);
    QCoro::Task<std::optional<QString>> keepDisabled(Json record);
    QCoro::Task<> startOAuth(Json row);

    void setConnectorActions(McpConnectorActions actions);
    [[nodiscard]] const McpConnectorActions &connectorActions() const { return m_actions; }

    // State, for the shell and the tests.
    [[nodiscard]] const QList<Json> &rows() const { return m_rows; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    [[nodiscard]] bool isLocalMode() const { return m_localMode; }
    [[nodiscard]] const std::optional<QString> &webSearchKey() const { return m_webSearchKey; }
    [[nodiscard]] const QString &selectedCategory() const { return m_category; }
    [[nodiscard]] int selectedTab() const { return m_tab; }
    [[nodiscard]] bool isInstalling() const { return m_installing; }
    [[nodiscard]] const QHash<QString, McpCommandLookup> &commandLookups() const { return m_lookups; }
    [[nodiscard]] TextController *searchController() const { return m_search; }
    [[nodiscard]] SearchInput *searchInput() const { return m_searchInput; }
    [[nodiscard]] SegmentedTabs *tabs() const { return m_tabs; }
    [[nodiscard]] McpStatusPillView *pill() const { return m_pill; }
    [[nodiscard]] CorvanaButton *manualInstallButton() const { return m_manualInstall; }
    [[nodiscard]] BusyRing *reloadRing() const { return m_reloadRing; }
    [[nodiscard]] McpVisibilityRefresher *refresher() const { return m_refresher; }
    [[nodiscard]] QList<McpConnectorCard *> connectorCards() const;
    [[nodiscard]] McpConnectorCard *webSearchCard() const;
    [[nodiscard]] McpPresetGrid *presetGrid() const;
    // Builds the body now instead of on the next event-loop turn.
    void rebuildNow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void applySearch();
    void buildInstalledTab(QVBoxLayout *layout);
    void buildDiscoverTab(QVBoxLayout *layout);
    void runInstall(const McpMarketPreset &preset);
    void startLoad(bool silent);
    [[nodiscard]] McpConnectorActions ownConnectorActions();

    bool m_embedded;
    TextController *m_search = nullptr;
    QList<Json> m_rows;
    bool m_loading = true;
    bool m_loadedOnce = false;
    std::optional<QString> m_error;
    bool m_localMode = false;
    std::optional<QString> m_webSearchKey;
    // Raised by each key write: a load that read the key before it keeps the written one.
    quint64 m_keyRevision = 0;
    QString m_category = QStringLiteral("推荐");
    int m_tab = 0;
    bool m_installing = false;
    bool m_silentInFlight = false;
    bool m_silentQueued = false;
    quint64 m_generation = 0;
    QHash<QString, McpCommandLookup> m_lookups;
    McpConnectorActions m_actions;

    bool m_started = false;
    bool m_rebuildQueued = false;
    McpVisibilityRefresher *m_refresher = nullptr;
    McpStatusPillView *m_pill = nullptr;
    SearchInput *m_searchInput = nullptr;
    CorvanaButton *m_manualInstall = nullptr;
    SegmentedTabs *m_tabs = nullptr;
    BusyRing *m_reloadRing = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QList<QPointer<McpConnectorCard>> m_cards;
    QPointer<QWidget> m_emptyInstalled;
    QPointer<McpConnectorCard> m_webSearchCard;
    QPointer<McpPresetGrid> m_grid;
};

// "/mcp-settings" on the root navigator (the OAuth result page's way back too).
void openMcpSettings();

} // namespace corvana
