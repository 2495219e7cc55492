#pragma once

// Wall time of one run of a benchmark step, in milliseconds.

#include <QElapsedTimer>

namespace corvana::bench {

template<typename Run>
double elapsedMs(Run run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace corvana::bench
