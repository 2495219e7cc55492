#pragma once

#include <QProxyStyle>

namespace corvana {

// The desktop's widget style with the parts Qt would otherwise draw from its
// own light defaults taken from the palette of each widget's theme scope:
// scroll bars (track, handle, hover) and the corner between two of them. It
// reads the scope at paint time, so a top-level opened without a palette of
// its own (a dialog route) still matches the theme.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit AppStyle(QStyle *base = nullptr);

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &pos,
                                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// Makes AppStyle the application's style (around the style the desktop chose)
// and names the CJK family in the application font. Once per process; every
// theme scope calls it, so windows and tests alike get the same look.
void installAppStyle();

} // namespace corvana
