/*
 * Fills the product tab and keeps it in step with the data source. A reload brings the list into
 * m_products; the form and the archive question lead to another reload once something was changed.
 * render() picks the visible view and rebuilds the rows from m_products, m_searchText, m_loading
 * and m_loadFailed, so these are set first and render() is called after. The coroutines hold a
 * QPointer to the page and test it before they touch the page again after a wait, since the page
 * can be destroyed meanwhile.
 */
#include "app/crm/quotes/ui/product_catalog_page.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/quotes/quote_data_source.h"
#include "app/crm/quotes/ui/product_form_dialog.h"
#include "app/crm/quotes/ui/quote_view.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/list_page_parts.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kCatalogTag = QStringLiteral("ProductCatalog");

} // namespace

// The comparison is exact and case-sensitive: "Product" is no match for "product" and gets the
// warning colour, as an unknown or empty type does.
QColor productTypeColor(const QString &type, const AppPalette &p)
{
    if (type == u"product")
        return p.success;
    if (type == u"service")
        return p.info;
    return p.warning;
}

// The base card receives an empty QWidget as its content, which the body gets back through child()
// and fills. The text comes from m_product, since the parameter has been moved from by then.
ProductCatalogRow::ProductCatalogRow(Product product, std::function<void()> onOpen, std::function<void()> onArchive,
                                     QWidget *parent)
    : CorvanaCard(new QWidget, CorvanaCardVariant::interactive, std::move(onOpen), false, parent)
    , m_product(std::move(product))
{
    setObjectName(QStringLiteral("productRow"));
    // A row is as tall as its lines; the list's stretch takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleName(m_product.name);
    QWidget *body = child();
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *name = toneLabel(m_product.name, 14, QFont::DemiBold, [](const AppPalette &p) { return p.textPrimary; }, body);
    name->setObjectName(QStringLiteral("productName"));
    name->setMaxLines(1);
    name->setWordWrap(false);
    first->addWidget(name, 0);
    // A copy for the colour function, which runs with a palette handed to it and so must not
    // depend on a local of this constructor.
    const QString type = m_product.type;
    m_typeChip = new ToneChip(ProductType::label(type), [type](const AppPalette &p) { return productTypeColor(type, p); },
                              false, std::nullopt, body);
    m_typeChip->setObjectName(QStringLiteral("productType"));
    first->addWidget(m_typeChip);
    first->addStretch();
    left->addLayout(first);
    // A missing code and an empty one are treated alike: no SKU line, so the row gets shorter
    // instead of showing a bare prefix.
    if (m_product.code && !m_product.code->isEmpty()) {
        auto *code = toneLabel(QStringLiteral("SKU: ") + *m_product.code, 12, QFont::Normal,
                               [](const AppPalette &p) { return p.textTertiary; }, body);
        code->setObjectName(QStringLiteral("productCode"));
        code->setWordWrap(false);
        left->addWidget(code);
    }
    // One chip per attribute in stored order, for instance "版本: Pro". Without attributes no
    // container is made, so the column gets no blank line.
    if (!m_product.attributes.empty()) {
        auto *chips = new QWidget(body);
        auto *flow = new QHBoxLayout(chips);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
        for (const auto &[key, value] : m_product.attributes)
            flow->addWidget(new ToneChip(key + QStringLiteral(": ") + value,
                                         [](const AppPalette &p) { return p.textSecondary; }, true, std::nullopt, chips));
        flow->addStretch();
        left->addWidget(chips);
    }
    // Stretch 1 hands spare width to the name side; the price column and the archive icon keep the
    // width they ask for.
    row->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    auto *price = toneLabel(QStringLiteral("¥") + moneyFormat(m_product.basePrice), 14, QFont::Bold,
                            [](const AppPalette &p) { return p.textPrimary; }, body);
    price->setObjectName(QStringLiteral("productPrice"));
    // Unwrapped: a wrapping price asks for a line per character in a narrow column.
    price->setWordWrap(false);
    right->addWidget(price, 0, Qt::AlignRight);
    if (m_product.unitOfMeasure && !m_product.unitOfMeasure->isEmpty()) {
        auto *unit = toneLabel(QStringLiteral("/") + *m_product.unitOfMeasure, 12, QFont::Normal,
                               [](const AppPalette &p) { return p.textTertiary; }, body);
        unit->setWordWrap(false);
        right->addWidget(unit, 0, Qt::AlignRight);
    }
    right->addStretch();
    row->addLayout(right);
    m_archive = new IconButton(Glyph::inventory, 18, &AppPalette::textSecondary, body);
    m_archive->setObjectName(QStringLiteral("archiveProduct"));
    m_archive->setToolTip(QStringLiteral("归档"));
    m_archive->setAccessibleName(QStringLiteral("归档"));
    m_archive->setOnTap(std::move(onArchive));
    row->addWidget(m_archive, 0, Qt::AlignVCenter);
}

ProductCatalogPage::ProductCatalogPage(QWidget *parent)
    : QWidget(parent)
    , m_source(quoteDataSource())
{
    setObjectName(QStringLiteral("productCatalogPage"));
    // The callbacks below capture this guarded pointer instead of `this`: it turns null when the
    // page is destroyed, and a late call then does nothing.
    QPointer<ProductCatalogPage> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    m_search = new SearchInput(QStringLiteral("搜索产品名称 / SKU"), 36, [self](const QString &text) {
        if (self)
            self->setSearchText(text);
    }, false, this);
    m_search->setObjectName(QStringLiteral("productSearch"));
    m_search->setMaximumWidth(320);
    bar->addWidget(m_search, 1);
    // Shared by the add button and the button of the empty view. No product means the form opens
    // for a new one.
    auto openNew = [self] {
        if (self) {
            auto opening = self->openProductDialog(std::nullopt);
            Q_UNUSED(opening);
        }
    };
    const ListBarEnd end = addListBarEnd(bar, QStringLiteral("新增产品"), openNew, this);
    m_busy = end.busy;
    m_busy->setObjectName(QStringLiteral("catalogBusy"));
    m_add = end.add;
    m_add->setObjectName(QStringLiteral("addProduct"));
    column->addLayout(bar);

    m_states = new ListStateStack(QStringLiteral("产品目录加载失败"), [self] {
        if (self)
            self->startReload();
    }, this);
    m_states->errorView()->setObjectName(QStringLiteral("catalogError"));
    m_states->retryButton()->setObjectName(QStringLiteral("retryCatalog"));
    // Two separate views for "nothing to show": this one invites the user to add a first product,
    // the next one is for a search without a match and has no button.
    m_emptyView = new EmptyState(glyphIcon(Glyph::inbox), QStringLiteral("产品库为空"),
                                 QStringLiteral("点击右上角\"新增产品\"，维护可报价的产品与服务"),
                                 QStringLiteral("新增产品"), openNew, m_states);
    m_emptyView->setObjectName(QStringLiteral("catalogEmpty"));
    m_states->addView(m_emptyView);
    m_noMatchView = new EmptyState(glyphIcon(Glyph::inbox), QStringLiteral("未找到匹配产品"),
                                   QStringLiteral("换个关键字试试"), {}, {}, m_states);
    m_noMatchView->setObjectName(QStringLiteral("catalogNoMatch"));
    m_states->addView(m_noMatchView);
    column->addWidget(m_states, 1);

    // Has to come last, as render() uses the ring, the stack and both empty views. m_loading
    // starts as true with no products, so the first thing shown is the loading view.
    render();
    startReload();
}

// Starts a load without waiting for it, for callers that are no coroutines. The task object may go
// out of scope here; reloadProductCatalog() handles its own errors, so no result is lost.
void ProductCatalogPage::startReload()
{
    auto loading = reloadProductCatalog();
    Q_UNUSED(loading);
}

void ProductCatalogPage::setSearchText(const QString &text)
{
    // When the call comes from the field's own callback the text is already there and is not
    // written again. A call from code brings the field in line with the filter.
    if (m_search->text() != text)
        m_search->setText(text);
    m_searchText = text;
    render();
}

std::vector<Product> ProductCatalogPage::filteredProducts() const
{
    // Case and outer blanks don't count: " PRO " becomes "pro" and finds "CRM Pro". Blanks alone
    // give an empty query and so the full list.
    const QString q = m_searchText.trimmed().toLower();
    if (q.isEmpty())
        return m_products;
    std::vector<Product> out;
    for (const Product &p : m_products) {
        // A product without a code is searched as if its code were empty, which can't contain the
        // non-empty query, so its name decides.
        if (p.name.toLower().contains(q) || p.code.value_or(QString()).toLower().contains(q))
            out.push_back(p);
    }
    return out;
}

QCoro::Task<> ProductCatalogPage::reloadProductCatalog()
{
    QPointer<ProductCatalogPage> self(this);
    // Each load takes the next number, and an answer counts only while its number is still the
    // newest. If load 2 starts while load 1 is waiting, the answer of load 1 finds 1 != 2 and is
    // dropped, even if it arrives last.
    const quint64 generation = ++m_generation;
    ++m_loads;
    m_loading = true;
    // Runs before the first wait, so the loading view or the ring is up as soon as the call is
    // made.
    render();
    ProductListResult result;
    try {
        auto listing = listAllProducts(m_source);
        result = co_await listing;
    } catch (...) {
        // An exception is logged and turned into the same flag the listing can set itself, so one
        // branch below handles both kinds of failure.
        Logger::error(QStringLiteral("加载产品目录失败"), kCatalogTag, describeException(std::current_exception()));
        result.loadFailed = true;
    }
    // The pointer is tested first because m_generation is a member of the page. An outdated load
    // leaves m_loading alone, as the newer one is still running and will clear it.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (!result.loadFailed) {
        // Products are replaced on success alone; after a failure the former list stays usable.
        m_products = std::move(result.products);
        m_loadFailed = false;
    } else {
        m_loadFailed = true;
        // With old rows still there, the toast tells of the failure. With none, render() shows the
        // error view and a toast would say it twice.
        if (!m_products.empty())
            showErrorToast(this, QStringLiteral("产品目录刷新失败，请检查网络后重试"));
    }
    render();
}

void ProductCatalogPage::render()
{
    const std::vector<Product> shown = filteredProducts();
    // The ring stands for a reload over existing products; a load with nothing to show yet uses
    // the loading view instead.
    m_busy->setVisible(m_loading && !m_products.empty());
    // The order of these tests matters. m_loadFailed keeps its value until a load succeeds, so a
    // retry after a failed first load has both flags set, and testing m_loading first shows the
    // loading view rather than the old error.
    if (m_loading && m_products.empty())
        m_states->showView(m_states->loadingView());
    else if (m_loadFailed && shown.empty())
        m_states->showView(m_states->errorView());
    else if (!shown.empty())
        m_states->showView(m_states->rowsView());
    else if (!m_searchText.isEmpty())
        m_states->showView(m_noMatchView);
    else
        m_states->showView(m_emptyView);
    if (m_loading && !m_products.empty())
        return; // the rows stay as they are until the answer

    QPointer<ProductCatalogPage> self(this);
    // `shown` is captured by reference and lives until render() returns, so the builder must be
    // run inside setRows() and not be kept for later.
    m_states->setRows(QStringLiteral("productRows"), [&shown, self](QWidget *rows, QVBoxLayout *list) {
        for (const Product &p : shown) {
            // Both callbacks own a copy of the product, so they stay valid when a reload replaces
            // m_products.
            list->addWidget(new ProductCatalogRow(p, [self, p] {
                if (self) {
                    auto opening = self->openProductDialog(p);
                    Q_UNUSED(opening);
                }
            }, [self, p] {
                if (self) {
                    auto archiving = self->confirmArchiveProduct(p);
                    Q_UNUSED(archiving);
                }
            }, rows));
        }
    });
}

QList<ProductCatalogRow *> ProductCatalogPage::rows() const
{
    return m_states->rowsView()->findChildren<ProductCatalogRow *>();
}

// The product is taken by value because the coroutine outlives the call that started it.
// Cancelling gives false and leaves the list as it is; a save is followed by a full reload, since
// the dialog reports just yes or no.
QCoro::Task<> ProductCatalogPage::openProductDialog(std::optional<Product> product)
{
    QPointer<ProductCatalogPage> self(this);
    auto showing = ProductFormDialog::show(this, std::move(product));
    const bool saved = co_await showing;
    if (!self || !saved)
        co_return;
    auto reloading = reloadProductCatalog();
    co_await reloading;
}

// Asks first, then archives, then reloads; a "no" or a failed change ends the chain before the
// next step.
QCoro::Task<> ProductCatalogPage::confirmArchiveProduct(Product product)
{
    QPointer<ProductCatalogPage> self(this);
    ConfirmDialogOptions options;
    options.destructive = true;
    auto asking = showConfirmDialog(this,
                                    QStringLiteral("确认归档「") + product.name
                                        + QStringLiteral("」？归档后不再出现在产品目录与报价选品中。"),
                                    QStringLiteral("归档产品"), options);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    QuoteChange change;
    // The operation owns the shared source and the id, so it needs neither the page nor the
    // product once started.
    change.run = [source = m_source, id = product.id] { return source->archiveProduct(id); };
    change.logTag = kCatalogTag;
    change.failureLog = QStringLiteral("归档产品失败");
    change.failureText = QStringLiteral("归档失败，请稍后重试");
    change.successText = QStringLiteral("产品已归档");
    auto archiving = runQuoteChange(this, std::move(change));
    const bool archived = co_await archiving;
    // After a failed change the list is not read again; the row stays and the user can retry.
    if (!self || !archived)
        co_return;
    auto reloading = reloadProductCatalog();
    co_await reloading;
}

} // namespace corvana

#include "moc_product_catalog_page.cpp"
