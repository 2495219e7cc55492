#pragma once

#include <QStringList>
#include <QWidget>

namespace corvana {

// A row of numbered steps joined by lines, for wizards. The headers show
// progress only: taps do nothing. Steps before the current one are completed
// (a tick), the current one numbered, later ones disabled; the first step is
// never disabled and the last never completed.
class HorizontalStepper : public QWidget
{
    Q_OBJECT
public:
    enum class StepState { numbered, completed, disabled };

    explicit HorizontalStepper(QStringList titles, QWidget *parent = nullptr);

    void setCurrent(int step);
    [[nodiscard]] int current() const { return m_current; }
    [[nodiscard]] int count() const { return int(m_titles.size()); }
    [[nodiscard]] const QStringList &titles() const { return m_titles; }
    [[nodiscard]] StepState stateOf(int step) const;
    // Drawn in full colour (the current step and those before it).
    [[nodiscard]] bool isActive(int step) const { return step <= m_current; }
    // Where step `i`'s circle is drawn (tests sample its colour).
    [[nodiscard]] QRect circleRect(int step) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_titles;
    int m_current = 0;
};

} // namespace corvana
