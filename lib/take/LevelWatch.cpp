/*
 * Boils each block down to one peak per channel and merges it into atomics that hold float bits;
 * reading a peak empties it, while the full-scale mark stays until restart().
 */
#include "take/LevelWatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvane {

namespace {

unsigned bitsOf(float value)
{
    unsigned bits;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(unsigned bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void LevelWatch::raise(std::atomic<unsigned> &peak, float value)
{
    const unsigned bits = bitsOf(value);
    unsigned seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so a peak just emptied by take() is compared afresh; with
    // 0.5 stored, 0.25 has smaller bits and writes nothing.
    while (seen < bits && !peak.compare_exchange_weak(seen, bits, std::memory_order_relaxed)) {
    }
}

void LevelWatch::feed(const float *samples, int frames, int channels)
{
    if (frames <= 0 || channels <= 0)
        return;
    float left = 0;
    float right = 0;
    for (int frame = 0; frame < frames; ++frame) {
        // std::max keeps the peak over a NaN, which would not order.
        const float *at = samples + size_t(frame) * size_t(channels);
        left = std::max(left, std::fabs(at[0]));
        // Mono has no at[1], so its one channel feeds both peaks.
        right = std::max(right, std::fabs(at[channels > 1 ? 1 : 0]));
    }
    raise(leftPeak_, left);
    raise(rightPeak_, right);
    if (left >= fullScale || right >= fullScale)
        clipped_.store(true, std::memory_order_relaxed);
}

LevelWatch::Level LevelWatch::take()
{
    Level level;
    // Reading and zeroing in one step loses no peak raised in between; zero bits are 0.0f.
    level.left = floatOf(leftPeak_.exchange(0, std::memory_order_relaxed));
    level.right = floatOf(rightPeak_.exchange(0, std::memory_order_relaxed));
    level.clipped = clipped_.load(std::memory_order_relaxed);
    return level;
}

void LevelWatch::restart()
{
    leftPeak_.store(0, std::memory_order_relaxed);
    rightPeak_.store(0, std::memory_order_relaxed);
    clipped_.store(false, std::memory_order_relaxed);
}

} // namespace sorvane
