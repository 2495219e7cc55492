#pragma once

#include "app/crm/deals/actions/action_card.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

// The rows of the action list: header, watch cards (only when they have
// rows), then the actions. The tab owns what is listed; the model only holds it.
class ActionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ActionListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    void setShowTeam(bool on);
    void setActions(std::vector<SalesAction> actions);
    void setCoolingRisks(std::vector<CoolingRisk> rows);
    void setDealCountdowns(std::vector<DealCountdown> rows);
    // Replaces the action of that id in place; false when it is not listed.
    bool replaceAction(const SalesAction &action);
    // Removes every action of that id.
    void removeAction(const QString &id);

    [[nodiscard]] bool showTeam() const { return m_showTeam; }
    [[nodiscard]] const std::vector<SalesAction> &actions() const { return m_actions; }
    [[nodiscard]] const std::vector<CoolingRisk> &coolingRisks() const { return m_cooling; }
    [[nodiscard]] const std::vector<DealCountdown> &dealCountdowns() const { return m_countdowns; }
    [[nodiscard]] ActionRowKind kindAt(int row) const;
    [[nodiscard]] const SalesAction *actionAt(int row) const;
    [[nodiscard]] int rowOfAction(const QString &id) const;
    [[nodiscard]] int rowOfKind(ActionRowKind kind) const;

    [[nodiscard]] bool isExpanded(ActionRowKind kind) const;
    void toggleExpanded(ActionRowKind kind);

Q_SIGNALS:
    // After the dataChanged of a row whose height may have changed.
    void rowHeightChanged(const QModelIndex &index);

private:
    [[nodiscard]] int firstActionRow() const;
    void changeCards(const std::function<void()> &apply);

    bool m_showTeam = false;
    bool m_coolingExpanded = false;
    bool m_countdownExpanded = false;
    std::vector<SalesAction> m_actions;
    std::vector<CoolingRisk> m_cooling;
    std::vector<DealCountdown> m_countdowns;
};

// The list's view: a row's change repaints it; rows are laid out again only
// when a height changed (the delegate's sizeHintChanged), not on every change.
class ActionListView : public QListView
{
    Q_OBJECT
public:
    explicit ActionListView(QWidget *parent = nullptr);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
};

// Paints every row and turns presses on its buttons into `onHit` calls:
// only the rows on screen are laid out and painted, no widget per card.
class ActionListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using HitHandler = std::function<void(int row, const QString &name)>;

    ActionListDelegate(ActionListModel *model, HitHandler onHit, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The pressable parts of a row laid out in `rect` (the item's rectangle).
    [[nodiscard]] std::vector<ActionHitArea> hitAreas(int row, const QRect &rect, const QWidget *widget) const;

private:
    struct CardLayout;
    [[nodiscard]] CardLayout layoutCard(const ActionCard &card, const QRect &rect) const;
    // What an action row's height needs, without the width: its texts'
    // one-line widths, so the height at any width is arithmetic.
    struct RowMeasure
    {
        bool measured = false;
        bool exact = false; // a text breaks by itself: laid out in full each time
        int badge = 0;      // badge width, 0 = none
        qreal title = 0;
        qreal reason = -1; // -1 = no reason
        int titleLine = 0;
        int smallLine = 0;
    };
    [[nodiscard]] int rowHeight(int row, int width) const;
    [[nodiscard]] RowMeasure measureRow(int row) const;
    void onRowHeightChanged(const QModelIndex &index);

    ActionListModel *m_model;
    HitHandler m_onHit;
    // The view asks for every row's height on each layout (the scroll bar
    // appearing, a card growing), and wrapping 10,000 titles each time was
    // the cost: a row is measured once until it changes.
    mutable std::vector<RowMeasure> m_measures;
    mutable int m_lastWidth = -1;
    mutable int m_packLinkWidth = -1;
    struct MeasureFonts
    {
        QFontMetricsF titleMetrics, smallMetrics;
        QFontMetrics badge;
        int titleLine = 0, smallLine = 0;
    };
    mutable std::optional<MeasureFonts> m_measureFonts; // taken again with each new list
};

} // namespace corvana
