/*
 * Shows six tabs over a stack of pages and carries messages between those pages and the
 * surrounding shell. Tab index, label position, stack position and slot in m_pages are the same
 * number throughout. Choosing a tab goes through switchTab, which has buildTab replace the empty
 * box on first opening; refreshContractsTab uses the same path to replace pages already built.
 * Requests from outside arrive in open, and the pending count flows through onPendingCountChanged
 * to the badge and the shell.
 */
#include "app/crm/clients/hub/client_hub.h"

#include "app/core/logger.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/segmented_tabs.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kHubTag = QStringLiteral("ClientHub");

// The slot of a tab after the client list.
ClientHubTabBuilder tabBuilder(int index)
{
    const ShellRegistry &registry = ShellRegistry::instance();
    switch (index) {
    case 1:
        return registry.slot<AreaSlot::hubPendingTab>();
    case 2:
        return registry.slot<AreaSlot::hubContractsTab>();
    case 3:
        return registry.slot<AreaSlot::hubQuotationsTab>();
    case 4:
        return registry.slot<AreaSlot::hubProductsTab>();
    // Index 5 arrives here; index 0 does not, since buildTab makes the client list itself.
    default:
        return registry.slot<AreaSlot::hubFunnelTab>();
    }
}

// The order is the tab index, and buildTab reads a label by that index for its placeholder, so
// there must be tabCount of them.
const QStringList &tabLabels()
{
    static const QStringList labels{QStringLiteral("全部客户"), QStringLiteral("待处理"), QStringLiteral("合同"),
                                    QStringLiteral("报价"),     QStringLiteral("产品库"), QStringLiteral("销售漏斗")};
    return labels;
}

// Names the tabs whose key in tabKey contains the epoch; the two must agree.
bool isEpochTab(int index)
{
    return index == 2 || index == 3 || index == 5;
}

// A missing key, a null value and empty text all count as not given.
std::optional<QString> textArg(const QVariantMap &args, const QString &key)
{
    const QVariant v = args.value(key);
    if (!v.isValid() || v.isNull() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

} // namespace

ClientHub::ClientHub(QString identity, QWidget *parent)
    : SectionPage(parent)
    , m_identity(std::move(identity))
    , m_tabs(new SegmentedTabs(tabLabels(), 0, [this](int i) { switchTab(i); }))
    , m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("ClientHub"));
    auto *column = new QVBoxLayout(this);
    // The frameless window takes its bottom 5 px for resizing; the table's
    // sideways scroll bar (and the pager) must sit above that border.
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(8);
    column->addWidget(m_tabs, 0, Qt::AlignLeft);
    column->addWidget(m_stack, 1);
    setHeaderWidget(m_tabs);
    for (int i = 0; i < tabCount; ++i)
        m_stack->addWidget(new QWidget(m_stack)); // an unopened tab is an empty box
    // The client list is built at once, so m_list is set before showEvent or open uses it.
    m_opened.insert(0);
    buildTab(0);
    m_stack->setCurrentIndex(0);
}

void ClientHub::showEvent(QShowEvent *event)
{
    SectionPage::showEvent(event);
    // The main window builds its pages before the session restore has set the
    // tenant: the first loads wait until the hub is on screen.
    if (m_started)
        return;
    m_started = true;
    auto started = m_list->start();
    Q_UNUSED(started)
    auto preload = preloadPendingCount();
    // Not awaited: a QCoro task starts at once and runs on after its handle is gone.
    Q_UNUSED(preload)
}

// Looks the shell up among the ancestors on each call, so it follows a later change of parent.
// Without one it returns nullptr, which callers must check.
ShellServices *ClientHub::shell() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *services = dynamic_cast<ShellServices *>(w))
            return services;
    }
    return nullptr;
}

// For the epoch tabs the key changes with each refresh: contracts_epoch_0 becomes
// contracts_epoch_1. It also serves as the page's object name.
QString ClientHub::tabKey(int index) const
{
    switch (index) {
    case 0:
        return QStringLiteral("client_list");
    case 1:
        return QStringLiteral("pending_page");
    case 2:
        return QStringLiteral("contracts_epoch_") + QString::number(m_epoch);
    case 3:
        return QStringLiteral("quotations_epoch_") + QString::number(m_epoch);
    case 4:
        return QStringLiteral("products");
    default:
        return QStringLiteral("funnel_epoch_") + QString::number(m_epoch);
    }
}

void ClientHub::buildTab(int index)
{
    QWidget *page = nullptr;
    const QString key = tabKey(index);
    if (index == 0) {
        ClientListInputs inputs;
        // The callbacks may be called after the hub is gone; the QPointer then reads null and they
        // do nothing.
        QPointer<ClientHub> self(this);
        inputs.clientOpened = [self](const QString &id, const QString &name) {
            if (ShellServices *s = self ? self->shell() : nullptr)
                s->reportClientOpened(id, name);
        };
        inputs.requestConsumed = [self] {
            if (ShellServices *s = self ? self->shell() : nullptr)
                s->reportNavigationConsumed();
        };
        inputs.hubRefresh = [self] {
            if (self)
                self->refreshContractsTab();
        };
        inputs.openPending = [self] {
            if (ShellServices *s = self ? self->shell() : nullptr)
                s->openPending();
        };
        m_list = new ClientListPage(std::move(inputs), m_stack);
        page = m_list;
    } else if (const auto build = tabBuilder(index)) {
        page = build(*this, key);
    }
    // Reached when the slot is empty and also when its builder returns null.
    if (!page) {
        auto *label = new QLabel(tabLabels().at(index) + QStringLiteral("（即将上线）"), m_stack);
        label->setAlignment(Qt::AlignCenter);
        page = label;
    }
    page->setObjectName(key);
    QWidget *old = m_stack->widget(index);
    // Inserting first pushes the old page one place up, and removing it brings the later tabs back
    // to their own index. For tab 2 the old page moves to 3 and is then taken out. This can change
    // the stack's current page, so callers set the index afterwards.
    m_stack->insertWidget(index, page);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    m_pages[std::size_t(index)] = page;
}

void ClientHub::switchTab(int index)
{
    if (index < 0 || index >= tabCount)
        return;
    m_current = index;
    if (!m_opened.contains(index)) {
        m_opened.insert(index);
        buildTab(index);
    }
    m_stack->setCurrentIndex(index);
    m_tabs->setSelectedIndex(index);
}

// The epoch rises even when none of the three tabs is open; one opened later simply takes the new
// key. Unopened tabs are not built here.
void ClientHub::refreshContractsTab()
{
    ++m_epoch;
    for (int index : {2, 3, 5}) {
        if (m_opened.contains(index) && isEpochTab(index))
            buildTab(index);
    }
    m_stack->setCurrentIndex(m_current);
}

void ClientHub::onPendingCountChanged(int count)
{
    m_pendingCount = count;
    // A count of 3 gives the badges 0, 3, 0, 0, 0, 0; a count of 0 removes them, yet the shell is
    // still told.
    QList<int> badges(tabCount, 0);
    badges[1] = count;
    m_tabs->setBadgeCounts(count >= 1 ? std::optional<QList<int>>(badges) : std::nullopt);
    if (ShellServices *s = shell())
        s->reportPendingCount(count);
}

QCoro::Task<> ClientHub::preloadPendingCount(bool evenWithPendingTab)
{
    QPointer<ClientHub> self(this);
    // Each call takes the next number and only the newest may report: if load 1 finishes after
    // load 2 has begun, it finds m_pendingLoad at 2 and ends. The QPointer must be tested before
    // any member, as the hub can be destroyed during the await.
    const quint64 load = ++m_pendingLoad;
    try {
        auto counting = PendingCountSource::load();
        const int count = co_await counting;
        // Closed, overtaken by a newer load, or the pending page reports it.
        if (!self || self->m_pendingLoad != load || (!evenWithPendingTab && self->m_opened.contains(1)))
            co_return;
        onPendingCountChanged(count);
    } catch (const std::exception &e) {
        // The badge keeps its previous count, and no member is touched, so this also holds once
        // the hub is gone.
        Logger::warning(QStringLiteral("待处理数预载失败（进 tab 后将重取）: ") + QString::fromUtf8(e.what()), kHubTag);
    }
}

void ClientHub::open(const SectionRequest &request)
{
    const QString &target = request.target;
    if (target == section_target::tab) {
        // A missing index converts to 0 and opens the client list; one out of range is ignored by
        // switchTab.
        switchTab(request.args.value(QStringLiteral("index")).toInt());
    } else if (target == section_target::navigationFocus) {
        ClientOpenRequest r;
        r.clientId = textArg(request.args, QStringLiteral("clientId"));
        r.dealId = textArg(request.args, QStringLiteral("projectId"));
        r.showSalesSummary = request.args.value(QStringLiteral("openSalesSummary")).toBool();
        // One list for the hub's life: the request is its input, not its identity.
        m_list->setOpenRequest(r);
        // A request with only a deal reaches the list without changing the visible tab.
        if (r.clientId)
            switchTab(0);
    } else if (target == section_target::pendingForCompany) {
        // The cast gives null both before the tab is opened and when a plain placeholder label
        // stands there.
        if (auto *page = qobject_cast<SectionPage *>(m_pages[1].data()))
            page->open(request);
    } else if (target == section_target::pendingView || target == section_target::focusPending) {
        // The pending page answers both; without one (its area not linked)
        // the badge asks itself and no card is found.
        if (auto *page = qobject_cast<SectionPage *>(m_pages[1].data())) {
            page->open(request);
        } else if (target == section_target::pendingView) {
            // Passes true because the pending tab may be open with only a placeholder, which
            // reports no count.
            auto counting = preloadPendingCount(true);
            Q_UNUSED(counting)
        } else if (request.reply) {
            request.reply(false);
        }
    }
}

} // namespace corvana

#include "moc_client_hub.cpp"
