#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvana {

// A scrolling column of cards that builds a card only for the rows in view
// (and a little around them), measures each once per width, and keeps a card
// whose row did not change when the rows are set again, so a reload or an
// appended page of a long list lays out only what shows. Rows are known by
// key; the owner keeps the row data and makes a card for a row on request.
class LazyCardList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Builds the card of row `row`; the list parents and owns it.
    using CardFactory = std::function<QWidget *(int row, QWidget *parent)>;
    // Whether the built `card` still shows row `row` of the new rows as it is.
    using KeepCard = std::function<bool(QWidget *card, int row)>;

    static constexpr int defaultEstimatedRowHeight = 120;

    explicit LazyCardList(CardFactory factory, QWidget *parent = nullptr);

    // Room around the rows: left and right, above the first, below the footer.
    void setRowMargins(int side, int top, int bottom);
    void setEstimatedRowHeight(int height) { m_estimated = height; }
    [[nodiscard]] int sideMargin() const { return m_side; }
    [[nodiscard]] int topMargin() const { return m_top; }
    [[nodiscard]] int bottomMargin() const { return m_bottom; }

    // One key per row; a built card whose key is gone, or that keep rejects, is made again.
    void setRowKeys(const QStringList &keys, const KeepCard &keep = {});
    // A row after the last card (a load-more or progress row); the list owns it.
    void setFooter(QWidget *footer);
    [[nodiscard]] QWidget *footer() const { return m_footer; }

    [[nodiscard]] int rowCount() const { return int(m_keys.size()); }
    [[nodiscard]] const QStringList &rowKeys() const { return m_keys; }
    // The built cards in row order.
    [[nodiscard]] QList<QWidget *> builtWidgets() const;
    [[nodiscard]] QWidget *widgetFor(const QString &key) const;
    [[nodiscard]] int contentHeight() const;
    // Pixels between the bottom of the view and the end of the content.
    [[nodiscard]] int distanceToEnd() const;
    // Cards made since the list was created (tests and the benchmark).
    [[nodiscard]] int cardsMade() const { return m_cardsMade; }
    void scrollToRow(int row);
    // Measure the built cards again (their content changed size).
    void remeasure();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void layoutRows();
    void recomputeOffsets();
    int rowWidth() const;

    CardFactory m_factory;
    QStringList m_keys;
    std::vector<int> m_heights;
    std::vector<int> m_offsets;
    QHash<QString, QPointer<QWidget>> m_cards;
    QHash<QString, int> m_measured; // key → height at m_measuredWidth
    int m_measuredWidth = -1;
    QPointer<QWidget> m_footer;
    int m_side = 20;
    int m_top = 16;
    int m_bottom = 80;
    int m_estimated = defaultEstimatedRowHeight;
    int m_cardsMade = 0;
    bool m_laying = false;
};

} // namespace corvana
