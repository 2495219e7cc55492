#pragma once

#include "app/ui_kit/text_styles.h"

#include <QLabel>

#include <functional>

namespace corvana {

// A label whose font and colour come from a text style of the active palette,
// re-read on every theme change.
class StyledLabel : public QLabel
{
    Q_OBJECT
public:
    using StyleFn = std::function<TextStyle(const AppPalette &)>;

    StyledLabel(const QString &text, StyleFn style, QWidget *parent = nullptr);

    void setStyleFn(StyleFn style);
    // Line height as a factor of the font size (renders the text as rich text).
    void setLineHeight(double factor);
    void setPlainText(const QString &text);
    [[nodiscard]] QString plainText() const { return m_plain; }
    [[nodiscard]] TextStyle currentStyle() const;
    // Font and colour are those of the style for the label's palette now.
    [[nodiscard]] bool showsStyle() const;

protected:
    bool event(QEvent *event) override;

private:
    void apply();
    void render();

    QString m_plain;
    StyleFn m_style;
    double m_lineHeight = 0;
    bool m_applying = false;
};

} // namespace corvana
