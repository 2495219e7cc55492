#pragma once

#include "app/ui_kit/markdown/grapheme_text.h"

#include <QLabel>

class QTimer;

namespace corvana {

// A plain text revealed a few user-perceived characters (grapheme clusters) at
// a time. Each tick is 100/3 ms; the step grows with what is still hidden
// (ceil(hidden / 150), 1..12), so a long text takes about 5 s at most and the
// timer never spins at 0 ms.
class TypewriterText : public QLabel
{
    Q_OBJECT
public:
    explicit TypewriterText(QString text = {}, bool animate = true, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setAnimate(bool animate);
    [[nodiscard]] QString fullText() const { return m_text.text(); }
    [[nodiscard]] int shownCount() const { return m_shown; }
    [[nodiscard]] int totalCount() const { return m_text.count(); }
    [[nodiscard]] int step() const { return m_step; }
    [[nodiscard]] bool isRevealing() const;
    // Tests drive the reveal by ticks.
    [[nodiscard]] QTimer *revealTimer() const { return m_timer; }

    static constexpr int tickMs = 33; // 100/3 ms rounded to whole milliseconds
    [[nodiscard]] static int revealStep(int hidden);

    // Cancels a running reveal and starts again from what is shown now.
    void restartReveal();

private:
    void tick();
    void showCount(int count);

    GraphemeText m_text;
    bool m_animate;
    int m_shown = 0;
    int m_step = 1;
    QTimer *m_timer;
};

} // namespace corvana
