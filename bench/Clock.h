#pragma once

#include <ctime>

namespace sorvane {

// Monotonic seconds: the clock of every time that the bench processes print
// and the benchmark compares.
inline double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace sorvane
