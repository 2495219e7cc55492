#pragma once

#include "app/shell_api/area_slots.h"
#include "app/shell_api/section_page.h"
#include "app/crm/clients/list/client_list_page.h"

#include <QPointer>
#include <QSet>

#include <array>
#include <functional>

class QStackedWidget;

namespace corvana {

class ClientHub;
class SegmentedTabs;

// The page of one of the hub's other tabs, built under its key. The areas
// that bring those screens set the tabs' slots; until then a placeholder stands in.
template <AreaSlot S>
    requires(S == AreaSlot::hubPendingTab || S == AreaSlot::hubContractsTab || S == AreaSlot::hubQuotationsTab
             || S == AreaSlot::hubProductsTab || S == AreaSlot::hubFunnelTab)
struct AreaSlotSignature<S>
{
    using type = QWidget *(ClientHub &hub, const QString &key);
};
using ClientHubTabBuilder = AreaSlotFunction<AreaSlot::hubPendingTab>;

// The "客户" section: six tabs, the client list first. A tab's page is built
// when the tab is first opened and kept; the contract, quotation and funnel
// pages are rebuilt when the epoch rises.
class ClientHub : public SectionPage
{
    Q_OBJECT
public:
    static constexpr int tabCount = 6;

    explicit ClientHub(QString identity, QWidget *parent = nullptr);

    void open(const SectionRequest &request) override;
    void switchTab(int index);
    void refreshContractsTab();
    void onPendingCountChanged(int count);
    // The 待处理 badge's count; unless asked to, not once the pending tab reports it.
    QCoro::Task<> preloadPendingCount(bool evenWithPendingTab = false);

    [[nodiscard]] int currentTab() const { return m_current; }
    [[nodiscard]] int pendingCount() const { return m_pendingCount; }
    [[nodiscard]] int epoch() const { return m_epoch; }
    [[nodiscard]] bool isOpened(int index) const { return m_opened.contains(index); }
    [[nodiscard]] QString tabKey(int index) const;
    [[nodiscard]] QWidget *tabPage(int index) const { return m_pages[std::size_t(index)]; }
    [[nodiscard]] ClientListPage *clientList() const { return m_list; }
    [[nodiscard]] SegmentedTabs *tabBar() const { return m_tabs; }
    [[nodiscard]] const QString &identity() const { return m_identity; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_started = false;
    [[nodiscard]] ShellServices *shell() const;
    void buildTab(int index);

    QString m_identity;
    int m_current = 0;
    QSet<int> m_opened;
    int m_pendingCount = 0;
    quint64 m_pendingLoad = 0;
    int m_epoch = 0;
    SegmentedTabs *m_tabs;
    QStackedWidget *m_stack;
    std::array<QPointer<QWidget>, tabCount> m_pages{};
    ClientListPage *m_list = nullptr;
};

} // namespace corvana
