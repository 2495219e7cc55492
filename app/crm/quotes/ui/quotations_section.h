#pragma once

#include "app/crm/quotes/quote_records.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/list_page_parts.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace corvana {

class BusyRing;
class CorvanaButton;
class EmptyState;
class FormDropdown;
class IconButton;
class QuoteDataSource;
class SearchInput;
class StyledLabel;
class ToggleChip;

// The rows the section shows: the page searched by quote number and client
// name (any case), then sorted stably by `sort`.
[[nodiscard]] std::vector<Quotation> visibleQuotations(const std::vector<Quotation> &rows, const QString &search,
                                                       QuotationListSort sort);
[[nodiscard]] QString quotationListSortLabel(QuotationListSort sort);

// One quotation of the list: status strip, number and badge, client and
// validity, creation date, total; send and delete on drafts only.
class QuotationListRow : public CorvanaCard
{
    Q_OBJECT
public:
    QuotationListRow(Quotation quotation, std::function<void()> onOpen, std::function<void()> onSend,
                     std::function<void()> onDelete, QWidget *parent = nullptr);
    [[nodiscard]] const Quotation &quotation() const { return m_quotation; }
    [[nodiscard]] IconButton *sendButton() const { return m_send; }
    [[nodiscard]] IconButton *deleteButton() const { return m_delete; }
    [[nodiscard]] QStringList texts() const;

private:
    Quotation m_quotation;
    IconButton *m_send = nullptr;
    IconButton *m_delete = nullptr;
};

// The quotation list of the space or of one client: one page of 50 by
// status, searched and sorted on the page; open, send, delete and new. A
// change it makes is told to the host and to every other section through
// quotationsChanged(). Only the newest load is shown; a reload keeps the rows
// under a small ring; an empty page past the start goes back to the last page
// once per action.
class QuotationsSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pageSize = 50;

    QuotationsSection(std::optional<QString> customerId, std::optional<QString> customerName,
                      std::function<void()> onChanged, QWidget *parent = nullptr);
    ~QuotationsSection() override;

    QCoro::Task<> reloadQuotationList();
    void notifyChanged();
    QCoro::Task<> openDetail(QString quotationId);
    QCoro::Task<> markSent(Quotation quotation);
    QCoro::Task<> deleteDraft(Quotation quotation);
    QCoro::Task<> openWizard();

    void setStatusFilter(std::optional<QString> status);
    void setSort(QuotationListSort sort);
    void setSearchText(const QString &text);
    void previousPage();
    void nextPage();

    [[nodiscard]] const std::vector<Quotation> &loadedRows() const { return m_rows; }
    [[nodiscard]] std::vector<Quotation> visibleRows() const;
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] qint64 offset() const { return m_offset; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] int loads() const { return m_loads; }
    [[nodiscard]] const std::optional<QString> &statusFilter() const { return m_status; }

    [[nodiscard]] QWidget *shownView() const { return m_states->shownView(); }
    [[nodiscard]] QWidget *loadingView() const { return m_states->loadingView(); }
    [[nodiscard]] QWidget *rowsView() const { return m_states->rowsView(); }
    [[nodiscard]] QWidget *errorView() const { return m_states->errorView(); }
    [[nodiscard]] EmptyState *emptyView() const { return m_emptyView; }
    [[nodiscard]] EmptyState *noMatchView() const { return m_noMatchView; }
    [[nodiscard]] BusyRing *busyRing() const { return m_busy; }
    [[nodiscard]] QList<QuotationListRow *> rows() const;
    [[nodiscard]] QList<ToggleChip *> chips() const { return m_chips; }
    [[nodiscard]] StyledLabel *matchLine() const { return m_matchLine; }
    [[nodiscard]] ListPager *pager() const { return m_pager; }
    [[nodiscard]] StyledLabel *pagerText() const { return m_pager->text(); }
    [[nodiscard]] IconButton *previousButton() const { return m_pager->previousButton(); }
    [[nodiscard]] IconButton *nextButton() const { return m_pager->nextButton(); }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_states->retryButton(); }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] FormDropdown *sortSelect() const { return m_sortSelect; }

private:
    QCoro::Task<> load(bool repaged);
    void startLoad();
    void render();
    void renderRows();

    std::optional<QString> m_customerId;
    std::optional<QString> m_customerName;
    std::function<void()> m_onChanged;
    std::shared_ptr<QuoteDataSource> m_source;
    std::vector<Quotation> m_rows;
    qint64 m_total = 0;
    qint64 m_offset = 0;
    bool m_loading = true;
    bool m_failed = false;
    std::optional<QString> m_status;
    QuotationListSort m_sort = QuotationListSort::defaultOrder;
    QString m_searchText;
    bool m_suppress = false;
    quint64 m_generation = 0;
    int m_loads = 0;

    QList<ToggleChip *> m_chips;
    CorvanaButton *m_create = nullptr;
    SearchInput *m_search = nullptr;
    FormDropdown *m_sortSelect = nullptr;
    BusyRing *m_busy = nullptr;
    StyledLabel *m_matchLine = nullptr;
    ListStateStack *m_states = nullptr;
    EmptyState *m_emptyView = nullptr;
    EmptyState *m_noMatchView = nullptr;
    ListPager *m_pager = nullptr;
};

} // namespace corvana
