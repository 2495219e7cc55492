#pragma once

#include <QWidget>

#include <functional>

namespace corvana {

class CorvanaButton;
class StyledLabel;

// One column of the time picker; keeps no value, shows what the owner passes.
class NumberSpinner : public QWidget
{
    Q_OBJECT
public:
    NumberSpinner(int value, int minimum, int maximum, int step, const QString &label,
                  std::function<void(int)> onChanged, QWidget *parent = nullptr);
    [[nodiscard]] QString valueText() const;
    [[nodiscard]] CorvanaButton *upButton() const { return m_up; }
    [[nodiscard]] CorvanaButton *downButton() const { return m_down; }

private:
    CorvanaButton *m_up;
    CorvanaButton *m_down;
    StyledLabel *m_value;
};

// Hours 0..23 by 1 and minutes 0..55 by 5 in one bordered box.
class HourMinutePicker : public QWidget
{
    Q_OBJECT
public:
    HourMinutePicker(int hour, int minute, std::function<void(int)> onHourChanged,
                     std::function<void(int)> onMinuteChanged, QWidget *parent = nullptr);
    [[nodiscard]] NumberSpinner *hours() const { return m_hours; }
    [[nodiscard]] NumberSpinner *minutes() const { return m_minutes; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NumberSpinner *m_hours;
    NumberSpinner *m_minutes;
};

} // namespace corvana
