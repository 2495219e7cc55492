#pragma once

#include "app/crm/clients/list/client_columns.h"
#include "app/ui_kit/dialog_frame.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;

namespace corvana {

class ApiClient;
class BusyRing;
class ClientListPage;
class CorvanaButton;
class FormTextField;
struct CustomFieldDialogHost;

// Whether the trimmed name equals, ignoring case, another column's shown name.
// An empty name is never taken; definitions are not consulted.
[[nodiscard]] bool isColumnNameTaken(const QString &name, const QString &columnId, const ClientColumns &columns);

// The parts of one settings row, shared by the painting and the clicks.
struct ColumnSettingsRowParts
{
    QRect checkbox;
    QRect label;
    QRect edit;
    QRect remove; // empty for a built-in column
    QRect handle;
};
[[nodiscard]] ColumnSettingsRowParts columnSettingsRowParts(const QRect &row, bool isCustom);

// The page's columns as rows; a drop moves one through `reorder`.
class ColumnSettingsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ColumnRole = Qt::UserRole + 1,
        EditEnabledRole,
        DeleteEnabledRole,
    };
    using Reorder = std::function<void(int from, int to)>;
    using RowState = std::function<std::pair<bool, bool>(const ClientColumn &)>; // edit, delete enabled

    ColumnSettingsModel(const ClientColumns *columns, Reorder reorder, RowState state, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count, const QModelIndex &destinationParent,
                  int destinationChild) override;
    [[nodiscard]] const ClientColumn *column(int row) const;
    void reload();

private:
    const ClientColumns *m_columns;
    Reorder m_reorder;
    RowState m_state;
};

class ColumnSettingsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The rows' list: a row moves only when dragged by its handle.
class ColumnSettingsList : public QListView
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &id, bool visible)> setVisible;
        std::function<void(const QString &id)> edit;
        std::function<void(const QString &id)> remove;
    };
    ColumnSettingsList(ColumnSettingsModel *model, Actions actions, QWidget *parent = nullptr);
    // Runs what a tap at `pos` (viewport coordinates) does; false when it hits nothing active.
    bool tapAt(const QPoint &pos);
    // At most 400 high; shorter lists fit their rows.
    void fitHeight();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    ColumnSettingsModel *m_model;
    Actions m_actions;
    QPoint m_pressPos;
};

// "列设置": order, visibility and names of the client table's columns, and the
// custom-field columns (add in the cloud mode, edit, delete). Every change is
// made on the page's lists and stored at once; closing changes nothing.
class ColumnSettings : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 320;

    ColumnSettings(ClientListPage &page, ApiClient &api, QWidget *parent = nullptr);
    // Opens the dialog over the page.
    static ColumnSettings *open(ClientListPage &page);

    // Positions counted before the move.
    void reorder(int from, int to);
    void setVisible(const QString &columnId, bool visible);
    void editColumn(const QString &columnId);
    QCoro::Task<> deleteCustomField(QString columnId);
    void addCustomField();
    QCoro::Task<> resetNames();
    QCoro::Task<> showAll();
    void rebuild();

    [[nodiscard]] ColumnSettingsList *list() const { return m_list; }
    [[nodiscard]] ColumnSettingsModel *model() const { return m_model; }
    [[nodiscard]] CorvanaButton *addButton() const { return m_add; }
    [[nodiscard]] CorvanaButton *showAllButton() const { return m_showAll; }
    [[nodiscard]] CorvanaButton *resetButton() const { return m_reset; }
    [[nodiscard]] CorvanaButton *doneButton() const { return m_done; }
    [[nodiscard]] QWidget *loadingLine() const { return m_loadingLine; }
    [[nodiscard]] QWidget *errorLine() const { return m_errorLine; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] DialogRoute *route() const { return m_route; }
    [[nodiscard]] bool isDeleting(const QString &columnId) const { return m_deleting.contains(columnId); }
    // Custom-field changes wait while the page loads its definitions.
    [[nodiscard]] bool customChangesAllowed() const;
    [[nodiscard]] bool canAdd() const;

private:
    void afterChange();
    void close();
    // The page's lists and callbacks for the custom-field dialogs; needs the page.
    [[nodiscard]] CustomFieldDialogHost dialogHost();

    QPointer<ClientListPage> m_page;
    ApiClient &m_api;
    QPointer<DialogRoute> m_route;
    QSet<QString> m_deleting;
    ColumnSettingsModel *m_model = nullptr;
    ColumnSettingsList *m_list = nullptr;
    QWidget *m_loadingLine = nullptr;
    QWidget *m_errorLine = nullptr;
    CorvanaButton *m_retry = nullptr;
    CorvanaButton *m_add = nullptr;
    CorvanaButton *m_showAll = nullptr;
    CorvanaButton *m_reset = nullptr;
    CorvanaButton *m_done = nullptr;
};

// "重命名列": a built-in column's display name.
class RenameColumnDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 320;

    // `saved` runs after the name changed (settings and page rebuild, store).
    static RenameColumnDialog *open(QWidget *context, ClientListPage &page, QString columnId,
                                    std::function<void()> saved);

    [[nodiscard]] FormTextField *nameField() const { return m_name; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] bool nameTaken() const { return m_taken; }
    void save();

private:
    RenameColumnDialog(ClientListPage &page, QString columnId, std::function<void()> saved, QWidget *parent);
    void onEdited(const QString &text);
    void close();

    QPointer<ClientListPage> m_page;
    QString m_columnId;
    std::function<void()> m_saved;
    QPointer<DialogRoute> m_route;
    bool m_taken = false;
    FormTextField *m_name = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_save = nullptr;
};

} // namespace corvana
