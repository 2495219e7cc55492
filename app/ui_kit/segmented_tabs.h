#pragma once

#include "app/ui_kit/design_enums.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QVariantAnimation;
#include <optional>

namespace corvana {

// A pill strip of segments with optional count badges. It holds no selection
// of its own: taps report an index and the owner sets the new selected index.
class SegmentedTabs : public QWidget
{
    Q_OBJECT
public:
    SegmentedTabs(QStringList labels, int selectedIndex, std::function<void(int)> onSelect,
                  std::optional<QList<int>> badgeCounts = std::nullopt,
                  CorvanaTabVariant variant = CorvanaTabVariant::pill, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    void setBadgeCounts(std::optional<QList<int>> counts);
    void setLabels(QStringList labels);
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] QStringList labels() const { return m_labels; }
    // The badge text of a segment, empty when it shows none.
    [[nodiscard]] QString badgeText(int index) const;
    [[nodiscard]] QRect segmentRect(int index) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Segment
    {
        QRectF rect;
        QRectF badge;
    };
    [[nodiscard]] QList<Segment> layoutSegments() const;
    void animateSelection();

    QStringList m_labels;
    int m_selected;
    std::function<void(int)> m_onSelect;
    std::optional<QList<int>> m_badges;
    qreal m_scroll = 0;
    qreal m_highlight = 0;  // animated position of the selected fill (segment index)
    QVariantAnimation *m_anim;
};

} // namespace corvana
