/*
 * Shows quotations as a paged list with status filter, search, sorting and the actions on a row.
 * The status and the offset go to the data source and need a new load, while search and sorting
 * work on the loaded page alone and need only a redraw. load() fetches one page into the shared
 * rows and total, render() picks the visible state and updates the controls, and renderRows()
 * rebuilds the cards, so a change to the rows, the search or the order needs both render calls.
 * Send, delete, detail and wizard run as coroutines that end in a reload and a notice to the other
 * listeners.
 */
#include "app/crm/quotes/ui/quotations_section.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/revision_notifier.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/quotes/quote_data_source.h"
#include "app/crm/quotes/ui/quotation_detail_dialog.h"
#include "app/crm/quotes/ui/quotation_wizard.h"
#include "app/crm/quotes/ui/quote_view.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/list_page_parts.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

// Tags this section's log entries, and is also handed to the send and delete changes.
const QString kSectionTag = QStringLiteral("QuotationList");

// The narrow strip in the status colour at the card's left.
class StatusStrip : public QWidget
{
public:
    StatusStrip(QString status, QWidget *parent) : QWidget(parent), m_status(std::move(status)) { setFixedWidth(4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up on each paint, so a changed palette takes effect with the next
        // repaint.
        p.setBrush(quotationStatusColor(m_status, AppPalette::of(this)));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QString m_status;
};

// Pairs a chip's label with the status it filters by, where nullopt means no filter. render()
// matches chips to entries by index, so the chips must be created in exactly this order.
const std::array<std::pair<QString, std::optional<QString>>, 4> &chipTable()
{
    static const std::array<std::pair<QString, std::optional<QString>>, 4> table{{
        {QStringLiteral("全部"), std::nullopt},
        {QStringLiteral("草稿"), QStringLiteral("draft")},
        {QStringLiteral("已发送"), QStringLiteral("sent")},
        {QStringLiteral("已接受"), QStringLiteral("approved")},
    }};
    return table;
}

// The order here is the order of the entries in the sort dropdown. A new sort value needs an entry
// here, a label and a case in visibleQuotations().
constexpr std::array<QuotationListSort, 6> kSorts{QuotationListSort::defaultOrder, QuotationListSort::amountDesc,
                                                  QuotationListSort::amountAsc,    QuotationListSort::createdDesc,
                                                  QuotationListSort::createdAsc,   QuotationListSort::validUntilAsc};

// createdAsc's order: earliest first, rows without a time after the others.
bool createdBefore(const Quotation &a, const Quotation &b)
{
    if (a.createdAt && b.createdAt)
        return *a.createdAt < *b.createdAt;
    // Two rows without a time are not before each other in either direction, so they count as
    // equal. std::stable_sort needs that consistency and then leaves them in page order.
    return a.createdAt.has_value() && !b.createdAt.has_value();
}

} // namespace

QString quotationListSortLabel(QuotationListSort sort)
{
    switch (sort) {
    case QuotationListSort::defaultOrder:
        return QStringLiteral("默认排序");
    case QuotationListSort::amountDesc:
        return QStringLiteral("金额从高到低");
    case QuotationListSort::amountAsc:
        return QStringLiteral("金额从低到高");
    case QuotationListSort::createdDesc:
        return QStringLiteral("报价日期从新到旧");
    case QuotationListSort::createdAsc:
        return QStringLiteral("报价日期从旧到新");
    case QuotationListSort::validUntilAsc:
        return QStringLiteral("有效期从近到远");
    }
    // Reached only for a number that matches no enumerator, which a cast from int can produce. The
    // switch has no default, so a compiler can warn when a new enumerator lacks its label.
    return {};
}

// Works on copies and leaves the rows passed in untouched, so clearing the search or going back to
// the default order restores the page as it was loaded.
std::vector<Quotation> visibleQuotations(const std::vector<Quotation> &rows, const QString &search,
                                         QuotationListSort sort)
{
    const QString q = search.trimmed().toLower();
    std::vector<Quotation> out;
    for (const Quotation &row : rows) {
        // An empty search keeps every row. A missing customer name is treated as an empty string,
        // which cannot contain a non-empty search, so such a row is found by its number alone.
        if (q.isEmpty() || row.quoteNumber.toLower().contains(q) || row.customerName.value_or(QString()).toLower().contains(q))
            out.push_back(row);
    }
    switch (sort) {
    case QuotationListSort::defaultOrder:
        break;
    case QuotationListSort::amountDesc:
        // Stable sorting keeps rows with equal totals in the order they were loaded, so they do
        // not swap places between two redraws.
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.total > b.total; });
        break;
    case QuotationListSort::amountAsc:
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.total < b.total; });
        break;
    case QuotationListSort::createdAsc:
        std::stable_sort(out.begin(), out.end(), createdBefore);
        break;
    case QuotationListSort::createdDesc:
        // Swapping the arguments reverses the whole order, including the rows without a time: for
        // 10:00, none and 12:00 the result is none, 12:00, 10:00.
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return createdBefore(b, a); });
        break;
    case QuotationListSort::validUntilAsc:
        std::stable_sort(out.begin(), out.end(), [](const Quotation &a, const Quotation &b) {
            // The earliest end of validity comes first. A row without a date follows all dated
            // ones, and two such rows keep their loaded order.
            if (a.validUntil && b.validUntil)
                return *a.validUntil < *b.validUntil;
            return a.validUntil.has_value() && !b.validUntil.has_value();
        });
        break;
    }
    return out;
}

// ---------------------------------------------------------------- row

QuotationListRow::QuotationListRow(Quotation quotation, std::function<void()> onOpen, std::function<void()> onSend,
                                   std::function<void()> onDelete, QWidget *parent)
    : CorvanaCard(new QWidget, CorvanaCardVariant::interactive, std::move(onOpen), false, parent)
    , m_quotation(std::move(quotation))
{
    setObjectName(QStringLiteral("quotationRow"));
    // A row is as tall as its lines; the list's stretch takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleName(m_quotation.quoteNumber);
    // Refers to the member because the constructor's parameter has already been moved from and no
    // longer holds the data.
    const Quotation &q = m_quotation;
    QWidget *body = child();
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new StatusStrip(q.status, body));
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(toneLabel(q.quoteNumber, 14, QFont::DemiBold, [](const AppPalette &p) { return p.textPrimary; }, body));
    first->addWidget(new QuotationStatusPill(q.status, body));
    first->addStretch();
    left->addLayout(first);
    left->addWidget(toneLabel(quotationClientDisplay(q) + QStringLiteral(" · 有效期至 ") + formatQuotationDate(q.validUntil),
                              12, QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, body));
    left->addWidget(toneLabel(QStringLiteral("报价日期 ") + formatQuotationDateLocal(q.createdAt), 12, QFont::Normal,
                              [](const AppPalette &p) { return p.textTertiary; }, body));
    // The stretch of 1 gives the spare width to the text column, so the amount and the buttons
    // stay together at the right edge.
    row->addLayout(left, 1);
    auto *amount = toneLabel(QStringLiteral("¥") + moneyFormat(q.total), 16, QFont::Bold,
                             [](const AppPalette &p) { return p.textPrimary; }, body);
    amount->setObjectName(QStringLiteral("quotationTotal"));
    amount->setWordWrap(false);
    row->addWidget(amount, 0, Qt::AlignVCenter);
    // Sending and deleting are offered for drafts only. For another status no button is created,
    // and both callbacks are dropped together with the constructor's parameters.
    if (q.status == u"draft") {
        m_send = new IconButton(Glyph::arrowForward, 18, &AppPalette::accent, body);
        m_send->setObjectName(QStringLiteral("sendQuotation"));
        m_send->setToolTip(QStringLiteral("发送"));
        // The button shows only an icon, so the accessible name is what a screen reader can
        // announce.
        m_send->setAccessibleName(QStringLiteral("发送"));
        m_send->setOnTap(std::move(onSend));
        row->addWidget(m_send);
        m_delete = new IconButton(Glyph::trash, 18, &AppPalette::danger, body);
        m_delete->setObjectName(QStringLiteral("deleteQuotation"));
        m_delete->setToolTip(QStringLiteral("删除"));
        m_delete->setAccessibleName(QStringLiteral("删除"));
        m_delete->setOnTap(std::move(onDelete));
        row->addWidget(m_delete);
    }
}

QStringList QuotationListRow::texts() const
{
    QStringList out = shownTexts(this);
    // Pill texts are appended after all others, whatever their place on the card, so a caller
    // should not read positions on screen from the order of this list.
    for (const auto *pill : findChildren<QuotationStatusPill *>())
        out.append(pill->text());
    return out;
}

// ---------------------------------------------------------------- section

QuotationsSection::QuotationsSection(std::optional<QString> customerId, std::optional<QString> customerName,
                                     std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_customerId(customerId && !customerId->isEmpty() ? customerId : std::nullopt)
    , m_customerName(std::move(customerName))
    , m_onChanged(std::move(onChanged))
    , m_source(quoteDataSource())
{
    // The initialiser list has already turned an empty customer id into nullopt. From here on a
    // single test tells a section for one customer from the one for all.
    setObjectName(QStringLiteral("quotationsSection"));
    // The callbacks below can outlive the section, so they hold this guarded pointer and do
    // nothing once it is null.
    QPointer<QuotationsSection> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    for (const auto &[label, status] : chipTable()) {
        // A plain local copy for the lambda to capture, as structured bindings cannot be captured
        // before C++20.
        const std::optional<QString> value = status;
        auto *chip = new ToggleChip(label, m_status == value, [self, value] {
            if (self)
                self->setStatusFilter(value);
        }, this);
        chip->setObjectName(QStringLiteral("statusChip"));
        m_chips.append(chip);
        first->addWidget(chip);
    }
    // Shared by the button in the bar and the one in the empty view. The task is dropped on
    // purpose: a QCoro coroutine runs on without its task object, and Q_UNUSED quiets the warning
    // about the unused local.
    auto openWizardAction = [self] {
        if (self) {
            auto opening = self->openWizard();
            Q_UNUSED(opening);
        }
    };
    const ListBarEnd end = addListBarEnd(first, QStringLiteral("新建报价"), openWizardAction, this);
    m_busy = end.busy;
    m_busy->setObjectName(QStringLiteral("quotationsBusy"));
    m_create = end.add;
    m_create->setObjectName(QStringLiteral("createQuotation"));
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(12);
    m_search = new SearchInput(QStringLiteral("在本页内搜索报价编号 / 客户名"), 36, [self](const QString &text) {
        if (self)
            self->setSearchText(text);
    }, false, this);
    m_search->setObjectName(QStringLiteral("quotationSearch"));
    m_search->setFixedWidth(260);
    second->addWidget(m_search);
    FormDropdown::Options sort;
    // The options travel as plain ints inside QVariant, and the two callbacks below cast them back
    // to the enum.
    for (QuotationListSort s : kSorts)
        sort.items.append(int(s));
    sort.value = int(QuotationListSort::defaultOrder);
    sort.labelOf = [](const QVariant &v) { return quotationListSortLabel(QuotationListSort(v.toInt())); };
    sort.onChanged = [self](const QVariant &v) {
        // An invalid variant stands for no choice and falls back to the default order, rather than
        // depending on what toInt() returns for it.
        if (self)
            self->setSort(v.isValid() ? QuotationListSort(v.toInt()) : QuotationListSort::defaultOrder);
    };
    m_sortSelect = new FormDropdown(std::move(sort), this);
    m_sortSelect->setObjectName(QStringLiteral("quotationSort"));
    m_sortSelect->setFixedWidth(176);
    second->addWidget(m_sortSelect);
    second->addStretch();
    column->addLayout(second);
    m_matchLine = toneLabel(QString(), 12, QFont::Normal, [](const AppPalette &p) { return p.textTertiary; }, this);
    m_matchLine->setObjectName(QStringLiteral("matchLine"));
    column->addWidget(m_matchLine);

    m_states = new ListStateStack(QStringLiteral("报价单加载失败"), [self] {
        if (self)
            self->startLoad();
    }, this);
    m_states->errorView()->setObjectName(QStringLiteral("quotationsError"));
    m_states->retryButton()->setObjectName(QStringLiteral("retryQuotations"));
    // The hint differs because a section bound to a customer is empty for that customer only,
    // while the general one has no quotations under the current filter.
    m_emptyView = new EmptyState(glyphIcon(Glyph::receipt), QStringLiteral("暂无报价单"),
                                 m_customerId ? QStringLiteral("该客户暂无报价单，点击\"新建报价\"开始")
                                              : QStringLiteral("点击右上角\"新建报价\"为客户生成报价单"),
                                 QStringLiteral("新建报价"), openWizardAction, m_states);
    m_emptyView->setObjectName(QStringLiteral("quotationsEmpty"));
    m_states->addView(m_emptyView);
    m_noMatchView = new EmptyState(glyphIcon(Glyph::searchOff), QStringLiteral("当前页没有匹配的报价单"),
                                   QStringLiteral("搜索只覆盖已加载的当前页。可换个关键字，或切换状态筛选 / 翻页后再试。"),
                                   {}, {}, m_states);
    m_noMatchView->setObjectName(QStringLiteral("quotationsNoMatch"));
    m_states->addView(m_noMatchView);
    column->addWidget(m_states, 1);

    m_pager = pagerOf(this, &AppPalette::accent);
    m_pager->setObjectName(QStringLiteral("quotationPager"));
    column->addWidget(m_pager);

    // Reloads when quotations change elsewhere. The flag skips the signal this section causes
    // itself in notifyChanged(), whose callers have already started a load. Passing this as
    // context ends the connection with the section.
    connect(&quotationsChanged(), &RevisionNotifier::changed, this, [this] {
        if (!m_suppress)
            startLoad();
    });
    // Comes after all widgets exist, because render() touches the chips, match line, state views
    // and pager without null checks. The load goes last, as it calls render() again at once.
    render();
    renderRows();
    startLoad();
}

QuotationsSection::~QuotationsSection() = default;

void QuotationsSection::startLoad()
{
    // Starts the load without waiting. QCoro tasks begin running when called, so the loading state
    // is already on screen when this returns.
    auto loading = reloadQuotationList();
    Q_UNUSED(loading);
}

QCoro::Task<> QuotationsSection::reloadQuotationList()
{
    // A load from outside has not moved its page yet, so false allows load() one correction of the
    // offset.
    co_await load(false);
}

QCoro::Task<> QuotationsSection::load(bool repaged)
{
    // The rows on screen stay during a reload; only an empty section shows the spinner.
    QPointer<QuotationsSection> self(this);
    // Each load takes a new number, and only the holder of the latest may store its answer. If
    // load 4 starts while 3 is waiting, the answer of 3 is discarded even when it arrives last, so
    // an old filter cannot overwrite a new one.
    const quint64 generation = ++m_generation;
    ++m_loads;
    m_loading = true;
    render();
    // The local copy keeps the data source alive across the wait, even if the section and its own
    // pointer are destroyed meanwhile.
    const auto source = m_source;
    QuotationPage page;
    try {
        auto listing = source->listQuotations(m_customerId, pageSize, m_status, m_offset);
        page = co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("加载报价单失败"), kSectionTag, describeException(std::current_exception()));
        // An exception becomes the same flag that a page can carry itself, so the code below has a
        // single failure path.
        page.loadFailed = true;
    }
    // The pointer must be tested first, since m_generation belongs to an object that may be gone.
    // An outdated load also leaves m_loading alone, because the newer one is still running and
    // will clear it.
    if (!self || generation != m_generation)
        co_return;
    if (!page.loadFailed && page.quotations.empty() && m_offset > 0 && !repaged) {
        // Past the last page (its only row went): the new last page, once.
        m_offset = page.total < 1 ? 0 : ((page.total - 1) / pageSize) * pageSize;
        m_total = page.total;
        // Passing true stops a second correction, so a source that keeps returning an empty page
        // with a positive total cannot cause an endless loop. Nothing is touched after the wait,
        // as the nested load has done the drawing and the section may be gone.
        co_await load(true);
        co_return;
    }
    m_loading = false;
    if (!page.loadFailed) {
        // The rows and the total must be stored before the two render calls, which read them to
        // choose the view, the counts and the pager.
        m_rows = std::move(page.quotations);
        m_total = page.total;
        m_failed = false;
        render();
        renderRows();
        co_return;
    }
    m_failed = true;
    // A failure with rows on screen is told by a toast and the rows stay. Without rows there is no
    // toast, because render() then shows the error view with its retry button.
    if (!m_rows.empty()) {
        if (m_offset > 0)
            m_offset = std::clamp<qint64>(m_offset - pageSize, 0, std::max<qint64>(0, m_total));
        showErrorToast(this, QStringLiteral("加载失败，请稍后重试"));
    }
    // The cards are not rebuilt here, as a failed load has not changed the rows.
    render();
}

std::vector<Quotation> QuotationsSection::visibleRows() const
{
    return visibleQuotations(m_rows, m_searchText, m_sort);
}

void QuotationsSection::render()
{
    const bool hasRows = !m_rows.empty();
    // The small ring marks a reload over existing rows. An empty section has the large loading
    // view instead, so the two do not appear together.
    m_busy->setVisible(m_loading && hasRows);
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(chipTable().at(std::size_t(i)).second == m_status);
    const std::vector<Quotation> visible = visibleRows();
    const bool spinner = m_loading && !hasRows;
    m_matchLine->setVisible(!m_searchText.trimmed().isEmpty() && !spinner);
    // Both numbers concern the loaded page: m_rows is what was fetched, not the total on the
    // server.
    m_matchLine->setPlainText(QStringLiteral("在当前页 ") + QString::number(m_rows.size()) + QStringLiteral(" 条中匹配 ")
                              + QString::number(visible.size()) + QStringLiteral(" 条"));
    // The order of the tests matters. Loading comes before failure, so a retry shows the spinner
    // although m_failed stays set until a load succeeds. Failure comes before empty, so an error
    // is not taken for a list without quotations. The last two cases both have rows and differ in
    // whether the search left some.
    if (spinner)
        m_states->showView(m_states->loadingView());
    else if (m_failed && !hasRows)
        m_states->showView(m_states->errorView());
    else if (!hasRows)
        m_states->showView(m_emptyView);
    else if (visible.empty())
        m_states->showView(m_noMatchView);
    else
        m_states->showView(m_states->rowsView());

    m_pager->setVisible(hasRows && m_total > pageSize);
    m_pager->setPosition(m_offset, m_total, pageSize);
    // Backward needs an offset of at least 1, forward needs rows beyond this page. With a page
    // size of 20 and a total of 45, offset 20 allows a next page (40 < 45) and offset 40 does not
    // (60 < 45 fails).
    m_pager->setSteps(m_offset >= 1, m_offset + pageSize < m_total);
}

void QuotationsSection::renderRows()
{
    QPointer<QuotationsSection> self(this);
    m_states->setRows(QStringLiteral("quotationRows"), [this, self](QWidget *rows, QVBoxLayout *list) {
        for (const Quotation &q : visibleRows()) {
            // The callbacks copy the id or the whole quotation, because the vector behind q is a
            // temporary that ends with the loop while the card lives on.
            list->addWidget(new QuotationListRow(q, [self, id = q.id] {
                if (self) {
                    auto opening = self->openDetail(id);
                    Q_UNUSED(opening);
                }
            }, [self, q] {
                if (self) {
                    auto sending = self->markSent(q);
                    Q_UNUSED(sending);
                }
            }, [self, q] {
                if (self) {
                    auto deleting = self->deleteDraft(q);
                    Q_UNUSED(deleting);
                }
            }, rows));
        }
    });
}

QList<QuotationListRow *> QuotationsSection::rows() const
{
    // Reads the cards from the widget tree, so there is no second list to keep in step when they
    // are rebuilt.
    return m_states->rowsView()->findChildren<QuotationListRow *>();
}

void QuotationsSection::setStatusFilter(std::optional<QString> status)
{
    m_status = std::move(status);
    // An offset belongs to the list of one filter and means nothing in another, so a new filter
    // starts at its first page. The render() below moves the chip selection at once, and the old
    // rows stay until the answer arrives.
    m_offset = 0;
    render();
    startLoad();
}

void QuotationsSection::setSort(QuotationListSort sort)
{
    m_sort = sort;
    // Lets code set the order and have the dropdown follow, while a value it already shows is not
    // written again.
    if (m_sortSelect->value().toInt() != int(sort))
        m_sortSelect->setValue(int(sort));
    render();
    renderRows();
}

void QuotationsSection::setSearchText(const QString &text)
{
    // Text that is already in the field is not set again, as that could move the cursor during
    // typing. The search is stored as typed, and trimming happens where it is used.
    if (m_search->text() != text)
        m_search->setText(text);
    m_searchText = text;
    render();
    renderRows();
}

void QuotationsSection::previousPage()
{
    if (m_offset < 1)
        return;
    // The clamp keeps the offset from going below 0 when less than one page lies before it, and
    // the inner max keeps the upper bound valid if the total were negative.
    m_offset = std::clamp<qint64>(m_offset - pageSize, 0, std::max<qint64>(0, m_total));
    startLoad();
}

void QuotationsSection::nextPage()
{
    // The counterpart of the condition that enables the button, so a direct call cannot pass the
    // end: offset 20 with a page size of 20 and a total of 40 stays where it is.
    if (m_offset + pageSize >= m_total)
        return;
    m_offset += pageSize;
    startLoad();
}

void QuotationsSection::notifyChanged()
{
    if (m_onChanged)
        m_onChanged();
    // Covers only handlers that run inside bump(). The callback above runs before the flag is set,
    // so a change signalled from there still reloads this section.
    m_suppress = true;
    try {
        quotationsChanged().bump();
    } catch (...) {
        // Resets the flag before passing the exception on; left set, it would make the section
        // ignore every later change from elsewhere.
        m_suppress = false;
        throw;
    }
    m_suppress = false;
}

QCoro::Task<> QuotationsSection::openDetail(QString quotationId)
{
    QPointer<QuotationsSection> self(this);
    auto showing = QuotationDetailDialog::show(this, std::move(quotationId));
    const bool changed = co_await showing;
    if (!self)
        co_return;
    // Reloads whenever the dialog closes, even without a reported change, so the list catches up
    // with the server. The others are told only of a real change.
    startLoad();
    if (changed)
        notifyChanged();
}

// Takes the quotation by value, since the card it came from can be rebuilt while the confirmation
// is open.
QCoro::Task<> QuotationsSection::markSent(Quotation quotation)
{
    QPointer<QuotationsSection> self(this);
    auto asking = confirmQuotationSend(this, quotation.quoteNumber);
    const bool confirmed = co_await asking;
    // Checks the section before anything else, because it may have been closed behind the dialog,
    // and the calls below use its members.
    if (!self || !confirmed)
        co_return;
    auto sending = runQuoteChange(this, quotationSendChange(m_source, quotation.id, kSectionTag));
    const bool sent = co_await sending;
    if (!self || !sent)
        co_return;
    // The reload comes first and by itself, because notifyChanged() suppresses the one its own
    // signal would start.
    startLoad();
    notifyChanged();
}

QCoro::Task<> QuotationsSection::deleteDraft(Quotation quotation)
{
    QPointer<QuotationsSection> self(this);
    auto asking = confirmQuotationDelete(this, quotation.quoteNumber);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    auto deleting = runQuoteChange(this, quotationDeleteChange(m_source, quotation.id, kSectionTag));
    const bool deleted = co_await deleting;
    if (!self || !deleted)
        co_return;
    // If this was the only row of the last page, the reload comes back empty and load() moves to
    // the page before.
    startLoad();
    notifyChanged();
}

QCoro::Task<> QuotationsSection::openWizard()
{
    QPointer<QuotationsSection> self(this);
    // Passes on the section's customer, so a wizard opened from a customer's list receives that
    // customer, and one from the general list receives no id.
    auto showing = QuotationWizard::show(this, m_customerId, m_customerName);
    const bool created = co_await showing;
    if (!self || !created)
        co_return;
    startLoad();
    notifyChanged();
}

} // namespace corvana

#include "moc_quotations_section.cpp"
