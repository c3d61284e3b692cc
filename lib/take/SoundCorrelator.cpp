#include "take/SoundCorrelator.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

size_t nextPowerOfTwo(size_t n)
{
    size_t size = 2;
    while (size < n)
        size *= 2;
    return size;
}

} // namespace

SoundCorrelator::SoundCorrelator(size_t windowSamples, size_t span)
    : window_(windowSamples), fft_(nextPowerOfTwo(span)), windowFft_(nextPowerOfTwo(2 * windowSamples)),
      music_(fft_.size()), heard_(fft_.size()), analytic_(windowFft_.size())
{
}

double SoundCorrelator::takeHeard(const float *heardWindow)
{
    // The heard window with its quadrature (its analytic signal, cut to
    // the window): the music at a delay between two samples (a
    // resampling server) lies between the two, and is found whole.
    std::fill(analytic_.begin(), analytic_.end(), Complex());
    for (size_t i = 0; i < window_; ++i)
        analytic_[i] = heardWindow[i];
    windowFft_.transform(analytic_, false);
    const size_t half = analytic_.size() / 2;
    for (size_t k = 1; k < analytic_.size(); ++k)
        analytic_[k] *= k < half ? 2.0 : k == half ? 1.0 : 0.0;
    windowFft_.transform(analytic_, true);
    // Cut to the window, the two are nearly but not exactly orthogonal
    // and of one energy: what is divided by is the largest energy that
    // any window of the music can draw from the pair, so that nothing
    // correlates above 1.
    double inPhase = 0, quadrature = 0, cross = 0;
    std::fill(heard_.begin(), heard_.end(), Complex());
    for (size_t i = 0; i < window_; ++i) {
        const Complex value = analytic_[i] / double(analytic_.size());
        heard_[i] = value;
        inPhase += value.real() * value.real();
        quadrature += value.imag() * value.imag();
        cross += value.real() * value.imag();
    }
    return (inPhase + quadrature) / 2 + std::sqrt((inPhase - quadrature) * (inPhase - quadrature) / 4 + cross * cross);
}

double SoundCorrelator::follows(const std::vector<float> &played, const float *heardWindow, size_t lastOffset)
{
    const double heardEnergy = takeHeard(heardWindow);
    if (heardEnergy <= 1e-18)
        return 0;

    std::fill(music_.begin(), music_.end(), Complex());
    for (size_t i = 0; i < played.size(); ++i)
        music_[i] = played[i];
    fft_.transform(music_, false);
    fft_.transform(heard_, false);
    for (size_t k = 0; k < music_.size(); ++k)
        music_[k] = times(music_[k], std::conj(heard_[k]));
    fft_.transform(music_, true);

    std::vector<double> prefix(played.size() + 1, 0.0);
    for (size_t i = 0; i < played.size(); ++i)
        prefix[i + 1] = prefix[i] + double(played[i]) * played[i];
    double best = 0;
    for (size_t offset = 0; offset <= lastOffset; ++offset) {
        const double musicEnergy = prefix[offset + window_] - prefix[offset];
        if (musicEnergy > 1e-18)
            best = std::max(best, std::abs(music_[offset]) / double(music_.size()) / std::sqrt(musicEnergy * heardEnergy));
    }
    return best;
}

} // namespace sorvane
