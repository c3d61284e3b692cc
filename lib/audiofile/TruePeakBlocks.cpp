#include "audiofile/TruePeakBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvane {

namespace {

// The interpolator: a Kaiser-windowed sinc reaching 8 frames either side,
// one row of taps for each of the three points between two frames (the
// fourth is the frame itself).
constexpr int historyFrames = 16;
constexpr int reach = historyFrames / 2;
constexpr int phases = 4;

using Taps = std::array<std::array<float, historyFrames>, phases - 1>;

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Tap j of a row weighs frame c - (reach - 1) + j for the point at c + p/4.
Taps makeTaps()
{
    constexpr double beta = 6.0;
    constexpr double pi = 3.14159265358979323846;
    Taps taps{};
    for (int p = 1; p < phases; ++p) {
        double sum = 0.0;
        for (int j = 0; j < historyFrames; ++j) {
            const double u = double(p) / phases - double(j - (reach - 1));
            const double ratio = u / reach;
            const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / besselI0(beta);
            const double sinc = u == 0.0 ? 1.0 : std::sin(pi * u) / (pi * u);
            taps[size_t(p - 1)][size_t(j)] = float(sinc * window);
            sum += sinc * window;
        }
        for (float &tap : taps[size_t(p - 1)])
            tap = float(tap / sum);
    }
    return taps;
}

const Taps &interpolatorTaps()
{
    static const Taps taps = makeTaps();
    return taps;
}

} // namespace

TruePeakBlocks::TruePeakBlocks(int channels)
    : channels_(std::max(channels, 1)), history_(size_t(channels_) * 2 * historyFrames, 0.0f)
{
}

void TruePeakBlocks::add(const float *interleaved, size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        addFrame(interleaved + i * size_t(channels_));
}

void TruePeakBlocks::finish()
{
    const std::vector<float> silence(size_t(channels_), 0.0f);
    const int64_t frames = framesIn_;
    for (int i = 0; i < reach; ++i)
        addFrame(silence.data());
    framesIn_ = frames;
    peaks_.resize(size_t((frames + blockFrames - 1) / blockFrames));
}

// Each channel's history is written twice, historyFrames apart, so that the
// last historyFrames frames always lie side by side from newest_ + 1 on.
void TruePeakBlocks::addFrame(const float *frame)
{
    const Taps &taps = interpolatorTaps();
    newest_ = (newest_ + 1) % historyFrames;
    // The frame whose following points the history now reaches past.
    const int64_t centre = std::max<int64_t>(framesIn_ - reach, 0);
    float peak = 0.0f;
    for (int channel = 0; channel < channels_; ++channel) {
        float *ring = history_.data() + size_t(channel) * 2 * historyFrames;
        ring[newest_] = ring[newest_ + historyFrames] = frame[channel];
        const float *window = ring + newest_ + 1;
        peak = std::max(peak, std::fabs(window[reach - 1]));
        for (const auto &row : taps) {
            float value = 0.0f;
            for (int j = 0; j < historyFrames; ++j)
                value += row[size_t(j)] * window[j];
            peak = std::max(peak, std::fabs(value));
        }
    }
    const size_t block = size_t(centre / blockFrames);
    if (peaks_.size() <= block)
        peaks_.resize(block + 1, 0.0f);
    peaks_[block] = std::max(peaks_[block], peak);
    ++framesIn_;
}

void TruePeakBlocks::merge(const TruePeakBlocks &other)
{
    if (peaks_.size() < other.peaks_.size())
        peaks_.resize(other.peaks_.size(), 0.0f);
    for (size_t i = 0; i < other.peaks_.size(); ++i)
        peaks_[i] = std::max(peaks_[i], other.peaks_[i]);
}

float TruePeakBlocks::highest() const
{
    return peaks_.empty() ? 0.0f : *std::max_element(peaks_.begin(), peaks_.end());
}

} // namespace sorvane
