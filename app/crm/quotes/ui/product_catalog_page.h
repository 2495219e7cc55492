#pragma once

#include "app/crm/quotes/quote_records.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/list_page_parts.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>


namespace corvana {

struct AppPalette;
class BusyRing;
class CorvanaButton;
class EmptyState;
class IconButton;
class QuoteDataSource;
class SearchInput;
class ToneChip;

// The type chip's colour: success for "product", info for "service", warning else.
[[nodiscard]] QColor productTypeColor(const QString &type, const AppPalette &palette);

// One product: name, type chip, SKU and attribute chips; price and unit; the archive icon.
class ProductCatalogRow : public CorvanaCard
{
    Q_OBJECT
public:
    ProductCatalogRow(Product product, std::function<void()> onOpen, std::function<void()> onArchive,
                      QWidget *parent = nullptr);
    [[nodiscard]] const Product &product() const { return m_product; }
    [[nodiscard]] ToneChip *typeChip() const { return m_typeChip; }
    [[nodiscard]] IconButton *archiveButton() const { return m_archive; }

private:
    Product m_product;
    ToneChip *m_typeChip = nullptr;
    IconButton *m_archive = nullptr;
};

// The hub's "产品库" tab: every active product (read page by page), searched
// on the device by name and SKU; add, edit and archive through the product
// form. A reload keeps the rows on screen under a small ring; only the newest
// load is shown.
class ProductCatalogPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProductCatalogPage(QWidget *parent = nullptr);

    QCoro::Task<> reloadProductCatalog();
    QCoro::Task<> openProductDialog(std::optional<Product> product);
    QCoro::Task<> confirmArchiveProduct(Product product);
    void setSearchText(const QString &text);

    [[nodiscard]] std::vector<Product> filteredProducts() const;
    [[nodiscard]] const std::vector<Product> &products() const { return m_products; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }
    [[nodiscard]] int loads() const { return m_loads; }

    [[nodiscard]] QWidget *shownView() const { return m_states->shownView(); }
    [[nodiscard]] QWidget *loadingView() const { return m_states->loadingView(); }
    [[nodiscard]] QWidget *rowsView() const { return m_states->rowsView(); }
    [[nodiscard]] QWidget *errorView() const { return m_states->errorView(); }
    [[nodiscard]] EmptyState *emptyView() const { return m_emptyView; }
    [[nodiscard]] EmptyState *noMatchView() const { return m_noMatchView; }
    [[nodiscard]] BusyRing *busyRing() const { return m_busy; }
    [[nodiscard]] QList<ProductCatalogRow *> rows() const;
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] CorvanaButton *addButton() const { return m_add; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_states->retryButton(); }

private:
    void render();
    void startReload();

    std::shared_ptr<QuoteDataSource> m_source;
    std::vector<Product> m_products;
    bool m_loading = true;
    bool m_loadFailed = false;
    QString m_searchText;
    quint64 m_generation = 0;
    int m_loads = 0;

    SearchInput *m_search = nullptr;
    CorvanaButton *m_add = nullptr;
    BusyRing *m_busy = nullptr;
    ListStateStack *m_states = nullptr;
    EmptyState *m_emptyView = nullptr;
    EmptyState *m_noMatchView = nullptr;
};

} // namespace corvana
