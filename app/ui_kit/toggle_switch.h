#pragma once

#include "app/ui_kit/clickable.h"

#include <functional>

class QVariantAnimation;

namespace corvana {


// An on/off switch owned by its screen: a tap reports the negated value and the
// switch changes only when the owner sets the new value. Without a callback it
// is inert and drawn at 0.4.
class ToggleSwitch : public Clickable
{
    Q_OBJECT
public:
    ToggleSwitch(bool value, std::function<void(bool)> onChanged = {}, QWidget *parent = nullptr);

    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    [[nodiscard]] bool value() const { return m_value; }
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] qreal knobLeft() const;  // 2 off .. 18 on
    [[nodiscard]] qreal drawOpacity() const { return m_onChanged ? 1.0 : 0.4; }
    [[nodiscard]] QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_value;
    std::function<void(bool)> m_onChanged;
    QVariantAnimation *m_controller;
    qreal m_t;
};

// A selectable label chip (gradient and glow when selected).
class ToggleChip : public Clickable
{
    Q_OBJECT
public:
    ToggleChip(QString label, bool selected, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QColor textColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_selected;
};

// An 18x18 check box with a label; a tap anywhere on the row reports the negation.
class LabeledCheckbox : public Clickable
{
    Q_OBJECT
public:
    LabeledCheckbox(bool ticked, std::function<void(bool)> onChanged, QString label, QWidget *parent = nullptr);

    void setTicked(bool ticked);
    [[nodiscard]] bool isTicked() const { return m_ticked; }
    [[nodiscard]] qreal drawOpacity() const { return m_onChanged ? 1.0 : 0.4; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ticked;
    std::function<void(bool)> m_onChanged;
    QString m_label;
};

using CorvanaCheckbox = LabeledCheckbox;

} // namespace corvana
