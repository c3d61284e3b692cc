/*
 * Reads sound files through libsndfile into interleaved samples and measures them: where sound
 * starts and stops, how many silent gaps it has, which frequency dominates. A failed read is
 * returned with valid left false rather than thrown, so callers check that first. Positions are
 * frames: channel c of frame f is at f * channels + c.
 */
#include "WavAnalysis.h"

#include <sndfile.h>

#include <QFile>
#include <cmath>
#include <cstdlib>

namespace sorvane {

WavContents readWav(const QString &path)
{
    WavContents wav;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        // With no handle to ask, a null one gives the error of the failed open.
        wav.error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return wav;
    }
    wav.format = info.format;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.samples.resize(size_t(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(file, wav.samples.data(), info.frames);
    sf_close(file);
    // Fewer frames than the header promised leave zeros at the end of samples, which would pass
    // for silence.
    wav.valid = got == info.frames;
    if (!wav.valid)
        wav.error = QStringLiteral("short read");
    return wav;
}

namespace {

bool loud(const WavContents &wav, int64_t frame, int threshold)
{
    // Widened to int first, as the magnitude of -32768 does not fit in 16 bits.
    for (int c = 0; c < wav.channels; ++c)
        if (std::abs(int(wav.samples[size_t(frame * wav.channels + c)])) > threshold)
            return true;
    return false;
}

double magnitudeAt(const std::vector<double> &mono, double frequency, int rate)
{
    // Goertzel
    const double w = 2.0 * M_PI * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double x : mono) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude, not scaled by length: comparable only between frequencies over the
    // same samples.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

} // namespace

FloatSound readFloats(const QString &path)
{
    FloatSound sound;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return sound;
    sound.format = info.format;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.frames = info.frames;
    sound.samples.resize(size_t(info.frames) * size_t(info.channels));
    sound.valid = sf_readf_float(file, sound.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return sound;
}

int64_t firstSoundFrame(const WavContents &wav, int threshold)
{
    for (int64_t f = 0; f < wav.frames(); ++f)
        if (loud(wav, f, threshold))
            return f;
    return -1;
}

int64_t lastSoundFrame(const WavContents &wav, int threshold)
{
    for (int64_t f = wav.frames() - 1; f >= 0; --f)
        if (loud(wav, f, threshold))
            return f;
    return -1;
}

int silentRunsBetween(const WavContents &wav, int64_t from, int64_t to, int minFrames)
{
    int runs = 0;
    int64_t run = 0;
    for (int64_t f = std::max<int64_t>(from, 0); f < std::min(to, wav.frames()); ++f) {
        if (!loud(wav, f, 0)) {
            // Equality counts a run once, as it reaches minFrames: with 32, a gap of 100 frames
            // adds one at its 32nd frame.
            if (++run == minFrames)
                ++runs;
        } else {
            run = 0;
        }
    }
    return runs;
}

double dominantFrequency(const WavContents &wav, int64_t from, int64_t count)
{
    // The channels are averaged, so opposite phases cancel. from must not be negative; an empty
    // range gives 50, the first frequency tried.
    std::vector<double> mono;
    for (int64_t f = from; f < std::min(from + count, wav.frames()); ++f) {
        double sum = 0;
        for (int c = 0; c < wav.channels; ++c)
            sum += wav.samples[size_t(f * wav.channels + c)];
        mono.push_back(sum / wav.channels);
    }
    // A coarse scan in 5 Hz steps, then 0.5 Hz steps around the peak.
    double best = 0, bestMagnitude = -1;
    for (double hz = 50; hz <= 4000; hz += 5) {
        const double m = magnitudeAt(mono, hz, wav.sampleRate);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = hz;
        }
    }
    const double coarse = best;
    // bestMagnitude carries over, so only a stronger frequency replaces the coarse one: half a
    // second of a 441 Hz sine gives 440 first, then 441 from the steps between 435 and 445.
    for (double hz = coarse - 5; hz <= coarse + 5; hz += 0.5) {
        const double m = magnitudeAt(mono, hz, wav.sampleRate);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = hz;
        }
    }
    return best;
}

} // namespace sorvane
