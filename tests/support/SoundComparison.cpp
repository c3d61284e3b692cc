/*
 * Measures how close a sound is to the one expected, by level of difference and by pitch, and
 * renders MIDI together with the presets found missing. The comparison goes sample by sample, so
 * the caller must line the two sounds up first and give them the same rate and channel count.
 * Pitch is found by evaluating single frequencies rather than a whole spectrum.
 */
#include "SoundComparison.h"

#include "OfflineRender.h"

#include "core/SampleConversion.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <cmath>
#include <limits>

namespace sorvane {

namespace {

// Correlates the samples with a cosine and a sine at hz, which need not fall on a transform bin.
// The Hann window fades both ends to keep side lobes from shifting the peak. It divides by n - 1,
// so at least two samples are needed.
double hannMagnitude(const std::vector<double> &mono, double hz, int rate)
{
    double re = 0, im = 0;
    const double step = 2 * M_PI * hz / rate;
    const size_t n = mono.size();
    for (size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
        re += mono[i] * window * std::cos(step * double(i));
        im -= mono[i] * window * std::sin(step * double(i));
    }
    return std::hypot(re, im);
}

} // namespace

double differenceDb(const WavContents &played, const WavContents &expected)
{
    const size_t length = std::max(played.samples.size(), expected.samples.size());
    double difference = 0, reference = 0;
    for (size_t i = 0; i < length; ++i) {
        const double a = i < played.samples.size() ? played.samples[i] : 0;
        const double b = i < expected.samples.size() ? expected.samples[i] : 0;
        difference += (a - b) * (a - b);
        reference += b * b;
    }
    // Tested first, so two silent sounds count as the same.
    if (difference == 0)
        return -std::numeric_limits<double>::infinity();
    if (reference == 0)
        return std::numeric_limits<double>::infinity();
    // Both sums cover the same number of samples, so their ratio is that of the mean squares.
    // Samples of 900 against an expected 1000 give 10000 / 1000000, or -20 dB.
    return 10 * std::log10(difference / reference);
}

double frequencyNear(const WavContents &wav, int64_t from, int64_t count, double near)
{
    std::vector<double> mono;
    for (int64_t f = from; f < std::min(from + count, wav.frames()); ++f) {
        double sum = 0;
        for (int c = 0; c < wav.channels; ++c)
            sum += wav.samples[size_t(f * wav.channels + c)];
        mono.push_back(sum / wav.channels);
    }
    // Ever finer scans, each around the best of the one before.
    double best = near;
    // For near = 440 the first scan covers 17.6 Hz either side in steps of 1.1, the next 2.2 Hz in
    // steps of 0.11, the last 0.22 Hz in steps of 0.011. Two old steps either side leave room for
    // a peak that lay between the points tried.
    double span = near * 0.04;
    for (double step = near / 400; step > 0.005; step /= 10) {
        double bestMagnitude = -1;
        const double centre = best;
        for (double hz = centre - span; hz <= centre + span; hz += step) {
            const double m = hannMagnitude(mono, hz, wav.sampleRate);
            if (m > bestMagnitude) {
                bestMagnitude = m;
                best = hz;
            }
        }
        span = step * 2;
    }
    return best;
}

double centsBetween(double frequency, double reference)
{
    // 880 Hz against 440 Hz gives 1200; a frequency below the reference gives a negative number.
    return 1200 * std::log2(frequency / reference);
}

ReportedRender renderReporting(Synthesizer &synthesizer, const QByteArray &midi, const SoundSettings &sound,
                               double maxSeconds)
{
    ReportedRender rendered;
    WavContents &wav = rendered.sound;
    wav.valid = true;
    wav.sampleRate = synthesizer.sampleRate();
    wav.channels = MidiRenderer::channels;
    MidiRenderer renderer(synthesizer, parsed(midi), sound);
    std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
    while (!renderer.finished() && wav.seconds() < maxSeconds) {
        renderer.renderBlock(block.data());
        for (float sample : block)
            wav.samples.push_back(toInt16(sample));
    }
    // Read after the loop, so that it covers the whole stretch rendered.
    rendered.missing = renderer.missingPresets();
    return rendered;
}

} // namespace sorvane
