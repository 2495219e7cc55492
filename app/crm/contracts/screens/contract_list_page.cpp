/*
 * Builds the contract list page with its statistic tiles, filters, debounced search, rows and
 * pager, and loads its data through coroutines. Changing a filter, the search or the page updates
 * the wanted query members first and then starts a list load, which reads those members. Each load
 * takes a generation number, and only the newest one may write its result back and redraw. The
 * list and the statistics load separately, with their own counters and error flags, so one can
 * fail while the other shows. After a successful list load the query is kept as the shown one, and
 * a later failure goes back to it while rows are on screen. A saved form either reloads this page
 * or, inside a hub, asks the hub to refresh its contracts tab.
 */
#include "app/crm/contracts/screens/contract_list_page.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/contracts/contract_repository.h"
#include "app/crm/contracts/screens/contract_form_dialog.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/list_page_parts.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvana {

namespace {

const QString kListTag = QStringLiteral("ContractList");

QString numberText(double value)
{
    return contractAmountText(value);
}

// A text of spaces counts as missing, but a text that passes is returned untrimmed: "  " gives
// "--", while " A " stays " A ".
QString orDashes(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? *text : QStringLiteral("--");
}

QString dayText(const std::optional<DateTime> &date)
{
    return date ? date->date().toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("--");
}

// One "icon label value" of the second line.
QWidget *labelledValue(Glyph glyph, const QString &name, const QString &value, QWidget *parent, int lines = 1)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(IconButton::mark(glyph, 14, &AppPalette::textSecondary, box), 0, Qt::AlignTop);
    row->addWidget(toneLabel(name, 12, QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, box), 0,
                   Qt::AlignTop);
    auto *v = toneLabel(value, 12, QFont::Normal, [](const AppPalette &p) { return p.textPrimary; }, box);
    v->setObjectName(QStringLiteral("rowValue"));
    // The default of one line keeps rows at an even height; the owner's name is the caller that
    // asks for two.
    v->setMaxLines(lines);
    row->addWidget(v, 1, Qt::AlignTop);
    return box;
}

// A clearable filter over `keys` (a table of key and name); "all" when cleared.
FormDropdown *filterDropdown(const std::vector<std::pair<QString, QString>> &keys, QString (*labelOf)(const QString &),
                             const QString &placeholder, std::function<void(std::optional<QString>)> onPick,
                             QWidget *parent)
{
    // The items are the keys, not the names, so the callback gets a key that can go straight into
    // a query; names are looked up through labelOf when the dropdown needs them.
    FormDropdown::Options options;
    for (const auto &[key, name] : keys)
        options.items.append(key);
    options.labelOf = [labelOf](const QVariant &v) { return labelOf(v.toString()); };
    options.placeholder = placeholder;
    options.clearable = true;
    // An invalid QVariant is how the cleared state arrives; it becomes nullopt, which the page
    // passes on as no filter.
    options.onChanged = [onPick = std::move(onPick)](const QVariant &v) {
        onPick(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    return new FormDropdown(std::move(options), parent);
}

} // namespace

// Amounts in different currencies are never added together: one currency is shown with its amount
// and the rest are only counted. Without a breakdown by currency, the plain total is formatted as
// CNY.
QString formatTotalAmount(const ContractStats &stats)
{
    if (stats.amountsByCurrency.isEmpty())
        return formatContractAmount(numberText(stats.totalAmount), QStringLiteral("CNY"));
    QStringList codes = stats.amountsByCurrency.keys();
    // CNY sorts before every other code and the others go alphabetically, so USD, EUR, CNY becomes
    // CNY, EUR, USD. The first comparison is true only when exactly one side is CNY, which keeps
    // this a valid strict ordering for std::sort.
    std::sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) {
        if ((a == u"CNY") != (b == u"CNY"))
            return a == u"CNY";
        return a < b;
    });
    const QString first = codes.front();
    const QString text = formatContractAmount(numberText(stats.amountsByCurrency.value(first)), first);
    if (codes.size() == 1)
        return text;
    // The count includes the currency already shown: CNY and USD together give 2, not 1.
    return text + QStringLiteral(" 等") + QString::number(codes.size()) + QStringLiteral("种币种");
}

// ---------------------------------------------------------------- row

ContractListRow::ContractListRow(Contract contract, std::function<void()> onTap, QWidget *parent)
    : CorvanaCard(new QWidget, CorvanaCardVariant::interactive, std::move(onTap), false, parent)
    , m_contract(std::move(contract))
{
    setObjectName(QStringLiteral("contractListRow"));
    setAccessibleName(m_contract.title);
    QWidget *body = child();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The constructor argument has been moved into m_contract by now, so everything below must
    // read the member.
    const Contract &c = m_contract;

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *title = toneLabel(c.title, 14, QFont::Bold, [](const AppPalette &p) { return p.textPrimary; }, body);
    title->setObjectName(QStringLiteral("rowTitle"));
    title->setMaxLines(1);
    first->addWidget(title, 1);
    if (c.contractNo && !c.contractNo->isEmpty())
        first->addWidget(new ToneChip(*c.contractNo, [](const AppPalette &p) { return p.textSecondary; }, true,
                                      std::nullopt, body));
    auto *amount = toneLabel(formatContractAmount(c.amount, c.currency), 14, QFont::Bold,
                         [](const AppPalette &p) { return p.textPrimary; }, body);
    amount->setObjectName(QStringLiteral("rowAmount"));
    first->addWidget(amount);
    first->addWidget(new ToneChip(contractTypeLabel(c.contractType), [](const AppPalette &p) { return p.accent; },
                                  false, std::nullopt, body));
    // The chip keeps the colour function and calls it after this constructor has returned, so the
    // status is captured as a copy, not through the local reference.
    const QString status = c.status;
    first->addWidget(new ToneChip(contractStatusLabel(status), [status](const AppPalette &p) {
        return contractStatusColor(status, p);
    }, false, std::nullopt, body));
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(16);
    second->addWidget(labelledValue(Glyph::company, QStringLiteral("公司:"), orDashes(c.companyName), body), 1);
    second->addWidget(labelledValue(Glyph::folder, QStringLiteral("商机:"), orDashes(c.projectName), body), 1);
    second->addWidget(labelledValue(Glyph::person, QStringLiteral("负责人:"), orDashes(c.ownerName), body, 2), 1);
    column->addLayout(second);

    auto *third = new QHBoxLayout;
    third->setSpacing(16);
    auto dim = [](const AppPalette &p) { return withAlpha(p.textPrimary, 0.8); };
    third->addWidget(toneLabel(QStringLiteral("签约: ") + dayText(c.signedDate), 12, QFont::Normal, dim, body));
    third->addWidget(toneLabel(QStringLiteral("生效: ") + dayText(c.startDate), 12, QFont::Normal, dim, body));
    // A day count that came with the contract wins; it is worked out from the end date only when
    // absent.
    const auto days = c.daysUntilExpiry ? c.daysUntilExpiry : daysUntil(c.endDate);
    // Both ends of the range count: 0 and 30 days get the bold warning text with the days added,
    // while -1 (already expired) and 31 stay plain. A day count without an end date is ignored, as
    // the row would otherwise warn beside "--".
    const bool soon = c.endDate && days && *days >= 0 && *days <= 30;
    QString end = QStringLiteral("到期: ") + dayText(c.endDate);
    if (soon)
        end += QStringLiteral(" (") + QString::number(*days) + QStringLiteral("天后)");
    m_end = soon ? toneLabel(end, 12, QFont::Bold, [](const AppPalette &p) { return p.warning; }, body)
                 : toneLabel(end, 12, QFont::Normal, dim, body);
    m_end->setObjectName(QStringLiteral("rowEndDate"));
    third->addWidget(m_end);
    third->addStretch();
    column->addLayout(third);
}

QStringList ContractListRow::texts() const
{
    return shownTexts(this);
}

// ---------------------------------------------------------------- page

ContractListPage::ContractListPage(ClientHub *hub, QWidget *parent)
    : QWidget(parent)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("contractListPage"));
    // The callbacks handed to child widgets capture this guarded pointer and test it before each
    // call, so a callback that outlives the page does nothing.
    QPointer<ContractListPage> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);

    // statistics
    auto *stats = new QHBoxLayout;
    stats->setSpacing(12);
    m_statsRetry = new IconButton(Glyph::refresh, 18, &AppPalette::danger, this);
    m_statsRetry->setObjectName(QStringLiteral("statsRetry"));
    m_statsRetry->setToolTip(QStringLiteral("统计加载失败，点击重试"));
    m_statsRetry->setAccessibleName(QStringLiteral("统计加载失败，点击重试"));
    m_statsRetry->setOnTap([self] {
        if (self) {
            auto loading = self->loadContractStats();
            Q_UNUSED(loading);
        }
    });
    stats->addWidget(m_statsRetry);
    // The order must match the values listed in renderStats, which fills the tiles by index:
    // total, active, expiring soon, amount. A tile added here needs a value there, or the index
    // runs past the end of that list.
    const QList<std::pair<Glyph, QString>> tiles{{Glyph::document, QStringLiteral("合同总数")},
                                                 {Glyph::checkCircle, QStringLiteral("生效中")},
                                                 {Glyph::warning, QStringLiteral("即将到期")},
                                                 {Glyph::payment, QStringLiteral("总金额")}};
    for (const auto &[glyph, name] : tiles) {
        auto *tile = new StatTile(glyphIcon(glyph), name, QStringLiteral("--"), this);
        tile->setObjectName(QStringLiteral("statTile"));
        m_tiles.append(tile);
        stats->addWidget(tile, 1);
    }
    column->addLayout(stats);

    // filters
    auto *filters = new QHBoxLayout;
    filters->setSpacing(12);
    m_statusSelect = filterDropdown(contractStatuses(), &contractStatusLabel, QStringLiteral("全部状态"),
                                    [self](std::optional<QString> key) {
        if (self)
            self->setStatusFilter(key);
    }, this);
    m_statusSelect->setObjectName(QStringLiteral("statusFilter"));
    m_statusSelect->setFixedWidth(140);
    filters->addWidget(m_statusSelect);
    m_typeSelect = filterDropdown(contractTypes(), &contractTypeLabel, QStringLiteral("全部类型"),
                                  [self](std::optional<QString> key) {
        if (self)
            self->setTypeFilter(key);
    }, this);
    m_typeSelect->setObjectName(QStringLiteral("typeFilter"));
    m_typeSelect->setFixedWidth(160);
    filters->addWidget(m_typeSelect);
    m_searchText = new TextController(QString(), this);
    m_searchTimer = new QTimer(this);
    // Single shot and restarted by each edit, so the search runs once typing pauses. With 400 ms,
    // edits at 0 and 300 ms lead to one load at 700 ms.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(400);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        const QString text = m_searchText->text().trimmed();
        // Blank text means no search at all, not a search for an empty string. The offset goes
        // back to 0 because a page position in the old result has no meaning in the new one.
        m_search = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        m_offset = 0;
        startListLoad();
    });
    m_searchField = new SearchInput(m_searchText, QStringLiteral("搜索合同标题或编号..."), 36, [this](const QString &) {
        m_searchTimer->start();
    }, false, this);
    m_searchField->setObjectName(QStringLiteral("contractSearch"));
    m_searchField->setMinimumWidth(120);
    m_searchField->setMaximumWidth(280);
    filters->addWidget(m_searchField, 1);
    const ListBarEnd end = addListBarEnd(filters, QStringLiteral("新建合同"), [self] {
        if (self) {
            auto opening = self->openContractFormFromList(std::nullopt);
            Q_UNUSED(opening);
        }
    }, this);
    m_busy = end.busy;
    m_busy->setObjectName(QStringLiteral("listBusy"));
    m_create = end.add;
    m_create->setObjectName(QStringLiteral("createContract"));
    column->addLayout(filters);

    // content
    m_states = new ListStateStack(QStringLiteral("合同列表加载失败"), [self] {
        if (self)
            self->startListLoad();
    }, this);
    m_states->errorView()->setObjectName(QStringLiteral("contractsError"));
    m_states->retryButton()->setObjectName(QStringLiteral("retryList"));
    m_emptyView = new EmptyState(glyphIcon(Glyph::document), QStringLiteral("暂无合同"),
                                 QStringLiteral("点击上方\"新建合同\"按钮添加"), {}, {}, m_states);
    m_emptyView->setObjectName(QStringLiteral("contractsEmpty"));
    m_states->addView(m_emptyView);
    column->addWidget(m_states, 1);

    // pager
    m_pager = pagerOf(this, &AppPalette::textPrimary);
    m_pager->setObjectName(QStringLiteral("contractPager"));
    column->addWidget(m_pager);

    // Both draw calls use the tiles, filters, state stack and pager, so they have to come after
    // all of these are built. They give the page a drawn state before the first load reports back.
    render();
    renderStats();
    auto loading = reloadContractListAndStats();
    Q_UNUSED(loading);
    // Contracts a sync pull wrote locally (a new device's first pull) would
    // otherwise stay out of the list and its figures until the next filter.
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        auto reloading = reloadContractListAndStats();
        Q_UNUSED(reloading);
    });
}

// Stops a pending search here, while the page's members still exist; the timer itself is a child
// object and is deleted later by the base class.
ContractListPage::~ContractListPage()
{
    m_searchTimer->stop();
}

// Even a delay of 0 goes through the event loop, so the search never runs inside the edit that
// started it.
void ContractListPage::setSearchDelay(std::chrono::milliseconds delay)
{
    m_searchTimer->setInterval(int(delay.count()));
}

// Starts a load without waiting for it. The coroutine runs on after the task object is dropped,
// and it handles its own errors and the page's deletion.
void ContractListPage::startListLoad()
{
    auto loading = loadContractList();
    Q_UNUSED(loading);
}

// QCoro tasks start when they are called, so both requests are under way before the first wait and
// neither holds up the other. No member is touched after the waits, because the page may have been
// deleted by then.
QCoro::Task<> ContractListPage::reloadContractListAndStats()
{
    auto list = loadContractList();
    auto stats = loadContractStats();
    co_await list;
    co_await stats;
}

// Reads the query from the members, so a caller sets those first. Whatever changes the offset, a
// filter or the search must start a load: the check after the wait relies on a matching generation
// meaning that the members still hold the query that was sent.
QCoro::Task<> ContractListPage::loadContractList()
{
    QPointer<ContractListPage> self(this);
    // A newer call raises the counter and thereby retires the older ones. If load 1 answers after
    // load 2 has started, its rows or its error are dropped, however late it comes.
    const quint64 generation = ++m_listGeneration;
    ++m_listLoads;
    m_loading = true;
    // Drawn before the request so the busy state shows while waiting; rows already on screen are
    // left in place.
    render();
    const auto repository = contractRepository();
    ContractPage page;
    bool failed = false;
    try {
        auto listing = repository->list(m_offset, m_status, m_type, m_search);
        page = co_await listing;
        // A page marked as failed is turned into an exception, so it shares the logging and the
        // failure path with a request that threw.
        if (page.failed)
            throw std::runtime_error("合同列表加载失败");
    } catch (...) {
        Logger::error(QStringLiteral("加载合同列表失败"), kListTag, describeException(std::current_exception()));
        failed = true;
    }
    // The deletion test must come first, since reading m_listGeneration needs a living page. A
    // retired load leaves m_loading set, because the newer one is still running and will clear it.
    if (!self || generation != m_listGeneration)
        co_return;
    m_loading = false;
    if (!failed) {
        m_items = std::move(page.items);
        m_total = page.total;
        m_listError = false;
        m_everShown = true;
        // Records which query the rows on screen belong to. The pager takes its position from
        // here, and a failed load goes back to it.
        m_shown = Shown{m_offset, m_status, m_type, m_search};
        render();
        co_return;
    }
    // With no rows on screen the wanted query is kept, so the retry button on the error view
    // repeats the same request. With rows, the query is rolled back: if page one is shown and
    // loading page two fails, the offset returns to 0 and the next step asks for page two again.
    m_listError = true;
    if (!m_items.empty()) {
        // The rows on screen stay, and so do the offset and filters they were read with.
        m_offset = std::clamp<qint64>(m_shown.offset, 0, std::max<qint64>(0, m_total));
        m_status = m_shown.status;
        m_type = m_shown.type;
        m_search = m_shown.search;
        m_statusSelect->setValue(m_status ? QVariant(*m_status) : QVariant());
        m_typeSelect->setValue(m_type ? QVariant(*m_type) : QVariant());
        showErrorToast(this, QStringLiteral("加载合同列表失败，请稍后重试"));
    }
    render();
}

// Takes no filters, so the figures cover the contracts as the repository counts them and a filter
// change reloads only the list. Its own counter keeps a list load from retiring a statistics load.
QCoro::Task<> ContractListPage::loadContractStats()
{
    QPointer<ContractListPage> self(this);
    const quint64 generation = ++m_statsGeneration;
    const auto repository = contractRepository();
    std::optional<ContractStats> stats;
    try {
        auto reading = repository->statistics();
        stats = co_await reading;
    } catch (...) {
        Logger::error(QStringLiteral("加载合同统计失败"), kListTag, describeException(std::current_exception()));
    }
    if (!self || generation != m_statsGeneration)
        co_return;
    // A failure leaves m_stats alone: the tiles keep the last good figures beside the retry icon,
    // or "--" if there never were any.
    if (stats) {
        m_stats = std::move(stats);
        m_statsError = false;
    } else {
        // Both modes: no statistics is a failure, shown by the retry icon.
        if (!m_statsError)
            Logger::error(QStringLiteral("加载合同统计失败"), kListTag, QStringLiteral("no statistics"));
        m_statsError = true;
    }
    renderStats();
}

void ContractListPage::renderStats()
{
    m_statsRetry->setVisible(m_statsError);
    // Four entries in either case, in the order of the tiles built by the constructor.
    const QStringList values = m_stats ? QStringList{QString::number(m_stats->total), QString::number(m_stats->active),
                                                     QString::number(m_stats->expiringSoon), formatTotalAmount(*m_stats)}
                                       : QStringList{QStringLiteral("--"), QStringLiteral("--"), QStringLiteral("--"),
                                                     QStringLiteral("--")};
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles.at(i)->setValue(values.at(i));
        // A long total ("¥240,000 等2种币种") is cut in the tile.
        m_tiles.at(i)->setToolTip(values.at(i));
    }
}

// Redraws everything from the members and starts no load, so it can be called at any point once
// the widgets exist.
void ContractListPage::render()
{
    const bool hasRows = !m_items.empty();
    // The small indicator is for reloads; during the very first load, with nothing shown yet, the
    // loading view stands alone.
    m_busy->setVisible(m_loading && (hasRows || m_everShown));
    // Rows win over both loading and error, so a reload or a failed reload never blanks the list.
    // Without rows the order is loading, then empty after a success, then error.
    if (m_loading && !hasRows && !m_everShown)
        m_states->showView(m_states->loadingView());
    else if (hasRows)
        m_states->showView(m_states->rowsView());
    else if (m_loading)
        m_states->showView(m_states->loadingView());
    else if (!m_listError)
        m_states->showView(m_emptyView);
    else
        m_states->showView(m_states->errorView());

    // Skipped while a reload runs over existing rows, so their widgets are not rebuilt from the
    // same items just to show the busy state.
    if (!m_loading || !hasRows) {
        QPointer<ContractListPage> self(this);
        m_states->setRows(QStringLiteral("contractRows"), [this, self](QWidget *rows, QVBoxLayout *list) {
            for (const Contract &c : m_items) {
                // Each row's callback holds its own copy of the contract, because m_items is
                // replaced by the next successful load.
                list->addWidget(new ContractListRow(c, [self, c] {
                    if (self) {
                        auto opening = self->openContractFormFromList(c);
                        Q_UNUSED(opening);
                    }
                }, rows));
            }
        });
    }

    // A total of exactly one page needs no pager.
    m_pager->setVisible(m_total > pageSize);
    // The position describes the rows on screen, while the steps below follow the wanted offset.
    // The two differ during a page change, until the load succeeds or is rolled back.
    m_pager->setPosition(m_shown.offset, m_total, pageSize);
    m_pager->setSteps(m_offset > 0, m_offset + pageSize < m_total);
}

// Read from the widgets rather than from m_items, so the answer is what is on screen.
QList<ContractListRow *> ContractListPage::rows() const
{
    return m_states->rowsView()->findChildren<ContractListRow *>();
}

// Sets the dropdown as well, so a call from code and a pick by the user end in the same state. The
// offset is reset because the new result may be shorter than the current position.
void ContractListPage::setStatusFilter(const std::optional<QString> &status)
{
    m_status = status;
    m_statusSelect->setValue(status ? QVariant(*status) : QVariant());
    m_offset = 0;
    startListLoad();
}

void ContractListPage::setTypeFilter(const std::optional<QString> &type)
{
    m_type = type;
    m_typeSelect->setValue(type ? QVariant(*type) : QVariant());
    m_offset = 0;
    startListLoad();
}

void ContractListPage::previousPage()
{
    if (m_offset <= 0)
        return;
    // An offset smaller than one page goes to 0, not below. The inner max keeps the upper bound
    // from falling under the lower one, which std::clamp requires.
    m_offset = std::clamp<qint64>(m_offset - pageSize, 0, std::max<qint64>(0, m_total));
    startListLoad();
}

void ContractListPage::nextPage()
{
    // The same test that enables the forward step in render: when the offset plus one page equals
    // the total, the last page is already reached.
    if (m_offset + pageSize >= m_total)
        return;
    // Moves the wanted offset at once, so two quick calls advance two pages, and only the second
    // load's result is shown.
    m_offset += pageSize;
    startListLoad();
}

// Opens the form for a new contract when given none, else for editing, and reloads only after a
// save; a dismissed form leaves the list as it is.
QCoro::Task<> ContractListPage::openContractFormFromList(std::optional<Contract> contract)
{
    QPointer<ContractListPage> self(this);
    // Shared between this coroutine and the form's callback, so the flag stays valid for whichever
    // of them lives longer.
    auto amountKept = std::make_shared<bool>(false);
    ContractFormArgs args;
    args.contract = std::move(contract);
    args.onAmountNotCleared = [amountKept] { *amountKept = true; };
    auto showing = ContractFormDialog::show(this, std::move(args));
    const bool saved = co_await showing;
    if (!saved || !self)
        co_return;
    // Refreshing the hub's tab replaces this page, so the warning is shown on the hub, before the
    // refresh, and nothing of the page is used afterwards.
    if (self->m_hub) {
        // The hub builds a fresh page that loads itself; this one is going.
        QPointer<ClientHub> hub = self->m_hub;
        if (*amountKept)
            showWarningToast(hub, QStringLiteral("合同信息已更新，但金额未能清空：服务器暂不支持清空金额"));
        hub->refreshContractsTab();
        co_return;
    }
    if (*amountKept)
        showWarningToast(this, QStringLiteral("合同信息已更新，但金额未能清空：服务器暂不支持清空金额"));
    // Both are reloaded, since a saved contract can change the counts and the total amount as well
    // as its row.
    auto reloading = reloadContractListAndStats();
    co_await reloading;
}

} // namespace corvana

#include "moc_contract_list_page.cpp"
