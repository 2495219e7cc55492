/*
 * Puts a new quotation together inside one wizard widget and hands the caller a bool when it ends.
 * The chosen quantities are the shared state: the wizard owns them, the list model reads them
 * through a const pointer, and the row delegate holds none of its own but reports a change through
 * a callback as product id and number. Loading and creating are coroutines, so the widget can
 * receive input while a request is under way, and the loading, failed and submitting flags record
 * where each one stands. The render methods are split by part, which lets one part be redrawn
 * without the others.
 */
#pragma once

#include "app/core/json.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/quotes/quote_records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Forward declarations are enough here because these classes appear only as pointers. A source
// file that calls through one of the accessors must include the header of that widget itself.
class QListView;
class QTimer;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class ClientRepository;
class Clickable;
class CorvanaButton;
class FormTextField;
class QuoteDataSource;
class SearchInput;
class StyledLabel;
class ToggleChip;

// The quantity of one product row: digits only, at most 5, "0" as hint. An
// edit reports its integer (0 when empty); a new value replaces the text only
// when it differs from the integer typed.
class QuantityField : public QWidget
{
    Q_OBJECT
public:
    // Five digits bound what typing can report to 0 to 99999. The callback still takes a double,
    // the type that the quantities are kept in.
    QuantityField(double value, std::function<void(double)> onChanged, QWidget *parent = nullptr);
    // Comparing integers rather than text protects typing in progress: with "007" typed the
    // reported value is 7, so a setValue(7) coming back leaves the text as it stands instead of
    // rewriting it to "7" under the cursor.
    void setValue(double value);
    [[nodiscard]] QString text() const;
    [[nodiscard]] FormTextField *field() const { return m_field; }

private:
    FormTextField *m_field;
    std::function<void(double)> m_onChanged;
};

// Quantities by product id, in the order the products were first touched.
class QuoteQuantities
{
public:
    [[nodiscard]] double value(const QString &productId) const;
    void set(const QString &productId, double quantity);
    void remove(const QString &productId);
    // Entries above 0, in insertion order.
    [[nodiscard]] std::vector<std::pair<QString, double>> selected() const;
    [[nodiscard]] bool anySelected() const;

private:
    // The vector carries the order and the hash gives quick access by id. Both must change
    // together: erasing an entry from the middle of the vector shifts every later one down by one
    // position.
    std::vector<std::pair<QString, double>> m_entries;
    QHash<QString, qsizetype> m_index;
};

// The filtered products of step 1; the quantities live in the wizard.
class WizardProductModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Custom roles start above Qt::UserRole, as the values below it belong to Qt. The product and
    // its quantity have separate roles because they come from separate places, the model's own
    // list and the wizard's quantities.
    enum Role { productRole = Qt::UserRole + 1, quantityRole };
    // The quantities are borrowed, not copied, so they must outlive every read by the model. A
    // view learns of a changed quantity only through dataChanged, since writing to the shared
    // object emits nothing by itself.
    explicit WizardProductModel(const QuoteQuantities *quantities, QObject *parent = nullptr);
    void setProducts(std::vector<Product> shown);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An invalid row throws std::out_of_range. That covers -1 too, which turns into a huge
    // std::size_t, so a result of rowOf() has to be tested before it is passed here.
    [[nodiscard]] const Product &product(int row) const { return m_products.at(std::size_t(row)); }
    // Gives -1 for a product that is not among the rows shown, which is a normal case while a
    // filter hides it.
    [[nodiscard]] int rowOf(const QString &productId) const { return m_rows.value(productId, -1); }

private:
    const QuoteQuantities *m_quantities;
    std::vector<Product> m_products;
    QHash<QString, int> m_rows;
};

// Paints a product row (tint and border when chosen, name, price and unit,
// attribute chips, −, the quantity, +); − and + act on a click, a click on the
// quantity opens its QuantityField.
class WizardProductDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    WizardProductDelegate(std::function<void(const QString &, double)> setQuantity, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The three rectangles are static and depend on nothing but the row's rectangle. Painting, hit
    // testing and placing the editor can therefore share one geometry; a button moved in only one
    // of them would no longer react where it is drawn.
    [[nodiscard]] static QRect minusRect(const QRect &row);
    [[nodiscard]] static QRect quantityRect(const QRect &row);
    [[nodiscard]] static QRect plusRect(const QRect &row);

private:
    std::function<void(const QString &, double)> m_setQuantity;
};

// Builds a new quotation in three steps: client, products with quantities,
// then validity, terms and notes. Clients are searched on the repository
// (100 a request, 300 ms after the last key, newest answer only); every
// active product is read. A failed create re-reads the catalogue and names
// the products that vanished.
class QuotationWizard : public QWidget
{
    Q_OBJECT
public:
    // The customer is optional, so the wizard can open with or without one given. The close
    // callback carries the bool result.
    QuotationWizard(std::optional<QString> customerId, std::optional<QString> customerName,
                    std::function<void(bool)> close, QWidget *parent = nullptr);
    ~QuotationWizard() override;

    // True only after a quotation was created.
    static QCoro::Task<bool> show(QWidget *context, std::optional<QString> customerId,
                                  std::optional<QString> customerName);

    QCoro::Task<> loadClients();
    QCoro::Task<> loadProducts();
    QCoro::Task<> create();

    // Steps count from 0: the client is 0, the products are 1, and validity, terms and notes are
    // 2.
    void setStep(int step);
    void tapStep(int step);
    [[nodiscard]] bool canProceed(int step) const;
    [[nodiscard]] bool canCreate() const;
    void selectClient(const Client &client);
    void setQuantity(const QString &productId, double quantity);
    void setClientSearch(const QString &text);
    void setProductQuery(const QString &text);
    void setValidityDays(int days);
    // Replaces the wait between the last key and the client search, for callers that need another
    // pause than the usual one.
    void setSearchDelay(std::chrono::milliseconds delay);

    [[nodiscard]] Json createBody() const;
    [[nodiscard]] double estimate() const;
    [[nodiscard]] int step() const { return m_step; }
    [[nodiscard]] bool isSubmitting() const { return m_submitting; }
    // The reference points into the wizard, so copy the client before anything that may change the
    // selection or destroy the widget.
    [[nodiscard]] const std::optional<Client> &selectedClient() const { return m_selected; }
    [[nodiscard]] const std::vector<Client> &clients() const { return m_clients; }
    [[nodiscard]] qint64 clientTotal() const { return m_clientTotal; }
    [[nodiscard]] bool clientsFailed() const { return m_clientsFailed; }
    [[nodiscard]] const std::vector<Product> &products() const { return m_products; }
    [[nodiscard]] bool productsFailed() const { return m_productsFailed; }
    [[nodiscard]] const QuoteQuantities &quantities() const { return m_quantities; }
    [[nodiscard]] int clientLoads() const { return m_clientLoads; }
    [[nodiscard]] QSize sizeHint() const override { return {720, 640}; }

    [[nodiscard]] StyledLabel *selectedLabel() const { return m_selectedLabel; }
    [[nodiscard]] StyledLabel *clientNote() const { return m_clientNote; }
    [[nodiscard]] QList<QWidget *> clientRows() const;
    [[nodiscard]] QListView *productView() const { return m_productView; }
    [[nodiscard]] WizardProductModel *productModel() const { return m_productModel; }
    [[nodiscard]] StyledLabel *summaryLines() const { return m_summary; }
    [[nodiscard]] StyledLabel *estimateLabel() const { return m_estimateLabel; }
    // QList::at does no range handling of its own, so the step must have a mark: count from 0 and
    // stay below the size of the list.
    [[nodiscard]] StyledLabel *stepMark(int step) const { return m_marks.at(step); }
    [[nodiscard]] CorvanaButton *nextButton() const { return m_next; }
    [[nodiscard]] CorvanaButton *backButton() const { return m_back; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] FormTextField *termsField() const { return m_terms; }
    [[nodiscard]] FormTextField *notesField() const { return m_notes; }
    [[nodiscard]] SearchInput *clientSearch() const { return m_clientSearch; }
    [[nodiscard]] SearchInput *productSearch() const { return m_productSearch; }
    [[nodiscard]] QWidget *productEmpty() const { return m_productEmpty; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The lines come by value, so the coroutine works on the quantities as they were submitted,
    // even if the live ones change while it waits.
    QCoro::Task<> recheckAfterFailedCreate(std::vector<std::pair<QString, double>> lines);
    void renderSteps();
    void renderClients();
    void renderProducts();
    void renderSummary();
    [[nodiscard]] QString productNameOf(const QString &id) const;

    std::function<void(bool)> m_close;
    std::shared_ptr<ClientRepository> m_clients_repo;
    std::shared_ptr<QuoteDataSource> m_source;
    int m_step = 0;
    std::vector<Client> m_clients;
    qint64 m_clientTotal = 0;
    // Starts as true, so the time before the first answer counts as loading and not as an empty
    // result.
    bool m_loadingClients = true;
    bool m_clientsFailed = false;
    std::vector<Product> m_products;
    QHash<QString, qsizetype> m_productIndex;
    bool m_loadingProducts = true;
    bool m_productsFailed = false;
    // Holds a whole Client rather than a position in m_clients, so the choice does not depend on a
    // list that the next search replaces.
    std::optional<Client> m_selected;
    QuoteQuantities m_quantities;
    QString m_productQuery;
    int m_validityDays = 30;
    bool m_submitting = false;
    // Clients and products have a counter each, so a newer client search can outdate an older one
    // without touching a product read that is still under way.
    quint64 m_clientGeneration = 0;
    quint64 m_productGeneration = 0;
    int m_clientLoads = 0;

    // These raw pointers are null until the widgets are built, and Qt's parent-child tree is the
    // usual owner of such objects.
    QTimer *m_clientTimer = nullptr;
    QList<QWidget *> m_bodies;
    QList<StyledLabel *> m_marks;
    QList<Clickable *> m_headers;
    StyledLabel *m_selectedLabel = nullptr;
    SearchInput *m_clientSearch = nullptr;
    BusyRing *m_clientBusy = nullptr;
    QWidget *m_clientFailedRow = nullptr;
    QWidget *m_clientList = nullptr;
    QVBoxLayout *m_clientColumn = nullptr;
    StyledLabel *m_clientNote = nullptr;
    SearchInput *m_productSearch = nullptr;
    BusyRing *m_productBusy = nullptr;
    QWidget *m_productFailedRow = nullptr;
    QListView *m_productView = nullptr;
    WizardProductModel *m_productModel = nullptr;
    QWidget *m_productEmpty = nullptr;
    StyledLabel *m_productNoMatch = nullptr;
    StyledLabel *m_customerLine = nullptr;
    StyledLabel *m_summary = nullptr;
    StyledLabel *m_estimateLabel = nullptr;
    QList<ToggleChip *> m_validityChips;
    FormTextField *m_terms = nullptr;
    FormTextField *m_notes = nullptr;
    CorvanaButton *m_back = nullptr;
    CorvanaButton *m_next = nullptr;
    CorvanaButton *m_create = nullptr;
    // A QPointer turns null by itself when the widget it watches is deleted, so it can be tested
    // before use.
    QPointer<QWidget> m_closeIcon;
};

} // namespace corvana
