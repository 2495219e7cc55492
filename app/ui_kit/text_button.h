#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"

#include <QIcon>

#include <functional>

namespace corvana {

// The small icon-and-label text button: optional icon, label in a colour
// (the accent unless given), a faint fill of that colour on hover and focus.
// Without an action it is drawn muted and takes no clicks, keys or focus.
class TextButton : public Clickable
{
    Q_OBJECT
public:
    using ColorFn = std::function<QColor(const AppPalette &)>;

    // Room left and right of the content: a row aligning the label with other text sets it off by this much.
    static constexpr int horizontalPadding = 8;

    TextButton(QString label, std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setIcon(const QIcon &icon);
    void setColor(ColorFn color);
    // Label size in pixels (14 unless set) and the row's height (content height unless set).
    void setLabelSize(int pixelSize);
    void setFixedRowHeight(int height);

    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QColor labelColor() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont labelFont() const;

    QString m_label;
    QIcon m_icon;
    ColorFn m_color;
    int m_labelSize = 14;
    int m_rowHeight = 0;
};

} // namespace corvana
