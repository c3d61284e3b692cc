#pragma once

#include "take/SignalTools.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace sorvane {

// The sound as the input check compares it (see InputCheck), one side of
// the comparison, the music played or what the input heard: the mono sum,
// kept between highPassHz and lowPassHz (where music has most of its sound
// and a server's resampler changes nothing) and thinned out to about
// comparedRate, and per cell of cellSamples compared samples the loudness
// of the whole sound (and, for the music, how much its spectrum changes).
class ComparedSound
{
public:
    static constexpr double comparedRate = 4000.0;
    static constexpr double lowPassHz = 1200.0;
    static constexpr double highPassHz = 80.0;
    static constexpr int cellSamples = 256;     // compared samples in a cell, about 64 ms
    static constexpr float floorDb = -90.0f;    // the level of a cell of silence

    // The cells that lie wholly in [from, to) of the compared samples,
    // clamped to [0, count).
    static std::pair<int64_t, int64_t> cellsWithin(int64_t from, int64_t to, size_t count);

    // thinning: frames of the sound per compared sample.
    ComparedSound(int rate, int thinning, bool watchChanges);

    // Compared samples so far, from the start.
    int64_t count() const { return first + int64_t(samples.size()); }

    // Interleaved stereo frames.
    void add(const int16_t *frames, int count);

    // What lies before sample is no longer needed.
    void forgetBefore(int64_t sample);

    std::vector<float> samples;     // the compared sound from sample `first` on
    int64_t first = 0;
    std::vector<float> levels;      // of each cell, in dBFS, from the start
    std::vector<float> changes;     // of each cell of the music (0 to 1)

private:
    static constexpr int bins = cellSamples / 2;
    using Spectrum = std::array<double, bins>;

    void endCell();

    const int thinning_;
    const bool watchChanges_;
    std::array<Biquad, 4> lowPass_;
    Biquad highPass_;
    int phase_ = 0;
    int cellFilled_ = 0;
    double energy_ = 0;
    Fft cellFft_;
    std::array<double, cellSamples> hann_{};
    std::array<Spectrum, 2> before_{};  // the last two cells' spectra
};

} // namespace sorvane
