#include "MusicGaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sorvane {

namespace {

constexpr int64_t startWindow = 4410;      // the music's first 100 ms

int64_t firstSampleOf(const WavContents &render)
{
    int64_t frame = 0;
    while (frame < render.frames() && render.samples[size_t(2 * frame)] == 0 && render.samples[size_t(2 * frame + 1)] == 0)
        ++frame;
    return frame;
}

bool digitalSilence(const WavContents &wav, int64_t frame)
{
    return wav.samples[size_t(2 * frame)] == 0 && wav.samples[size_t(2 * frame + 1)] == 0;
}

// The level envelope: the RMS of both channels over 8 frames centred on
// each frame of [from, to), short enough to see a gap of 32 frames.
std::vector<double> envelope(const WavContents &wav, int64_t from, int64_t to)
{
    constexpr int64_t half = 4;
    std::vector<double> level;
    for (int64_t f = from; f < to; ++f) {
        double sum = 0;
        int count = 0;
        for (int64_t k = std::max<int64_t>(0, f - half); k < std::min(wav.frames(), f + half); ++k, ++count)
            sum += double(wav.samples[size_t(2 * k)]) * wav.samples[size_t(2 * k)]
                   + double(wav.samples[size_t(2 * k + 1)]) * wav.samples[size_t(2 * k + 1)];
        level.push_back(count ? std::sqrt(sum / (2 * count)) : 0.0);
    }
    return level;
}

} // namespace

int64_t musicStartIn(const WavContents &recording, const WavContents &render)
{
    const int64_t musicFrom = firstSampleOf(render);
    const int64_t window = 4410, windowFrom = musicFrom + 4410;
    const int64_t heard = firstSoundFrame(recording);
    if (heard < 0 || windowFrom + window > render.frames())
        return -1;
    double renderEnergy = 0;
    for (int64_t k = 0; k < window; ++k)
        renderEnergy += double(render.samples[size_t(2 * (windowFrom + k))]) * render.samples[size_t(2 * (windowFrom + k))];
    double best = 0;
    int64_t bestStart = -1;
    // The music may have been cut before the first sound heard, never after it.
    for (int64_t start = std::max<int64_t>(0, heard - 22050); start <= heard + 441; ++start) {
        const int64_t from = start + (windowFrom - musicFrom);
        if (from + window > recording.frames())
            break;
        double product = 0, recordedEnergy = 0;
        for (int64_t k = 0; k < window; ++k) {
            const double t = recording.samples[size_t(2 * (from + k))];
            product += t * render.samples[size_t(2 * (windowFrom + k))];
            recordedEnergy += t * t;
        }
        const double correlation = recordedEnergy > 0 ? product / std::sqrt(recordedEnergy * renderEnergy) : 0;
        if (correlation > best) {
            best = correlation;
            bestStart = start;
        }
    }
    return best > 0.9 ? bestStart : -1;
}

std::vector<MusicGap> musicGapsIn(const WavContents &take, const WavContents &render, int64_t musicStart,
                                  double musicSeconds)
{
    const int64_t musicFrom = firstSampleOf(render);
    const int64_t end = std::min(take.frames(), musicStart + int64_t(musicSeconds * 44100));
    std::vector<MusicGap> gaps;
    auto add = [&](int64_t frame, int64_t frames) {
        if (!gaps.empty() && gaps.back().frame + gaps.back().frames >= frame) {
            MusicGap &last = gaps.back();
            last.frames = std::max(last.frames, frame + frames - last.frame);
        } else {
            gaps.push_back({frame, frames, frame - musicStart});
        }
    };
    // In the first 100 ms any frame counts (PulseAudio rewinds the sink that
    // the monitor records when the take's stream joins it).
    int64_t run = 0;
    for (int64_t k = 0; k < startWindow && musicStart + k < end; ++k) {
        const size_t r = size_t(2 * (musicFrom + k));
        const bool renderSounds = std::abs(render.samples[r]) > 16 || std::abs(render.samples[r + 1]) > 16;
        if (renderSounds && digitalSilence(take, musicStart + k)) {
            ++run;
        } else if (run > 0) {
            add(musicStart + k - run, run);
            run = 0;
        }
    }
    if (run > 0)
        add(musicStart + std::min(startWindow, end - musicStart) - run, run);
    // Then runs of digital silence too long to be a zero crossing.
    run = 0;
    for (int64_t f = musicStart + startWindow - 32; f < end; ++f) {
        if (digitalSilence(take, f)) {
            ++run;
        } else {
            if (run >= 32)
                add(f - run, run);
            run = 0;
        }
    }
    if (run >= 32)
        add(end - run, run);
    return gaps;
}

GapCause causeOf(const MusicGap &gap, const WavContents &witness, int64_t witnessMusicStart,
                 const WavContents &render)
{
    if (!witness.valid || witnessMusicStart < 0)
        return GapCause::Take;
    // Both recordings are aligned on the music to within a frame or two
    // (more on PipeWire, whose resamplers start at their own phases).
    constexpr int64_t tolerance = 88;
    const int64_t musicFrom = std::max<int64_t>(0, gap.musicFrame - tolerance);
    const int64_t musicTo = gap.musicFrame + gap.frames + tolerance;
    const int64_t renderFrom = firstSampleOf(render);
    if (witnessMusicStart + musicTo > witness.frames() || renderFrom + musicTo > render.frames())
        return GapCause::Take;
    const std::vector<double> heard = envelope(witness, witnessMusicStart + musicFrom, witnessMusicStart + musicTo);
    const std::vector<double> expected = envelope(render, renderFrom + musicFrom, renderFrom + musicTo);
    // Where the music is audible and the witness holds digital silence or
    // less than a tenth of its level, the server delivered nothing.
    int64_t missing = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        if (expected[i] > 16
            && (digitalSilence(witness, witnessMusicStart + musicFrom + int64_t(i)) || heard[i] < 0.1 * expected[i]))
            ++missing;
    // The envelope's window trims a few frames off each end of a gap, but
    // never excuses more than half of it.
    const int64_t trimmed = std::min(gap.frames / 2, std::max<int64_t>(16, gap.frames / 8));
    return missing >= gap.frames - trimmed ? GapCause::Server : GapCause::Take;
}

QString describe(const MusicGap &gap, GapCause cause)
{
    const QString where = QString::number(gap.musicSeconds(), 'f', 3);
    switch (cause) {
    case GapCause::Take:
        return QStringLiteral("the take lost %1 frames at %2 s of the music").arg(gap.frames).arg(where);
    case GapCause::Server:
        return QStringLiteral("the sound server dropped %1 frames at %2 s of the music (also missing from an "
                              "independent recording of the same source): not the take's")
            .arg(gap.frames)
            .arg(where);
    }
    return {};
}

} // namespace sorvane
