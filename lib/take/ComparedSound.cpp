/*
 * Reduces stereo sound to a thinned, band-limited mono signal and describes it cell by cell. add()
 * filters and thins the frames, and each time cellSamples samples are kept, endCell() appends a
 * level and, if asked, a measure of spectral change. forgetBefore() drops old samples but leaves
 * levels and changes whole, so their indices still count from the start.
 */
#include "take/ComparedSound.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

// Rounds from up and to down, so that only cells lying wholly inside count: with cells of 100
// samples, 150 to 420 gives {2, 4}, and 110 to 190 gives the empty {2, 2}.
std::pair<int64_t, int64_t> ComparedSound::cellsWithin(int64_t from, int64_t to, size_t count)
{
    const auto floorDiv = [](int64_t a) { return a >= 0 ? a / cellSamples : -((-a + cellSamples - 1) / cellSamples); };
    const int64_t first = std::clamp<int64_t>(floorDiv(from + cellSamples - 1), 0, int64_t(count));
    const int64_t end = std::clamp<int64_t>(floorDiv(to), 0, int64_t(count));
    return {first, std::max(first, end)};
}

ComparedSound::ComparedSound(int rate, int thinning, bool watchChanges)
    : thinning_(thinning), watchChanges_(watchChanges), cellFft_(cellSamples)
{
    // Eighth-order Butterworth: what lies above half the compared rate
    // is 40 dB down and more, and does not fold back into the band.
    const double compared = double(rate) / thinning;
    const double cutoff = std::min(lowPassHz, 0.3 * compared);
    const double q[] = {0.5098, 0.6013, 0.9000, 2.5629};
    for (int i = 0; i < 4; ++i)
        lowPass_[size_t(i)] = Biquad::lowPass(cutoff, q[i], rate);
    highPass_ = Biquad::highPass(highPassHz, M_SQRT1_2, compared);
    for (int i = 0; i < cellSamples; ++i)
        hann_[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / cellSamples);
}

void ComparedSound::add(const int16_t *frames, int count)
{
    for (int i = 0; i < count; ++i) {
        const double left = frames[2 * i] / 32768.0, right = frames[2 * i + 1] / 32768.0;
        // Measured before the mix and the filters, so opposite channels that cancel in the mono
        // signal still count.
        energy_ += (left * left + right * right) / 2;
        double x = (left + right) / 2;
        for (Biquad &section : lowPass_)
            x = section(x);
        if (++phase_ < thinning_)
            continue;
        phase_ = 0;
        samples.push_back(float(highPass_(x)));
        if (++cellFilled_ == cellSamples)
            endCell();
    }
}

void ComparedSound::forgetBefore(int64_t sample)
{
    // Positions are absolute, first being that of samples[0]. With changes watched, the cell being
    // filled must be kept, since endCell() reads it back from the end of samples.
    const int64_t unneeded = std::min<int64_t>(sample - first, int64_t(samples.size()));
    if (unneeded < 8 * cellSamples)
        return;
    samples.erase(samples.begin(), samples.begin() + unneeded);
    first += unneeded;
}

void ComparedSound::endCell()
{
    const double rms = std::sqrt(energy_ / double(cellSamples * thinning_));
    // The 1e-9 keeps the logarithm finite in silence.
    levels.push_back(std::max(floorDb, float(20.0 * std::log10(std::max(rms, 1e-9)))));
    energy_ = 0;
    cellFilled_ = 0;
    if (!watchChanges_)
        return;
    std::vector<Complex> data(cellSamples);
    const size_t from = samples.size() - cellSamples;
    for (size_t i = 0; i < size_t(cellSamples); ++i)
        data[i] = samples[from + i] * hann_[i];
    cellFft_.transform(data, false);
    Spectrum spectrum;
    for (size_t k = 0; k < size_t(bins); ++k)
        spectrum[k] = std::norm(data[k]);
    // The change is 0 for equal spectra and 1 for spectra sharing no bin; powers 3 and 1 in a
    // single bin give 2 / 4 = 0.5. before_[0] is the spectrum two cells back.
    double differs = 0, total = 0;
    for (size_t k = 0; k < size_t(bins); ++k) {
        differs += std::abs(spectrum[k] - before_[0][k]);
        total += spectrum[k] + before_[0][k];
    }
    changes.push_back(total > 1e-12 ? float(differs / total) : 0.0f);
    before_[0] = before_[1];
    before_[1] = spectrum;
}

} // namespace sorvane
