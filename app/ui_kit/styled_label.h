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
    // At most `lines` lines at the label's width, the last one cut with an
    // ellipsis; 0 (the default) leaves the text to QLabel.
    void setMaxLines(int lines);
    [[nodiscard]] QString plainText() const { return m_plain; }
    [[nodiscard]] TextStyle currentStyle() const;
    // Font and colour are those of the style for the label's palette now.
    [[nodiscard]] bool showsStyle() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void render();

    // What a height for a width was measured from: a wrapped rich text is laid
    // out twice per QLabel call, and the layouts above ask again and again.
    struct HeightInputs
    {
        QString text;
        QFont font;
        Qt::TextFormat format = Qt::PlainText;
        Qt::Alignment alignment;
        bool wordWrap = false;
        int indent = 0;
        int margin = 0;
        int frameWidth = 0;
        QMargins contents;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::TextInteractionFlags interaction;
        bool operator==(const HeightInputs &) const = default;
    };
    [[nodiscard]] HeightInputs heightInputs() const;

    QString m_plain;
    StyleFn m_style;
    double m_lineHeight = 0;
    int m_maxLines = 0;
    bool m_applying = false;
    mutable HeightInputs m_heightInputs;
    mutable QList<QPair<int, int>> m_heights; // (width, height), newest last
};

} // namespace corvana
