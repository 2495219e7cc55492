#pragma once

#include "app/ui_kit/design_enums.h"

#include <QMargins>
#include <QWidget>

#include <functional>

namespace corvana {

class ColorTween;

// The framed block of a section or a selectable option. Interactive (variant
// interactive, or an onTap) cards show a hover layer and run onTap on a tap.
class CorvanaCard : public QWidget
{
    Q_OBJECT
public:
    CorvanaCard(QWidget *child, CorvanaCardVariant variant = CorvanaCardVariant::defaultCard,
                std::function<void()> onTap = {}, bool selected = false, QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setInnerSpace(const QMargins &margins);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isInteractive() const;
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    // The hover layer's colour the state asks for (transparent unless hovered and not selected).
    [[nodiscard]] QColor targetHoverFill() const;
    [[nodiscard]] QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh(bool animate);

    QWidget *m_child;
    CorvanaCardVariant m_variant;
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_hovered = false;
    ColorTween *m_hover;
};

// A hoverable row: leading, title over subtitle, trailing.
class CorvanaListTile : public QWidget
{
    Q_OBJECT
public:
    CorvanaListTile(QWidget *leading, QWidget *title, QWidget *subtitle = nullptr, QWidget *trailing = nullptr,
                    std::function<void()> onTap = {}, QWidget *parent = nullptr);
    // Plain texts in the row's default styles (14 textPrimary, 13 textSecondary).
    CorvanaListTile(QWidget *leading, const QString &title, const QString &subtitle = {},
                    QWidget *trailing = nullptr, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    [[nodiscard]] bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void build(QWidget *leading, QWidget *title, QWidget *subtitle, QWidget *trailing);

    std::function<void()> m_onTap;
    bool m_hovered = false;
    ColorTween *m_hover;
};

} // namespace corvana
