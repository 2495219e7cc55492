#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace corvana {

struct AppPalette;

// The client page's view strip: 商机, 合同 and 资产, each with its icon and a
// count pill. It holds no selection of its own: a tap reports the cell and
// the owner sets the selected one from the page state.
class ClientPanelTabs : public QWidget
{
    Q_OBJECT
public:
    enum Cell { deals = 0, contracts = 1, assets = 2 };

    explicit ClientPanelTabs(std::function<void(int)> onSelect, QWidget *parent = nullptr);

    void setCounts(int dealCount, int contractCount, int assetCount);
    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] QStringList labels() const;
    // The pill text of a cell, empty when the count is 0.
    [[nodiscard]] QString badgeText(int index) const;
    [[nodiscard]] QRect segmentRect(int index) const;
    // The colour a selected cell draws its underline, icon, label and count in.
    [[nodiscard]] static QColor accentOf(int index, const AppPalette &palette);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct CellRects
    {
        QRectF cell;
        QRectF icon;
        QRectF label;
        QRectF pill;
    };
    [[nodiscard]] QList<CellRects> layoutCells() const;

    std::function<void(int)> m_onSelect;
    QList<int> m_counts{0, 0, 0};
    int m_selected = 0;
};

} // namespace corvana
