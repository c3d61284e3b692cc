#include "audiofile/LimiterCurve.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace sorvane {

namespace {

constexpr double lookAheadSeconds = 0.005;
constexpr double releaseSeconds = 0.150;
constexpr double settledDb = 0.001;

// The lowest of values[i - before .. i + after] for every i (a running
// minimum over a monotonic queue).
std::vector<float> runningMinimum(const std::vector<float> &values, size_t before, size_t after)
{
    std::vector<float> lowest(values.size());
    std::deque<size_t> queue;
    size_t next = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        for (; next < values.size() && next <= i + after; ++next) {
            while (!queue.empty() && values[queue.back()] >= values[next])
                queue.pop_back();
            queue.push_back(next);
        }
        while (queue.front() + before < i)
            queue.pop_front();
        lowest[i] = values[queue.front()];
    }
    return lowest;
}

// The mean of values[i .. i + length - 1] for every i (past the end, the
// last value goes on).
std::vector<float> runningMeanAhead(const std::vector<float> &values, size_t length)
{
    std::vector<float> mean(values.size());
    double sum = 0.0;
    const auto at = [&values](size_t i) { return double(values[std::min(i, values.size() - 1)]); };
    for (size_t i = 0; i < length; ++i)
        sum += at(i);
    for (size_t i = 0; i < values.size(); ++i) {
        mean[i] = float(sum / double(length));
        sum += at(i + length) - at(i);
    }
    return mean;
}

} // namespace

LimiterCurve::LimiterCurve(const std::vector<float> &blockPeaks, int blockFrames, double gainDb, double ceilingDb,
                           int sampleRate)
    : blockFrames_(std::max(blockFrames, 1))
{
    const double staticGain = std::pow(10.0, gainDb / 20.0);
    const double ceiling = std::pow(10.0, ceilingDb / 20.0);
    // What each block allows: unity, or what holds its peak at the ceiling.
    std::vector<float> allowed(blockPeaks.size() + 1, 1.0f);
    bool limits = false;
    for (size_t i = 0; i < blockPeaks.size(); ++i) {
        const double lifted = double(blockPeaks[i]) * staticGain;
        if (lifted > ceiling) {
            allowed[i] = float(ceiling / lifted);
            limits = true;
        }
    }
    points_.assign(blockPeaks.size() + 1, 1.0f);
    if (!limits)
        return;
    // A point bounds the block before it and the one after it; one block
    // more on either side keeps the gain flat over the interpolator's
    // reach.
    const std::vector<float> bound = runningMinimum(allowed, 2, 1);
    const size_t meanBlocks = std::max<size_t>(
        1, size_t(std::ceil(lookAheadSeconds / 2.0 * sampleRate / blockFrames_)));
    // Held for as long as the two means reach ahead, so that they never
    // lift the gain above a point's bound.
    std::vector<float> held = runningMinimum(bound, 2 * (meanBlocks - 1), 0);
    // The release, in dB, toward unity.
    const double release = std::exp(-double(blockFrames_) / (releaseSeconds * sampleRate));
    double previousDb = 0.0;
    for (float &gain : held) {
        const double heldDb = 20.0 * std::log10(double(gain));
        previousDb = std::min(heldDb, previousDb * release);
        // A release that has come this close is over: unity, exactly.
        if (previousDb > -settledDb)
            previousDb = 0.0;
        gain = float(std::pow(10.0, previousDb / 20.0));
    }
    points_ = runningMeanAhead(runningMeanAhead(held, meanBlocks), meanBlocks);
    // Never above a bound, whatever the rounding of the means.
    for (size_t i = 0; i < points_.size(); ++i)
        points_[i] = std::min(points_[i], bound[i]);
    deepestDb_ = -20.0 * std::log10(double(*std::min_element(points_.begin(), points_.end())));
}

double LimiterCurve::gainAt(int64_t frame) const
{
    const size_t block = size_t(frame / blockFrames_);
    if (block + 1 >= points_.size())
        return points_.empty() ? 1.0 : double(points_.back());
    const double along = double(frame % blockFrames_) / blockFrames_;
    return double(points_[block]) + (double(points_[block + 1]) - double(points_[block])) * along;
}

void LimiterCurve::apply(float *interleaved, int64_t frames, int channels, int64_t firstFrame,
                         double staticGain) const
{
    for (int64_t i = 0; i < frames; ++i) {
        const double gain = gainAt(firstFrame + i) * staticGain;
        float *frame = interleaved + i * channels;
        for (int channel = 0; channel < channels; ++channel)
            frame[channel] = float(frame[channel] * gain);
    }
}

} // namespace sorvane
