#pragma once

#include "app/crm/deals/action_centre_api.h"
#include "app/crm/deals/sales_action.h"
#include "app/ui_kit/snack_bar.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QListView;
class QStackedLayout;

namespace corvana {

class ActionListDelegate;
class ActionListModel;

// The action centre of the workspace's side panel: the open sales actions
// with the two watch cards, their status flows and the battle pack. Loads
// that a newer one overtakes apply nothing (one generation per list and per
// card); answers after the tab closed are dropped.
class ActionCenterTab : public QWidget
{
    Q_OBJECT
public:
    using FillComposer = std::function<void(const QString &)>;
    using RefreshCounter = std::function<qint64()>;

    // `notifier` emits changed() whenever `counter` may have moved.
    ActionCenterTab(FillComposer fillComposer, RefreshCounter counter, QObject *notifier, QWidget *parent = nullptr);
    ~ActionCenterTab() override;

    // Listens to another workspace: the old notifier is let go.
    void setRefreshSource(RefreshCounter counter, QObject *notifier);

    QCoro::Task<> reload(bool silent = false);
    QCoro::Task<> loadCoolingRisks();
    QCoro::Task<> loadDealCountdowns();
    QCoro::Task<> openBattlePack(SalesAction action);
    void closeBattlePack();
    QCoro::Task<> confirmAction(SalesAction action);
    QCoro::Task<> completeAction(SalesAction action);
    QCoro::Task<> skipAction(SalesAction action);
    void openScoreWeights();
    void openTeamActions();
    // One second at the foot of the window, replacing the message shown.
    void showTabMessage(const QString &text);

    [[nodiscard]] const std::vector<SalesAction> &actions() const;
    [[nodiscard]] const std::vector<CoolingRisk> &coolingRisks() const;
    [[nodiscard]] const std::vector<DealCountdown> &dealCountdowns() const;
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] const std::optional<SalesAction> &battlePackAction() const { return m_battlePackAction; }
    [[nodiscard]] const std::optional<Json> &brief() const { return m_brief; }
    [[nodiscard]] bool isBriefLoading() const { return m_briefLoading; }
    [[nodiscard]] const std::optional<QString> &briefError() const { return m_briefError; }
    [[nodiscard]] qint64 lastRefresh() const { return m_lastRefresh; }
    [[nodiscard]] QListView *listView() const { return m_list; }
    [[nodiscard]] ActionListModel *listModel() const { return m_model; }
    [[nodiscard]] ActionListDelegate *listDelegate() const { return m_delegate; }
    // The view the tab shows now (progress, error, empty state, list or battle pack).
    [[nodiscard]] QWidget *currentView() const;
    [[nodiscard]] SnackBar *tabMessage() const { return m_message; }
    // Where the named part of a list row sits, in the list's viewport.
    [[nodiscard]] QRect hitRect(int row, const QString &name) const;

private Q_SLOTS:
    void onNotified();

private:
    void render();
    void showView(QWidget *view);
    void onListHit(int row, const QString &name);
    void reloadCards();
    void afterFlow(const QString &message);
    struct StatusMove;
    QCoro::Task<> moveStatus(SalesAction action, StatusMove move);
    [[nodiscard]] bool teamOffered() const;

    FillComposer m_fillComposer;
    RefreshCounter m_counter;
    QPointer<QObject> m_notifier;
    QMetaObject::Connection m_notifierConnection;

    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_busy = false;
    std::optional<SalesAction> m_battlePackAction;
    std::optional<Json> m_brief;
    bool m_briefLoading = false;
    std::optional<QString> m_briefError;
    qint64 m_lastRefresh = 0;

    quint64 m_listGeneration = 0;
    int m_listLoadsRunning = 0;
    quint64 m_coolingGeneration = 0;
    quint64 m_countdownGeneration = 0;
    quint64 m_briefGeneration = 0;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_emptyView = nullptr;
    QListView *m_list = nullptr;
    QPointer<QWidget> m_packView;
    ActionListModel *m_model = nullptr;
    ActionListDelegate *m_delegate = nullptr;
    QPointer<SnackBar> m_message;
};

} // namespace corvana
