#pragma once

#include <QDate>
#include <QWidget>

namespace corvana {

// The month the date picker shows, painted from the palette like every other
// control (never Qt's stock calendar): the month's title ("2026年12月")
// between the previous and next arrows, the weekday row from Monday (一 … 日)
// and six weeks of days. Days outside first..last are dimmed and cannot be
// picked; the selection is always held inside the range.
class DatePickerCalendar : public QWidget
{
    Q_OBJECT
public:
    DatePickerCalendar(QDate first, QDate last, QWidget *parent = nullptr);

    [[nodiscard]] QDate selectedDate() const { return m_selected; }
    // Held inside the range; shows the date's month.
    void setSelectedDate(QDate date);
    [[nodiscard]] Qt::DayOfWeek firstDayOfWeek() const { return Qt::Monday; }
    [[nodiscard]] QDate minimumDate() const { return m_first; }
    [[nodiscard]] QDate maximumDate() const { return m_last; }

    // The first day of the month shown.
    [[nodiscard]] QDate shownMonth() const { return m_month; }
    [[nodiscard]] QString monthTitle() const;
    [[nodiscard]] bool canShowPrevious() const;
    [[nodiscard]] bool canShowNext() const;
    void showPreviousMonth();
    void showNextMonth();

    // Hit areas in widget coordinates, for the mouse and for tests; a day not
    // in the six weeks shown has an empty rect.
    [[nodiscard]] QRect dayRect(QDate date) const;
    [[nodiscard]] QRect previousRect() const;
    [[nodiscard]] QRect nextRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectionChanged();
    // A day double-clicked, or Return on the selection: the pick is made.
    void activated(QDate date);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] QDate gridStart() const;
    [[nodiscard]] QDate dateAt(const QPoint &pos) const;
    [[nodiscard]] bool inRange(QDate date) const { return date >= m_first && date <= m_last; }
    [[nodiscard]] QRectF cellRect(int index) const;
    void showMonthOf(QDate date);
    void select(QDate date);

    QDate m_first;
    QDate m_last;
    QDate m_selected;
    QDate m_month;
    QDate m_hovered;
    QDate m_pressed;
};

} // namespace corvana
