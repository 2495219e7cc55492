#pragma once

#include "app/crm/deals/project.h"
#include "app/crm/deals/summary/sales_summary.h"
#include "app/crm/deals/summary/sales_summary_job.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace corvana {

class SalesSummaryButton;
class SalesSummaryDialog;
class TenantScope;

// What the client page lends its summary state: the client and a look at the
// page's deals and selected deal as they are at the moment of asking.
struct SalesSummaryPageContext
{
    QString clientId;
    QString clientName;
    std::function<std::vector<Project>()> deals{};
    std::function<std::optional<Project>()> selectedDeal{};
};

// Runs the callback and answers true in the local data mode; false otherwise.
bool runIfLocalMode(const std::function<void()> &callback);

// The local data mode has no reviews: clears the generating flag, warns (while
// the context exists) and answers true. False in the cloud.
bool blockAiSummaryInLocalMode(const std::function<void(bool)> &setGenerating, QWidget *context);

// The client page's win/loss reviews: the list and its flags, the load, the
// generation with its polling, and the review dialog. It lives on the page and
// stops touching anything once the page is gone; `changed` asks the page to redraw.
// A poll follows the deal it was started for, whatever the page selects later,
// and runs under the tenant it started in (a switch ends it without a notice).
class ClientSalesSummaryState : public QObject
{
    Q_OBJECT
public:
    static constexpr int panelAttempts = 30;
    static constexpr int dialogAttempts = 45;

    ClientSalesSummaryState(SalesSummaryPageContext context, QWidget *page);
    ~ClientSalesSummaryState() override;

    [[nodiscard]] const QList<SalesSummary> &salesSummaries() const { return m_summaries; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }
    [[nodiscard]] bool isGenerating() const { return m_generating; }
    [[nodiscard]] const QString &clientName() const { return m_context.clientName; }
    void setClientName(const QString &name) { m_context.clientName = name; }
    // The pause before each poll attempt (2 s).
    void setPollWait(std::chrono::milliseconds wait) { m_pollWait = wait; }

    // The page callbacks of a load.
    void onSalesSummariesLoaded(QList<SalesSummary> summaries, bool loading = false);
    void onSalesSummariesFailed(const QString &message);
    void clearSalesSummaries();
    void setSalesSummaryGenerating(bool generating);

    // Loads the client's reviews (none in the local mode, no request without a
    // closed deal). Answers what this load read, none when it failed; the page's
    // list takes it only when no newer load started meanwhile.
    QCoro::Task<std::optional<QList<SalesSummary>>> loadSalesSummaries();
    // After the confirm: starts the selected deal's review and polls 30 times
    // without being waited for.
    QCoro::Task<> startSalesSummaryGeneration();
    // The review dialog's generate action: starts and waits for 45 attempts.
    QCoro::Task<> regenerateSalesSummary();
    QCoro::Task<> openSalesSummaryDialog();
    // The summary button's "AI总结": confirm, generating flag, start.
    QCoro::Task<> confirmAndStartSalesSummary();

    // The header control of `deal`, redrawn on every change of this state.
    [[nodiscard]] SalesSummaryButton *makeSalesSummaryButton(const Project &deal, QWidget *parent = nullptr);
    [[nodiscard]] SalesSummaryDialog *dialog() const { return m_dialog; }

Q_SIGNALS:
    void changed();

private:
    struct Baseline
    {
        QString id;
        DateTime createdAt;
    };
    struct PollTarget;
    struct Requested;
    enum class PollForm { panel, dialog };

    [[nodiscard]] std::optional<SalesSummaryDeal> selectedDealRef() const;
    [[nodiscard]] bool hasClosedDeal() const;
    [[nodiscard]] std::function<void(bool)> generatingSetter();
    // The local-mode refusal, the tenant scope, the deal's review as the
    // backend has it (the poll's baseline) and the request; none when it
    // stopped before an answer (local mode, signed out, space left, page gone).
    QCoro::Task<std::optional<Requested>> requestGeneration(std::optional<SalesSummaryDeal> deal);
    QCoro::Task<> startFor(std::optional<SalesSummaryDeal> deal);
    QCoro::Task<> regenerateFor(std::optional<SalesSummaryDeal> deal);
    QCoro::Task<> pollSalesSummary(PollTarget target, PollForm form, int attempts);
    QCoro::Task<> openDialogFor(std::optional<SalesSummaryDeal> deal);
    QCoro::Task<> retryOpenDialog(std::optional<SalesSummaryDeal> deal);
    QCoro::Task<> confirmAndStartFor(std::optional<SalesSummaryDeal> deal);
    QCoro::Task<> reloadSummaries();

    SalesSummaryPageContext m_context;
    QPointer<QWidget> m_page;
    QPointer<SalesSummaryDialog> m_dialog;
    QList<SalesSummary> m_summaries;
    bool m_loading = false;
    bool m_loadFailed = false;
    bool m_generating = false;
    quint64 m_generation = 0;
    std::chrono::milliseconds m_pollWait{2000};
};

} // namespace corvana
