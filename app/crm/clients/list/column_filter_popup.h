#pragma once

#include "app/crm/clients/list/column_filter.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace corvana {

class CorvanaButton;
class SearchInput;

// The values an option popup offers for the column.
[[nodiscard]] QStringList clientFilterOptionValues(const ClientColumn &column, const ClientFacets &facets);
// A value as its option row shows it (industry subcategory, stage label).
[[nodiscard]] QString filterOptionLabel(const ClientColumn &column, const QString &value);

// The ticked list of an option popup: a "全选" row, a divider, one row per
// matching value with its count.
class FilterOptionModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TickedRole = Qt::UserRole + 1, CountRole, KindRole };
    enum class RowKind { noMatch, selectAll, value };

    FilterOptionModel(ClientColumn column, QStringList values, QStringList ticked, FacetValues facets,
                      QObject *parent = nullptr);

    void setQuery(const QString &query);
    // A tap on a row: "全选" ticks or unticks the matching values, a value row toggles.
    void tap(int row);
    [[nodiscard]] const QStringList &ticked() const { return m_ticked; }
    [[nodiscard]] const QStringList &matching() const { return m_matching; }
    [[nodiscard]] QString labelOf(const QString &value) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    ClientColumn m_column;
    QStringList m_values;
    QStringList m_labels; // shown text per value (duplicates show their values)
    QStringList m_ticked;
    QStringList m_matching;
    FacetValues m_facets;
};

class FilterOptionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class FilterOptionList : public QListView
{
    Q_OBJECT
public:
    explicit FilterOptionList(FilterOptionModel *model, QWidget *parent = nullptr);
    [[nodiscard]] FilterOptionModel *optionModel() const { return m_model; }

private:
    FilterOptionModel *m_model;
};

// The bottom of every filter popup: the sort chips (sortable columns), "清除全部", "应用".
class FilterPopupFooter : public QWidget
{
    Q_OBJECT
public:
    FilterPopupFooter(SortOrder choice, bool sortable, std::function<void(SortOrder)> onSort,
                      std::function<void()> onClear, std::function<void()> onApply, QWidget *parent = nullptr);
    void setChoice(SortOrder choice);
    [[nodiscard]] SortOrder choice() const { return m_choice; }
    [[nodiscard]] QWidget *chip(SortOrder order) const;
    [[nodiscard]] CorvanaButton *clearButton() const { return m_clear; }
    [[nodiscard]] CorvanaButton *applyButton() const { return m_apply; }

private:
    SortOrder m_choice;
    QList<QWidget *> m_chips;
    CorvanaButton *m_clear;
    CorvanaButton *m_apply;
};

// What "应用" hands the list page; absent fields are not changed (sort) or cleared.
struct ColumnFilterApply
{
    QString columnId;
    std::optional<QString> keyword{};
    std::optional<QStringList> values{};
    std::optional<QString> numberFrom{};
    std::optional<QString> numberTo{};
    std::optional<SortOrder> sortOrder{};
};

struct ColumnFilterPopupActions
{
    std::function<void(const ColumnFilterApply &)> apply;
    std::function<void(const QString &columnId)> clear;
    std::function<void(const QString &columnId, bool isFrom)> pickDate;
    std::function<void()> close;
};

// The floating filter card of one column. It edits nothing itself: it hands
// what was entered to the list page's actions.
class ColumnFilterPopup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int popupWidth = 260;

    ColumnFilterPopup(ClientColumn column, const ColumnFilters &filters, const ClientFacets &facets,
                      bool localDataMode, ColumnFilterPopupActions actions, QWidget *parent = nullptr);

    // The date bounds are always the page's; it hands them in again after a pick.
    void refreshDates(const ColumnFilters &filters);

    [[nodiscard]] const ClientColumn &column() const { return m_column; }
    [[nodiscard]] bool refuses() const { return m_refuses; }
    [[nodiscard]] SearchInput *keywordInput() const { return m_keyword; }
    [[nodiscard]] SearchInput *optionSearch() const { return m_optionSearch; }
    [[nodiscard]] FilterOptionList *optionList() const { return m_options; }
    [[nodiscard]] QLineEdit *numberFromInput() const { return m_numberFrom; }
    [[nodiscard]] QLineEdit *numberToInput() const { return m_numberTo; }
    [[nodiscard]] QLabel *numberError() const { return m_numberError; }
    [[nodiscard]] QLabel *notice() const { return m_notice; }
    [[nodiscard]] QWidget *dateBox(bool from) const { return from ? m_dateFrom : m_dateTo; }
    [[nodiscard]] FilterPopupFooter *footer() const { return m_footer; }
    void apply();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ClientColumn m_column;
    ColumnFilterKinds m_kinds;
    bool m_refuses;
    bool m_sortable;
    ColumnFilterPopupActions m_actions;
    SortOrder m_sortChoice = SortOrder::none;
    bool m_sortTouched = false;
    SearchInput *m_keyword = nullptr;
    SearchInput *m_optionSearch = nullptr;
    FilterOptionList *m_options = nullptr;
    QLineEdit *m_numberFrom = nullptr;
    QLineEdit *m_numberTo = nullptr;
    QLabel *m_numberError = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_dateFrom = nullptr;
    QWidget *m_dateTo = nullptr;
    FilterPopupFooter *m_footer = nullptr;
};

} // namespace corvana
