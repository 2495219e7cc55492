#pragma once

#include "app/crm/clients/list/client_cells.h"
#include "app/crm/clients/list/column_filter.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace corvana {

class IconButton;

inline constexpr int clientPageSize = 50;

// Everything the table shows; the list page hands it over on every change.
struct ClientTableInput
{
    ClientColumns columns; // the visible ones, in list order
    std::vector<Client> clients;
    QSet<QString> selected;
    ColumnFilters filters;
    std::optional<QString> sortColumn;
    SortOrder sortOrder = SortOrder::none;
    std::optional<QString> openFilterColumn;
    qint64 total = 0;
    int page = 1;
    bool localDataMode = false;
    bool canEdit = false;
    bool canDelete = false;

    [[nodiscard]] bool allSelected() const;
};

// What the table asks of the page.
struct ClientTableCallbacks
{
    std::function<void(const QString &columnId)> filterTap;
    std::function<void(const QString &columnId)> sortTap;
    std::function<void(int offset)> horizontalScroll;
    std::function<void(const QString &columnId, double width)> widthChanged;
    std::function<void()> saveColumns;
    std::function<void(const Client &)> open;
    std::function<void(const Client &)> edit;
    std::function<void(const Client &)> remove;
    std::function<void(const QString &id, bool selected)> select;
    std::function<void(bool selected)> selectAll;
    std::function<void(int page)> pageChange;
};

// Frame columns around the visible ones: selection, row number … actions.
inline constexpr int selectionColumnWidth = 40;
inline constexpr int numberColumnWidth = 50;
inline constexpr int actionsColumnWidth = 80;

class ClientTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { CellRole = Qt::UserRole + 1, SelectedRole };

    explicit ClientTableModel(QObject *parent = nullptr);

    void setInput(const ClientTableInput &input);
    [[nodiscard]] const ClientTableInput &input() const { return m_input; }
    // Width only: no cell depends on it, so nothing is rebuilt or signalled.
    void setColumnWidth(int section, double width);
    // The ClientColumn of a model column, or null for a frame column.
    [[nodiscard]] const ClientColumn *columnAt(int section) const;
    [[nodiscard]] bool isActionsColumn(int section) const { return section == columnCount() - 1; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ClientTableInput m_input;
    std::vector<std::vector<ClientCell>> m_cells; // built once per input, not per paint
};

// Paints every cell kind of the table; no widget per cell.
class ClientCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The edit and delete buttons of the actions cell.
    [[nodiscard]] static QRect editRect(const QRect &cell);
    [[nodiscard]] static QRect deleteRect(const QRect &cell);
};

// Header cells that sort, open the filter popup and resize their column.
class ClientTableHeader : public QHeaderView
{
    Q_OBJECT
public:
    ClientTableHeader(ClientTableModel *model, QWidget *parent = nullptr);
    void setCallbacks(const ClientTableCallbacks *callbacks) { m_callbacks = callbacks; }

    static constexpr int handleWidth = 8;
    static constexpr int filterButtonWidth = 20;
    [[nodiscard]] bool isResizing() const { return m_resizing >= 0; }
    // Resizes one visible column's section and records the width in the model.
    void applyWidth(int section, double width);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ClientTableModel *m_model;
    const ClientTableCallbacks *m_callbacks = nullptr;
    int m_resizing = -1;
    int m_lastX = 0;
};

// Row taps: selection cell, actions buttons, or open.
class ClientTableView : public QTableView
{
    Q_OBJECT
public:
    ClientTableView(ClientTableModel *model, QWidget *parent = nullptr);
    void setCallbacks(const ClientTableCallbacks *callbacks) { m_callbacks = callbacks; }
    [[nodiscard]] ClientTableHeader *clientHeader() const { return m_header; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ClientTableModel *m_model;
    ClientTableHeader *m_header;
    const ClientTableCallbacks *m_callbacks = nullptr;
};

// The page-number field: Enter jumps, anything outside 1..pages is refused with a toast.
class PageJumpField : public QLineEdit
{
    Q_OBJECT
public:
    explicit PageJumpField(QWidget *parent = nullptr);
    void setPageCount(int pages) { m_pages = pages; }
    void setOnJump(std::function<void(int)> onJump) { m_onJump = std::move(onJump); }
    void submit();

private:
    int m_pages = 1;
    std::function<void(int)> m_onJump;
};

class ClientTablePager : public QWidget
{
    Q_OBJECT
public:
    explicit ClientTablePager(QWidget *parent = nullptr);
    void setState(qint64 total, int page, std::function<void(int)> onPage);
    [[nodiscard]] static int pageCount(qint64 total);

    [[nodiscard]] IconButton *previousButton() const { return m_previous; }
    [[nodiscard]] IconButton *nextButton() const { return m_next; }
    [[nodiscard]] QLabel *pageLabel() const { return m_pageLabel; }
    [[nodiscard]] QLabel *totalLabel() const { return m_totalLabel; }
    [[nodiscard]] PageJumpField *jumpField() const { return m_jump; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconButton *m_previous;
    IconButton *m_next;
    QLabel *m_pageLabel;
    QLabel *m_totalLabel;
    PageJumpField *m_jump;
    int m_page = 1;
    std::function<void(int)> m_onPage;
};

// The paged table of the client list: one model, one delegate, the pager under it.
class ClientTable : public QWidget
{
    Q_OBJECT
public:
    explicit ClientTable(ClientTableCallbacks callbacks, QWidget *parent = nullptr);

    void setInput(const ClientTableInput &input);
    // A width-only change of one visible column; false for an unknown id.
    bool setColumnWidth(const QString &columnId, double width);

    [[nodiscard]] ClientTableModel *model() const { return m_model; }
    [[nodiscard]] ClientTableView *view() const { return m_view; }
    [[nodiscard]] ClientTablePager *pager() const { return m_pager; }

private:
    void applyWidths();

    ClientTableCallbacks m_callbacks;
    ClientTableModel *m_model;
    ClientTableView *m_view;
    ClientTablePager *m_pager;
};

} // namespace corvana
