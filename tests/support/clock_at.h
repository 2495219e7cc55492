#pragma once

#include "app/core/date_time.h"

namespace corvana::test {

// Stops the wall clock at one instant for the scope (set moves it on).
struct ClockAt
{
    explicit ClockAt(const DateTime &at) { set(at); }
    ~ClockAt() { DateTime::setClockOverride({}); }
    ClockAt(const ClockAt &) = delete;
    ClockAt &operator=(const ClockAt &) = delete;

    static void set(const DateTime &at)
    {
        const qint64 us = at.microsecondsSinceEpoch();
        DateTime::setClockOverride([us] { return us; });
    }
};

} // namespace corvana::test
