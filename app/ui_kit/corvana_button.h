#pragma once

#include "app/ui_kit/clickable.h"
#include "app/ui_kit/design_enums.h"

#include <QIcon>

#include <functional>

class QVariantAnimation;

namespace corvana {

class ColorTween;

// The standard action button. Without an action, disabled, or while loading, it is inert
// (no clicks, no keys, no focus ring); it holds only hover/press state.
class CorvanaButton : public Clickable
{
    Q_OBJECT
public:
    CorvanaButton(QString label, std::function<void()> onPressed = {},
                  CorvanaButtonVariant variant = CorvanaButtonVariant::primary,
                  CorvanaButtonSize size = CorvanaButtonSize::medium, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed) { setAction(std::move(onPressed)); }
    void setVariant(CorvanaButtonVariant variant);
    void setButtonSize(CorvanaButtonSize size);
    void setLoading(bool loading);
    void setIcon(const QIcon &icon);

    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QIcon icon() const { return m_icon; }
    [[nodiscard]] CorvanaButtonVariant variant() const { return m_variant; }
    [[nodiscard]] CorvanaButtonSize buttonSize() const { return m_size; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    // An action is set and the button is enabled and not loading.
    [[nodiscard]] bool isActive() const override;
    // 0.4 without an action or when disabled, else 1 (the end value of its 150 ms animation).
    [[nodiscard]] qreal drawOpacity() const;
    [[nodiscard]] qreal currentOpacity() const { return m_opacity; }
    // The colours the current state asks for (end values of the animations).
    [[nodiscard]] QColor targetFill() const;
    [[nodiscard]] QColor targetForeground() const;
    [[nodiscard]] QColor targetBorder() const;
    [[nodiscard]] static int heightFor(CorvanaButtonSize size);
    [[nodiscard]] static int paddingFor(CorvanaButtonSize size);
    [[nodiscard]] static int labelSizeFor(CorvanaButtonSize size);
    static constexpr int spinnerSize = 16;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void stateChanged(bool animate) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont labelFont() const;
    void animateOpacity(bool animate);
    [[nodiscard]] QVariantAnimation *fade();
    [[nodiscard]] QVariantAnimation *grow();
    [[nodiscard]] QVariantAnimation *spinner();

    QString m_label;
    CorvanaButtonVariant m_variant;
    CorvanaButtonSize m_size;
    bool m_loading = false;
    QIcon m_icon;
    ColorTween *m_fill;
    ColorTween *m_foreground;
    ColorTween *m_border;
    QVariantAnimation *m_fade = nullptr;
    QVariantAnimation *m_grow = nullptr;
    QVariantAnimation *m_spinner = nullptr;
    qreal m_opacity = 1;
    qreal m_height = 0;
    qreal m_spinAngle = 0;
};

} // namespace corvana
