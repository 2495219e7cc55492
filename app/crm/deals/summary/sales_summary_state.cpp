#include "app/crm/deals/summary/sales_summary_state.h"

#include "app/core/feature_flags.h"
#include "app/crm/deals/summary/sales_summary_api.h"
#include "app/crm/deals/summary/sales_summary_button.h"
#include "app/crm/deals/summary/sales_summary_dialog.h"
#include "app/crm/deals/summary/summary_generate_dialog.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/toast.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace corvana {

namespace {

const QString won = QStringLiteral("won");

bool isClosedStage(const QString &stage)
{
    return stage == won || stage == QStringLiteral("lost");
}

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

struct ClientSalesSummaryState::PollTarget
{
    SalesSummaryJob job;
    // The deal's review before this generation was asked for: a "done" of
    // that one is old news unless this poll saw it processing first.
    std::optional<Baseline> baseline;
    TenantScope scope;
};

struct ClientSalesSummaryState::Requested
{
    PollTarget target;
    std::optional<SalesSummaryStartAnswer> answer;
};

bool runIfLocalMode(const std::function<void()> &callback)
{
    if (!isLocalDataMode())
        return false;
    callback();
    return true;
}

bool blockAiSummaryInLocalMode(const std::function<void(bool)> &setGenerating, QWidget *context)
{
    if (!isLocalDataMode())
        return false;
    setGenerating(false);
    if (context)
        showWarningToast(context, QStringLiteral("本地模式暂不支持生成 AI 销售总结"));
    return true;
}

ClientSalesSummaryState::ClientSalesSummaryState(SalesSummaryPageContext context, QWidget *page)
    : QObject(page)
    , m_context(std::move(context))
    , m_page(page)
{
}

ClientSalesSummaryState::~ClientSalesSummaryState() = default;

void ClientSalesSummaryState::onSalesSummariesLoaded(QList<SalesSummary> summaries, bool loading)
{
    m_summaries = std::move(summaries);
    m_loading = loading;
    m_loadFailed = false;
    Q_EMIT changed();
}

void ClientSalesSummaryState::onSalesSummariesFailed(const QString &message)
{
    if (!m_page)
        return;
    m_loading = false;
    m_loadFailed = true;
    Q_EMIT changed();
    ErrorToastOptions options;
    options.title = QStringLiteral("销售总结");
    showErrorToast(m_page, message, std::move(options));
}

void ClientSalesSummaryState::clearSalesSummaries()
{
    m_summaries.clear();
    m_loading = false;
    m_loadFailed = false;
    Q_EMIT changed();
}

void ClientSalesSummaryState::setSalesSummaryGenerating(bool generating)
{
    if (m_generating == generating)
        return;
    m_generating = generating;
    Q_EMIT changed();
}

std::optional<SalesSummaryDeal> ClientSalesSummaryState::selectedDealRef() const
{
    const auto deal = m_context.selectedDeal ? m_context.selectedDeal() : std::nullopt;
    if (!deal)
        return std::nullopt;
    return SalesSummaryDeal{deal->id, deal->name, deal->salesStage};
}

bool ClientSalesSummaryState::hasClosedDeal() const
{
    if (!m_context.deals)
        return false;
    for (const Project &deal : m_context.deals()) {
        if (isClosedStage(deal.salesStage))
            return true;
    }
    return false;
}

std::function<void(bool)> ClientSalesSummaryState::generatingSetter()
{
    return [self = QPointer<ClientSalesSummaryState>(this)](bool generating) {
        if (self)
            self->setSalesSummaryGenerating(generating);
    };
}

QCoro::Task<std::optional<QList<SalesSummary>>> ClientSalesSummaryState::loadSalesSummaries()
{
    QPointer<ClientSalesSummaryState> self(this);
    const quint64 generation = ++m_generation;
    if (runIfLocalMode([this] { clearSalesSummaries(); }))
        co_return QList<SalesSummary>{};
    if (!hasClosedDeal()) {
        onSalesSummariesLoaded({});
        co_return QList<SalesSummary>{};
    }
    auto listing = apiListSalesSummaries(m_context.clientId);
    auto listed = co_await listing;
    // Closed meanwhile, or a newer load will set the list.
    if (!self || !self->m_page || generation != self->m_generation)
        co_return listed;
    if (listed)
        onSalesSummariesLoaded(*listed);
    else
        onSalesSummariesFailed(QStringLiteral("总结加载失败，请重试"));
    co_return listed;
}

QCoro::Task<> ClientSalesSummaryState::reloadSummaries()
{
    auto loading = loadSalesSummaries();
    co_await loading;
}

QCoro::Task<std::optional<ClientSalesSummaryState::Requested>>
ClientSalesSummaryState::requestGeneration(std::optional<SalesSummaryDeal> deal)
{
    QPointer<ClientSalesSummaryState> self(this);
    if (blockAiSummaryInLocalMode(generatingSetter(), m_page))
        co_return std::nullopt;
    const auto dealId = deal ? std::optional<QString>(deal->id) : std::nullopt;
    SalesSummaryJob job{m_context.clientId, m_context.clientName, deal};
    auto capturing = TenantScope::capture();
    auto scope = co_await capturing;
    if (!self || !self->m_page || !scope)
        co_return std::nullopt; // closed, or signed out: nothing may run for nobody
    // The deal's review as the backend holds it right before the call: the
    // page's list may predate the deal's close (won → reopened → won).
    auto listing = apiListSalesSummaries(m_context.clientId);
    const auto listed = co_await listing;
    if (!self || !self->m_page || !scope->isCurrent())
        co_return std::nullopt;
    const auto before = salesSummaryForDeal(listed ? *listed : m_summaries, std::nullopt, dealId, false);
    // One still being written is no old news: whatever it ends in is the answer.
    std::optional<Baseline> baseline;
    if (before.summary && !before.summary->isProcessing())
        baseline = Baseline{before.summary->id, before.summary->createdAt};
    auto asking = apiGenerateSalesSummary(m_context.clientId, dealId);
    auto answer = co_await asking;
    if (!self || !self->m_page)
        co_return std::nullopt;
    co_return Requested{PollTarget{std::move(job), baseline, *scope}, std::move(answer)};
}

QCoro::Task<> ClientSalesSummaryState::startSalesSummaryGeneration()
{
    auto starting = startFor(selectedDealRef());
    co_await starting;
}

QCoro::Task<> ClientSalesSummaryState::startFor(std::optional<SalesSummaryDeal> deal)
{
    QPointer<ClientSalesSummaryState> self(this);
    auto requesting = requestGeneration(std::move(deal));
    auto requested = co_await requesting;
    if (!self || !self->m_page)
        co_return;
    const auto &answer = requested ? requested->answer : std::nullopt;
    if (answer && answer->success) {
        showInfoToast(m_page, QStringLiteral("已开始生成AI总结，完成后将发送通知"));
        auto polling = pollSalesSummary(std::move(requested->target), PollForm::panel, panelAttempts);
        Q_UNUSED(polling);
        co_return;
    }
    setSalesSummaryGenerating(false);
    if (!requested)
        co_return; // refused in the local mode (it warned), or signed out
    const bool hasDetail = answer && answer->detail && !answer->detail->isEmpty();
    showErrorToast(m_page, hasDetail ? *answer->detail : QStringLiteral("启动生成失败，请重试"));
}

QCoro::Task<> ClientSalesSummaryState::regenerateSalesSummary()
{
    auto running = regenerateFor(selectedDealRef());
    co_await running;
}

QCoro::Task<> ClientSalesSummaryState::regenerateFor(std::optional<SalesSummaryDeal> deal)
{
    QPointer<ClientSalesSummaryState> self(this);
    Q_EMIT changed();
    auto requesting = requestGeneration(std::move(deal));
    auto requested = co_await requesting;
    if (!self || !self->m_page || !requested)
        co_return;
    if (requested->answer && requested->answer->success) {
        showInfoToast(m_page, QStringLiteral("已开始生成AI总结，请稍候..."));
        auto polling = pollSalesSummary(std::move(requested->target), PollForm::dialog, dialogAttempts);
        co_await polling;
    } else {
        showErrorToast(m_page, QStringLiteral("启动生成失败，请稍后重试"));
    }
    if (self && self->m_page)
        Q_EMIT changed();
}

QCoro::Task<> ClientSalesSummaryState::pollSalesSummary(PollTarget target, PollForm form, int attempts)
{
    QPointer<ClientSalesSummaryState> self(this);
    const auto dealId = target.job.deal ? std::optional<QString>(target.job.deal->id) : std::nullopt;
    bool sawProcessing = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto pause = QCoro::sleepFor(m_pollWait);
        co_await pause;
        if (!self || !self->m_page)
            co_return; // the page closed: nobody to tell
        if (!target.scope.isCurrent()) {
            setSalesSummaryGenerating(false);
            co_return; // another account or space now: this review is not its business
        }
        auto reloading = loadSalesSummaries();
        const auto listed = co_await reloading;
        if (!self || !self->m_page)
            co_return;
        if (!target.scope.isCurrent()) {
            setSalesSummaryGenerating(false);
            co_return;
        }
        if (!listed)
            continue;
        // Exactly the polled deal's review: a shared one would be another deal's.
        const auto match = salesSummaryForDeal(*listed, std::nullopt, dealId, false);
        if (!match.summary)
            continue;
        const SalesSummary &review = *match.summary;
        if (review.isProcessing()) {
            sawProcessing = true;
            continue;
        }
        if (!review.isDone() && !review.isFailed())
            continue;
        const bool fresh = sawProcessing || !target.baseline || review.id != target.baseline->id
            || review.createdAt > target.baseline->createdAt;
        if (!fresh)
            continue; // the review from before this generation
        setSalesSummaryGenerating(false);
        QPointer<QWidget> page = m_page;
        if (review.isDone()) {
            postSalesSummaryNotice(target.job);
            if (form == PollForm::dialog) {
                showSuccessToast(page, QStringLiteral("AI总结已生成完成"), {QStringLiteral("生成完成")});
            } else {
                NoticeBannerOptions notice;
                notice.actionLabel = QStringLiteral("查看");
                notice.onAction = [self, deal = target.job.deal] {
                    if (self) {
                        auto opening = self->openDialogFor(deal);
                        Q_UNUSED(opening);
                    }
                };
                showNoticeBanner(page, OverlayFeedbackSeverity::success, QStringLiteral("AI总结已生成完成"),
                                 std::move(notice));
            }
        } else {
            const QString reason = review.errorMessage && !review.errorMessage->isEmpty() ? *review.errorMessage
                                                                                          : QStringLiteral("未知错误");
            ErrorToastOptions options;
            options.title = QStringLiteral("生成失败");
            showErrorToast(page, QStringLiteral("AI总结生成失败: ") + reason, std::move(options));
        }
        co_return;
    }
    if (!self || !self->m_page)
        co_return;
    setSalesSummaryGenerating(false);
    if (form == PollForm::dialog)
        showWarningToast(m_page, QStringLiteral("生成时间较长，请稍后在通知中心查看结果"), {QStringLiteral("生成超时")});
    else
        showWarningToast(m_page, QStringLiteral("生成超时，请稍后刷新查看"));
}

QCoro::Task<> ClientSalesSummaryState::openSalesSummaryDialog()
{
    auto opening = openDialogFor(selectedDealRef());
    co_await opening;
}

QCoro::Task<> ClientSalesSummaryState::retryOpenDialog(std::optional<SalesSummaryDeal> deal)
{
    QPointer<ClientSalesSummaryState> self(this);
    auto loading = loadSalesSummaries();
    co_await loading;
    if (!self || !self->m_page || m_loadFailed)
        co_return;
    auto opening = openDialogFor(std::move(deal));
    co_await opening;
}

QCoro::Task<> ClientSalesSummaryState::openDialogFor(std::optional<SalesSummaryDeal> deal)
{
    QPointer<ClientSalesSummaryState> self(this);
    if (!m_page)
        co_return;
    if (m_loadFailed) {
        ErrorToastOptions options;
        options.title = QStringLiteral("加载失败");
        options.onRetry = [self, deal] {
            if (self) {
                auto retrying = self->retryOpenDialog(deal);
                Q_UNUSED(retrying);
            }
        };
        showErrorToast(m_page, QStringLiteral("销售总结加载失败"), std::move(options));
        co_return;
    }
    if (m_summaries.isEmpty() && !m_loading) {
        m_loading = true;
        Q_EMIT changed();
        auto loading = loadSalesSummaries();
        co_await loading;
        if (!self || !self->m_page)
            co_return;
    }
    if (m_dialog)
        m_dialog->close();
    const std::optional<QString> stage = deal ? std::optional<QString>(deal->stageKey) : std::nullopt;
    const std::optional<QString> dealId = deal ? std::optional<QString>(deal->id) : std::nullopt;

    SalesSummaryDialogInputs inputs;
    inputs.clientName = m_context.clientName;
    inputs.won = stage == won;
    inputs.summary = salesSummaryForDeal(m_summaries, stage, dealId).summary;
    inputs.loading = m_loading;
    inputs.generate = [self, deal]() { return self ? self->regenerateFor(deal) : nothing(); };
    inputs.reload = [self]() { return self ? self->reloadSummaries() : nothing(); };
    inputs.done = [self, deal] {
        if (!self)
            return;
        if (self->m_dialog)
            self->m_dialog->close();
        QTimer::singleShot(100, self, [self, deal] {
            if (self && self->m_page) {
                auto reopening = self->openDialogFor(deal);
                Q_UNUSED(reopening);
            }
        });
    };
    m_dialog = SalesSummaryDialog::open(m_page, std::move(inputs));
}

QCoro::Task<> ClientSalesSummaryState::confirmAndStartSalesSummary()
{
    auto confirming = confirmAndStartFor(selectedDealRef());
    co_await confirming;
}

QCoro::Task<> ClientSalesSummaryState::confirmAndStartFor(std::optional<SalesSummaryDeal> deal)
{
    if (!m_page)
        co_return;
    QPointer<ClientSalesSummaryState> self(this);
    const bool isWon = deal && deal->stageKey == won;
    auto start = [self, deal] {
        if (self) {
            auto starting = self->startFor(deal);
            Q_UNUSED(starting);
        }
    };
    auto confirming = confirmSalesSummaryGeneration(m_page, m_context.clientName, isWon, generatingSetter(), start);
    co_await confirming;
}

SalesSummaryButton *ClientSalesSummaryState::makeSalesSummaryButton(const Project &deal, QWidget *parent)
{
    QPointer<ClientSalesSummaryState> self(this);
    const SalesSummaryDeal ref{deal.id, deal.name, deal.salesStage};
    auto *button = new SalesSummaryButton(
        [self, ref] {
            if (self) {
                auto opening = self->openDialogFor(ref);
                Q_UNUSED(opening);
            }
        },
        [self, ref] {
            if (self) {
                auto confirming = self->confirmAndStartFor(ref);
                Q_UNUSED(confirming);
            }
        },
        parent);
    auto redraw = [self, button, ref] {
        if (self)
            button->setInputs({self->m_summaries, ref.stageKey, ref.id, self->m_generating});
    };
    connect(this, &ClientSalesSummaryState::changed, button, redraw);
    redraw();
    return button;
}

} // namespace corvana

#include "moc_sales_summary_state.cpp"
