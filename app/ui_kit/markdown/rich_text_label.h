#pragma once

#include <QLabel>
#include <QList>
#include <QSizeF>

#include <memory>
#include <optional>

class QTextDocument;

namespace corvana {

// A word-wrapped rich-text label that answers its size hints from a private
// copy of its document, laid out at most once per width and remembered per
// text; a width its unwrapped layout fits in is answered from that layout.
// QLabel answers each of them by laying its whole text out two to five times
// (and again to restore its own width), and Qt's layouts ask again whenever a
// sibling changes, so a growing answer would pay for all its earlier blocks on
// every frame. The answers are the ones QLabel gives for the same text.
class RichTextLabel : public QLabel
{
public:
    explicit RichTextLabel(QWidget *parent = nullptr);
    ~RichTextLabel() override;

    void setRichText(const QString &html);
    // The text is still being typed out and changes every frame. Only its
    // height at the width it is laid out at decides anything then: it answers
    // that, claims that width as its preferred one, a minimum width only when
    // its text overflows there (or it is held at that minimum), and paints
    // from the measuring copy instead of QLabel parsing and laying out a second
    // one, unless text is selected. Settled, it answers and paints as QLabel
    // does again.
    void setGrowing(bool growing);
    [[nodiscard]] bool isGrowing() const { return m_growing; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Measured
    {
        int width;
        int height;
    };
    // One layout of the measuring copy at a text width.
    struct Layout
    {
        qreal textWidth;
        QSizeF size;
        qreal idealWidth;
    };
    struct Hints
    {
        QSize preferred;
        QSize minimum;
        QSize unwrapped; // laid out at the widest width
    };

    void forgetMeasures() const;
    QTextDocument &measuringDocument() const; // the text of the label, ready to lay out
    // The label's size for `width` (-1: its preferred shape), as QLabel computes it.
    [[nodiscard]] QSize sizeForWidth(int width) const;
    // The measuring copy laid out at `textWidth`, or what a layout there would give.
    [[nodiscard]] Layout layoutAt(qreal textWidth) const;
    void layOutMeasuringDocument(qreal textWidth) const;
    // Where QLabel lays its text out and paints it.
    [[nodiscard]] QRect documentRect() const;
    // The width a growing label answers its hints for: the one it is laid out at.
    [[nodiscard]] int growingWidth() const;
    [[nodiscard]] QSize growingMinimumSize() const;
    // QTextDocument::adjustSize(), step for step, through layoutAt().
    [[nodiscard]] QSizeF adjustedSize() const;
    [[nodiscard]] const Hints &hints() const;

    mutable std::unique_ptr<QTextDocument> m_measure;
    mutable QString m_measuredText;
    mutable qreal m_measureWidth = -2; // the text width the measuring copy is laid out at
    bool m_growing = false;
    mutable std::optional<int> m_answeredMinimumWidth; // while growing
    mutable std::optional<Hints> m_hints;
    mutable QList<Measured> m_heights; // newest last, a few entries
    mutable std::optional<Layout> m_unwrapped; // of the current text, once measured
    mutable QList<Layout> m_layouts;           // of the current text, newest last, a few entries
};

} // namespace corvana
