#pragma once

#include "take/SignalTools.h"

#include <cstddef>
#include <vector>

namespace sorvane {

// How much a window of heard sound is a copy of the music, at the best of
// many delays (the input check's cross-correlation, see InputCheck): its
// transforms and buffers, made once for a window and a span of the music.
class SoundCorrelator
{
public:
    // windowSamples: the heard window's length; span: the music compared
    // with it, the window and every delay.
    SoundCorrelator(size_t windowSamples, size_t span);

    // 1 when the heard window is a copy of the music, whatever its volume
    // or phase, about 0 when it has nothing of it. played holds the music
    // that the window would hold at the longest delay, then at shorter and
    // shorter ones; offsets past lastOffset have not been played yet.
    double follows(const std::vector<float> &played, const float *heardWindow, size_t lastOffset);

private:
    // The heard window as its analytic signal, in heard_; its energy.
    double takeHeard(const float *heardWindow);

    const size_t window_;
    Fft fft_;
    Fft windowFft_;
    std::vector<Complex> music_;
    std::vector<Complex> heard_;
    std::vector<Complex> analytic_;
};

} // namespace sorvane
