#pragma once

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>

#include <vector>

namespace corvana {

// A vendor's model ids with their ticks (kept in the order they were ticked)
// and the vision guess, worked out once per id.
class ModelIdListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { visionRole = Qt::UserRole + 1 };

    explicit ModelIdListModel(QObject *parent = nullptr);

    void setIds(const QStringList &ids);
    [[nodiscard]] const QStringList &ids() const { return m_ids; }
    [[nodiscard]] const QStringList &selection() const { return m_selected; }
    // Ticks or unticks the id; true when it is ticked afterwards.
    bool toggle(const QString &id);
    void clearSelection();

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList m_ids;
    std::vector<bool> m_vision;
    QStringList m_selected;
};

// Keeps the ids whose lower-cased text holds the trimmed, lower-cased search.
class ModelIdFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ModelIdFilter(QObject *parent = nullptr);
    void setSearch(const QString &text);
};

// One row: checkbox, the id on one line, an eye for a vision model.
class ModelIdDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ModelIdDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 30;
};

} // namespace corvana
