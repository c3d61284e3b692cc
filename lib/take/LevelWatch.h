#pragma once

#include <atomic>

namespace sorvane {

// The loudness of what a real-time take records, for the window's meter.
// The take's writer thread feeds each block of floats; the UI thread polls
// with a timer. Nothing but these atomics is shared, and the writer never
// waits on the reader.
class LevelWatch
{
public:
    // Peaks of each channel as a share of full scale (0 to 1, or more for
    // floats the file will clip), and whether a sample reached full scale.
    struct Level
    {
        float left = 0;
        float right = 0;
        bool clipped = false;
    };

    // A sample this loud is full scale: the top 16-bit step and beyond.
    static constexpr float fullScale = 32767.0f / 32768.0f;

    // Writer thread: a block of interleaved frames (one or two channels).
    void feed(const float *samples, int frames, int channels);

    // UI thread: the peaks since the last call (then forgotten), and whether
    // full scale was reached since the last restart().
    Level take();

    // A new take: the full-scale mark goes out, the peaks start again.
    void restart();

private:
    // The peaks are kept as the bits of non-negative floats, which order
    // as their integers do: a fetch of the larger is a compare-exchange loop.
    static void raise(std::atomic<unsigned> &peak, float value);

    std::atomic<unsigned> leftPeak_{0};
    std::atomic<unsigned> rightPeak_{0};
    std::atomic<bool> clipped_{false};
};

} // namespace sorvane
