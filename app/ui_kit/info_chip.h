#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace corvana {

// A small labelled box of a card: optional icon, label in the foreground colour,
// background fill and a border of the foreground at 20 %. The label is one line,
// cut with an ellipsis past `maxLabelWidth` (none when 0).
class InfoChip : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        int padH;
        int padV;
        int radius;
        int iconSize;
        int gap;
        int labelSize;
        int maxLabelWidth;
    };

    InfoChip(QIcon icon, QString label, QColor background, QColor foreground, QWidget *parent = nullptr);

    [[nodiscard]] QString label() const { return m_label; }
    // The label as drawn (elided to the cap).
    [[nodiscard]] QString shownLabel() const;
    [[nodiscard]] bool hasIcon() const { return !m_icon.isNull(); }
    // Left edge of the label inside the box.
    [[nodiscard]] int labelLeft() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    InfoChip(QIcon icon, QString label, QColor background, QColor foreground, Look look, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont labelFont() const;

    QIcon m_icon;
    QString m_label;
    QColor m_background;
    QColor m_foreground;
    Look m_look;
};

// The smaller tag of a card (radius 4, 11-point label, optional 11-pixel icon).
class SmallTag : public InfoChip
{
    Q_OBJECT
public:
    SmallTag(QString label, QColor background, QColor foreground, QIcon icon = {}, QWidget *parent = nullptr);
};

} // namespace corvana
