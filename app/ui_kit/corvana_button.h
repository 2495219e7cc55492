#pragma once

#include "app/ui_kit/design_enums.h"

#include <QIcon>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace corvana {

class ColorTween;

// The standard action button. Without an action, or while loading, it is inert
// (no clicks, no keys, no focus ring); it holds only hover/press state.
class CorvanaButton : public QWidget
{
    Q_OBJECT
public:
    CorvanaButton(QString label, std::function<void()> onPressed = {},
                  CorvanaButtonVariant variant = CorvanaButtonVariant::primary,
                  CorvanaButtonSize size = CorvanaButtonSize::medium, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed);
    void setVariant(CorvanaButtonVariant variant);
    void setButtonSize(CorvanaButtonSize size);
    void setLoading(bool loading);
    void setIcon(const QIcon &icon);

    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] CorvanaButtonVariant variant() const { return m_variant; }
    [[nodiscard]] CorvanaButtonSize buttonSize() const { return m_size; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    // An action is set and the button is not loading.
    [[nodiscard]] bool isActive() const;
    // 0.4 without an action, else 1.
    [[nodiscard]] qreal drawOpacity() const;
    // The colours the current state asks for (end values of the animations).
    [[nodiscard]] QColor targetFill() const;
    [[nodiscard]] QColor targetForeground() const;
    [[nodiscard]] static int heightFor(CorvanaButtonSize size);
    [[nodiscard]] static int paddingFor(CorvanaButtonSize size);
    [[nodiscard]] static int labelSizeFor(CorvanaButtonSize size);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh(bool animate);
    void activate();
    [[nodiscard]] QFont labelFont() const;

    QString m_label;
    std::function<void()> m_onPressed;
    CorvanaButtonVariant m_variant;
    CorvanaButtonSize m_size;
    bool m_loading = false;
    QIcon m_icon;
    bool m_hovered = false;
    bool m_pressed = false;
    ColorTween *m_fill;
    ColorTween *m_foreground;
    QVariantAnimation *m_spinner;
    qreal m_spinAngle = 0;
};

} // namespace corvana
