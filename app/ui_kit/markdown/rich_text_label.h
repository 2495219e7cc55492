#pragma once

#include <QLabel>
#include <QList>

namespace corvana {

// A word-wrapped rich-text label that remembers its height for the widths it
// was asked about. Qt's layouts ask every label again whenever any sibling
// changes, and QLabel answers each time by laying its whole text out anew, so a
// growing answer would pay for all its earlier blocks on every frame.
class RichTextLabel : public QLabel
{
public:
    explicit RichTextLabel(QWidget *parent = nullptr);

    void setRichText(const QString &html);
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;

private:
    struct Measured
    {
        int width;
        int height;
    };
    mutable QList<Measured> m_heights; // newest last, a few entries
};

} // namespace corvana
