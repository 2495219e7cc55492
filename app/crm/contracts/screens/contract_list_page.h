#pragma once

#include "app/crm/contracts/contract.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/list_page_parts.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace corvana {

class BusyRing;
class ClientHub;
class CorvanaButton;
class FormDropdown;
class IconButton;
class SearchInput;
class StatTile;
class StyledLabel;
class TextController;

// "¥12,000 等3种币种": the first currency's amount (CNY first), and how many there are.
[[nodiscard]] QString formatTotalAmount(const ContractStats &stats);

// One contract of the list: title, number, amount, type and status; company,
// deal and owner; the three dates, the end date warned within 30 days.
class ContractListRow : public CorvanaCard
{
    Q_OBJECT
public:
    ContractListRow(Contract contract, std::function<void()> onTap, QWidget *parent = nullptr);
    [[nodiscard]] const Contract &contract() const { return m_contract; }
    // "签约", "生效", "到期" and the other value texts, for tests.
    [[nodiscard]] QStringList texts() const;
    [[nodiscard]] StyledLabel *endDateLabel() const { return m_end; }

private:
    Contract m_contract;
    StyledLabel *m_end = nullptr;
};

// The "合同" tab of the client hub: statistics, filters, one page of 50
// contracts and the pager. Loads and statistics count generations, so only
// the newest answer shows; the centred ring shows on the first load only, later
// loads keep the rows under a small ring, and a failed one puts the offset and
// filters back to the rows on screen.
class ContractListPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pageSize = 50;

    // `hub` rebuilds the tab after a change; without one the page reloads itself.
    explicit ContractListPage(ClientHub *hub, QWidget *parent = nullptr);
    ~ContractListPage() override;

    QCoro::Task<> loadContractList();
    QCoro::Task<> loadContractStats();
    QCoro::Task<> reloadContractListAndStats();
    QCoro::Task<> openContractFormFromList(std::optional<Contract> contract);

    void setStatusFilter(const std::optional<QString> &status);
    void setTypeFilter(const std::optional<QString> &type);
    void previousPage();
    void nextPage();
    // Tests shorten the pause after typing (400 ms).
    void setSearchDelay(std::chrono::milliseconds delay);

    [[nodiscard]] const std::vector<Contract> &items() const { return m_items; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] qint64 offset() const { return m_offset; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool listError() const { return m_listError; }
    [[nodiscard]] const std::optional<QString> &statusFilter() const { return m_status; }
    [[nodiscard]] const std::optional<QString> &typeFilter() const { return m_type; }
    [[nodiscard]] const std::optional<QString> &search() const { return m_search; }
    [[nodiscard]] const std::optional<ContractStats> &statistics() const { return m_stats; }
    [[nodiscard]] bool statisticsError() const { return m_statsError; }
    [[nodiscard]] int listLoads() const { return m_listLoads; }

    // What is shown: the centred ring, the rows, the empty or the error view.
    [[nodiscard]] QWidget *shownView() const { return m_states->shownView(); }
    [[nodiscard]] QWidget *loadingView() const { return m_states->loadingView(); }
    [[nodiscard]] QWidget *rowsView() const { return m_states->rowsView(); }
    [[nodiscard]] QWidget *emptyView() const { return m_emptyView; }
    [[nodiscard]] QWidget *errorView() const { return m_states->errorView(); }
    [[nodiscard]] BusyRing *busyRing() const { return m_busy; }
    [[nodiscard]] QList<ContractListRow *> rows() const;
    [[nodiscard]] ListPager *pager() const { return m_pager; }
    [[nodiscard]] StyledLabel *pagerText() const { return m_pager->text(); }
    [[nodiscard]] IconButton *previousButton() const { return m_pager->previousButton(); }
    [[nodiscard]] IconButton *nextButton() const { return m_pager->nextButton(); }
    [[nodiscard]] IconButton *statsRetry() const { return m_statsRetry; }
    [[nodiscard]] QList<StatTile *> statTiles() const { return m_tiles; }
    [[nodiscard]] SearchInput *searchInput() const { return m_searchField; }
    [[nodiscard]] FormDropdown *statusSelect() const { return m_statusSelect; }
    [[nodiscard]] FormDropdown *typeSelect() const { return m_typeSelect; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_states->retryButton(); }

private:
    struct Shown
    {
        qint64 offset = 0;
        std::optional<QString> status{};
        std::optional<QString> type{};
        std::optional<QString> search{};
    };

    void render();
    void renderStats();
    void startListLoad();

    QPointer<ClientHub> m_hub;
    std::vector<Contract> m_items;
    qint64 m_total = 0;
    qint64 m_offset = 0;
    bool m_loading = true;
    bool m_listError = false;
    bool m_everShown = false;
    std::optional<QString> m_status;
    std::optional<QString> m_type;
    std::optional<QString> m_search;
    Shown m_shown;
    std::optional<ContractStats> m_stats;
    bool m_statsError = false;
    quint64 m_listGeneration = 0;
    quint64 m_statsGeneration = 0;
    int m_listLoads = 0;

    TextController *m_searchText = nullptr;
    QTimer *m_searchTimer = nullptr;
    IconButton *m_statsRetry = nullptr;
    QList<StatTile *> m_tiles;
    FormDropdown *m_statusSelect = nullptr;
    FormDropdown *m_typeSelect = nullptr;
    SearchInput *m_searchField = nullptr;
    CorvanaButton *m_create = nullptr;
    ListStateStack *m_states = nullptr;
    QWidget *m_emptyView = nullptr;
    BusyRing *m_busy = nullptr;
    ListPager *m_pager = nullptr;
};

} // namespace corvana
