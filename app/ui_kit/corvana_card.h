#pragma once

#include "app/ui_kit/clickable.h"
#include "app/ui_kit/design_enums.h"

#include <QMargins>

#include <functional>

class QPainter;

namespace corvana {

class ColorTween;

// A box filling `w` with `fill` inside a 1-pixel `border` line, corners of `radius`.
void paintFramedBox(QPainter &painter, const QWidget *w, const QColor &fill, const QColor &border, qreal radius);

// The framed block of a section or a selectable option. Interactive (variant
// interactive, or an onTap) cards show a hover layer and run onTap on a tap.
class CorvanaCard : public Clickable
{
    Q_OBJECT
public:
    CorvanaCard(QWidget *child, CorvanaCardVariant variant = CorvanaCardVariant::defaultCard,
                std::function<void()> onTap = {}, bool selected = false, QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setInnerSpace(const QMargins &margins);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isInteractive() const;
    // The hover layer's colour the state asks for (transparent unless hovered and not selected).
    [[nodiscard]] QColor targetHoverFill() const;
    [[nodiscard]] QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void stateChanged(bool animate) override;
    [[nodiscard]] bool tracksHover() const override { return isInteractive(); }

private:
    QWidget *m_child;
    CorvanaCardVariant m_variant;
    bool m_selected;
    ColorTween *m_hover;
};

// A hoverable row: leading, title over subtitle, trailing. Without onTap it
// still highlights but keeps the default cursor and takes no focus.
class CorvanaListTile : public Clickable
{
    Q_OBJECT
public:
    CorvanaListTile(QWidget *leading, QWidget *title, QWidget *subtitle = nullptr, QWidget *trailing = nullptr,
                    std::function<void()> onTap = {}, QWidget *parent = nullptr);
    // Plain texts in the row's default styles (14 textPrimary, 13 textSecondary).
    CorvanaListTile(QWidget *leading, const QString &title, const QString &subtitle = {},
                    QWidget *trailing = nullptr, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    [[nodiscard]] QColor targetHoverFill() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void stateChanged(bool animate) override;

private:
    void build(QWidget *leading, QWidget *title, QWidget *subtitle, QWidget *trailing);

    ColorTween *m_hover;
};

using CorvanaListItem = CorvanaListTile;
using HoverListRow = CorvanaListTile;

} // namespace corvana
