#pragma once

#include "app/core/json.h"
#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/detail/client_detail_route.h"
#include "app/crm/clients/forms/client_info_editor_dialog.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/followups/followup.h"
#include "app/crm/contacts/record/contact.h"
#include "app/crm/deals/project.h"
#include "app/shell_api/area_slots.h"
#include "app/shell_api/page_with_header.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

struct ReplacedIds;
class ClientAssetsLoader;
class ClientDetailPage;
class ClientContactsState;
class ClientDetailBody;
class ClientDetailHeader;
class ClientProfileColumn;
class ClientSalesSummaryState;
class CustomFieldDefsGate;
class DealsColumn;
class FollowupTimelineState;
struct DealPage;
struct AppPalette;

// The follow-ups of the selected deal. Every load numbers itself with the
// generation; only the newest one's answer is stored.
struct ClientFollowupsState
{
    std::vector<Followup> items{};
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error{};
    // The pager: more pages exist; a next page is being fetched.
    bool hasMore = false;
    bool pageLoading = false;
    quint64 generation = 0;
};

// The client's deals, its default deal first, and the selection.
struct ClientDealsState
{
    std::vector<Project> items{};
    bool loading = true;
    std::optional<QString> error{};
    int selectedIndex = 0;
    std::optional<Project> selected{};
};

// The contracts are the contract area's records, held as QVariants: the page
// sits below that area and only counts them.
struct ClientContractsState
{
    std::vector<QVariant> items{};
    bool loading = false;
    bool loaded = false;
    std::optional<QString> error{};
    // Counts the answers stored, so that the block redraws for each.
    quint64 revision = 0;
};

struct ClientAssetsState
{
    std::vector<Json> artifacts{};
    std::vector<Json> experienceCards{};
    qint64 total = 0;
    bool loading = true;
    std::optional<QString> error{};
};

// One client's contracts as QVariants of the contract record; raises when
// they could not be read. The contract area sets the slot; unset, the page shows none.
template <>
struct AreaSlotSignature<AreaSlot::clientContracts>
{
    using type = QCoro::Task<std::vector<QVariant>>(QString clientId);
};

// The contracts block of the page, built from its state on every redraw (the
// page shows its own placeholder while they load). The contract area sets it.
template <>
struct AreaSlotSignature<AreaSlot::clientContractsBlock>
{
    using type = QWidget *(ClientDetailPage &page);
};

// The full-window page of one client: top bar, profile column and the body
// (contacts | deals with follow-ups, contracts or assets). It owns the state
// of every block, loads them in a fixed order and hands each block its share
// and its actions. Every load checks afterwards that the page still exists
// and drops an answer that a newer load of its block has overtaken.
class ClientDetailPage : public QWidget, public PageWithHeader
{
    Q_OBJECT
public:
    using InfoEditorOpener =
        std::function<QCoro::Task<std::optional<Client>>(QWidget *, ClientInfoEditorInputs, const AppPalette &)>;
    // The client's contracts; raises when they could not be read.
    using ContractsLoader = std::function<QCoro::Task<std::vector<QVariant>>(QString clientId)>;

    static constexpr int salesSummaryDelayMs = 500;
    static constexpr int followupPageSize = 50;

    ClientDetailPage(ClientDetailArgs args, std::function<void()> onBack = {}, QWidget *parent = nullptr);
    ~ClientDetailPage() override;

    // Runs reloadAll without waiting; once.
    void start();
    // The window buttons, above the top bar, when the page covers the title bar.
    void setTopStrip(QWidget *strip);

    // Replaceable pieces (tests, and the areas that bring the real ones).
    void setInfoEditorOpener(InfoEditorOpener opener) { m_openInfoEditor = std::move(opener); }
    void setContractsLoader(ContractsLoader loader) { m_loadContracts = std::move(loader); }

    // ---- loads
    QCoro::Task<> reloadAll();
    QCoro::Task<> reloadClientContacts();
    QCoro::Task<> loadProjectFollowups();
    QCoro::Task<> loadClientAssets();
    // With known ids (taken before a creation) the first other deal is selected.
    QCoro::Task<> loadClientProjects(std::optional<QSet<QString>> knownIds = std::nullopt);
    QCoro::Task<> loadDealSalesSummaries();
    QCoro::Task<> loadClientContracts();
    QCoro::Task<bool> withCustomFieldDefs(bool force);
    QCoro::Task<bool> ensureCustomFieldDefs();
    QCoro::Task<> reloadCustomFieldDefs();
    QCoro::Task<> refreshClient();
    // After a sync that replaced ids the page holds (its client's default deal
    // merged into the backend's): the record, the deals and the follow-ups are
    // read again, the selection and the route's deal follow their new ids.
    QCoro::Task<> followReplacedIds(ReplacedIds replaced);

    // ---- actions
    QCoro::Task<> editClientInfo();
    void showDealsView();
    void showContractsView();
    void showAssetsView();
    void selectDeal(int index);
    [[nodiscard]] int activeDealCount() const;
    QCoro::Task<> maybeOpenSalesSummary();
    void openDealSalesSummary();
    // The contacts column's flows.
    QCoro::Task<> openContactDialog(std::optional<Contact> contact);
    QCoro::Task<> confirmDeleteContact(Contact contact);

    // ---- state
    [[nodiscard]] const ClientDetailArgs &args() const { return m_args; }
    [[nodiscard]] const Client &client() const { return m_client; }
    [[nodiscard]] ClientContactsState *contacts() const { return m_contactFlows; }
    [[nodiscard]] const ClientFollowupsState &followups() const { return m_followups; }
    [[nodiscard]] const ClientDealsState &deals() const { return m_deals; }
    // The win/loss reviews of the client's deals, with their dialog.
    [[nodiscard]] ClientSalesSummaryState *salesSummaries() const { return m_salesSummaries; }
    [[nodiscard]] const ClientContractsState &contracts() const { return m_contractsBlock; }
    [[nodiscard]] const ClientAssetsState &assets() const { return m_assets; }
    [[nodiscard]] bool contractsView() const { return m_contractsView; }
    [[nodiscard]] bool assetsView() const { return m_assetsView; }
    [[nodiscard]] const QList<CustomFieldDef> &definitions() const { return m_definitions; }
    [[nodiscard]] CustomFieldDefsGate *gate() const { return m_gate; }
    // The blocks that page through follow-ups change their share here and redraw.
    [[nodiscard]] ClientFollowupsState &followupsState() { return m_followups; }
    // Replaces the record (a new default deal, say) and redraws.
    void setClient(const Client &client);
    void redraw();

    // ---- pieces
    [[nodiscard]] ClientDetailHeader *header() const { return m_header; }
    // The window buttons' strip and the top bar with the back button.
    [[nodiscard]] int headerHeight() const override;
    [[nodiscard]] ClientProfileColumn *profile() const { return m_profile; }
    [[nodiscard]] ClientDetailBody *body() const { return m_body; }
    [[nodiscard]] DealsColumn *dealsColumn() const { return m_dealsColumn; }
    [[nodiscard]] FollowupTimelineState *timeline() const { return m_timeline; }
    // What the deal flows take of the page (its deals reload with the page's load).
    [[nodiscard]] DealPage dealPage();
    // The follow-up editor: an edit of `followup`, else a new one for the deal.
    void openFollowupEditor(std::optional<Followup> followup, std::optional<QString> dealId);

Q_SIGNALS:
    // After each redraw.
    void stateChanged();
    // A reloadAll has come through its last awaited step (the definitions).
    void reloaded();

private:
    // Stores the repository's copy of the record (redraw); false when none
    // came or a newer read or replacement overtook it.
    QCoro::Task<bool> readClient();
    // The record, then the deals ordered by it; false once the page is gone.
    QCoro::Task<bool> readClientAndDeals();
    QCoro::Task<bool> loadCustomFieldDefs();
    void showCustomFieldDefsError();
    void takeTimeline();
    [[nodiscard]] QWidget *buildDealsColumn();
    void close();

    ClientDetailArgs m_args;
    Client m_client;
    std::function<void()> m_onBack;
    bool m_started = false;
    // The route asked for the summary: shown once, after the first load.
    bool m_summaryPending = false;

    // Counts the record's refreshes and replacements: a refresh that a newer
    // one (or a replaced record) overtook is dropped.
    quint64 m_clientGeneration = 0;
    ClientContactsState *m_contactFlows = nullptr;
    ClientFollowupsState m_followups;
    ClientDealsState m_deals;
    quint64 m_dealsGeneration = 0;
    ClientSalesSummaryState *m_salesSummaries = nullptr;
    ClientContractsState m_contractsBlock;
    quint64 m_contractsGeneration = 0;
    bool m_contractsView = false;
    bool m_assetsView = false;
    ClientAssetsState m_assets;
    quint64 m_assetsGeneration = 0;
    std::shared_ptr<ClientAssetsLoader> m_assetsLoader;
    QList<CustomFieldDef> m_definitions;
    CustomFieldDefsGate *m_gate = nullptr;

    InfoEditorOpener m_openInfoEditor;
    ContractsLoader m_loadContracts;

    QVBoxLayout *m_column = nullptr;
    ClientDetailHeader *m_header = nullptr;
    ClientProfileColumn *m_profile = nullptr;
    ClientDetailBody *m_body = nullptr;
    FollowupTimelineState *m_timeline = nullptr;
    DealsColumn *m_dealsColumn = nullptr;
};

} // namespace corvana
