#include "Analysis.h"

#include "synth/MidiRenderer.h"

#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <memory>

namespace sorvane {

namespace {

// -60 dBFS in 16-bit steps, as the renderer counts silence.
constexpr int silenceLevel = MidiRenderer::silenceLevel;
constexpr int minDropoutFrames = 32;
constexpr int decimation = 8;

std::vector<float> mono(const WavContents &a)
{
    std::vector<float> out(size_t(a.frames()));
    for (int64_t f = 0; f < a.frames(); ++f) {
        float sum = 0;
        for (int c = 0; c < a.channels; ++c)
            sum += a.samples[size_t(f * a.channels + c)];
        out[size_t(f)] = sum / float(a.channels);
    }
    return out;
}

std::vector<float> decimate(const std::vector<float> &x)
{
    std::vector<float> out(x.size() / decimation);
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (int k = 0; k < decimation; ++k)
            sum += x[i * decimation + size_t(k)];
        out[i] = sum / decimation;
    }
    return out;
}

// Finds where a stretch of the reference lies in the recording: exact sample
// matching first, else the peak of the normalised cross-correlation (coarse on
// decimated signals, then to the sample).
class Aligner
{
public:
    Aligner(const WavContents &ref, const WavContents &rec)
        : ref_(ref), rec_(rec), refMono_(mono(ref)), recMono_(mono(rec)),
          refCoarse_(decimate(refMono_)), recCoarse_(decimate(recMono_))
    {
    }

    struct Result
    {
        bool found = false;
        bool exact = false;
        int64_t lag = 0;
        double score = 0;   // normalised correlation; 1 when exact
    };

    // Reference frames [start, start + length); recording frame = reference
    // frame + lag, lag in [lagLo, lagHi]. preferred is tried first.
    Result align(int64_t start, int64_t length, int64_t lagLo, int64_t lagHi, int64_t preferred) const
    {
        lagLo = std::max(lagLo, -start);
        lagHi = std::min(lagHi, rec_.frames() - start - length);
        if (length <= 0 || lagLo > lagHi)
            return {};
        if (preferred >= lagLo && preferred <= lagHi && matches(start, length, preferred))
            return {true, true, preferred, 1.0};
        for (int64_t lag = lagLo; lag <= lagHi; ++lag)
            if (matches(start, length, lag))
                return {true, true, lag, 1.0};
        return correlate(start, length, lagLo, lagHi);
    }

private:
    bool matches(int64_t start, int64_t length, int64_t lag) const
    {
        const int ch = ref_.channels;
        return std::memcmp(&ref_.samples[size_t(start * ch)], &rec_.samples[size_t((start + lag) * ch)],
                           size_t(length * ch) * sizeof(int16_t)) == 0;
    }

    static double score(const float *a, const float *b, int64_t n)
    {
        double dot = 0, ea = 0, eb = 0;
        for (int64_t i = 0; i < n; ++i) {
            dot += double(a[i]) * b[i];
            ea += double(a[i]) * a[i];
            eb += double(b[i]) * b[i];
        }
        return ea > 0 && eb > 0 ? dot / std::sqrt(ea * eb) : -2.0;
    }

    Result correlate(int64_t start, int64_t length, int64_t lagLo, int64_t lagHi) const
    {
        const int64_t cStart = start / decimation, cLength = length / decimation;
        double best = -3;
        int64_t bestLag = 0;
        for (int64_t lag = lagLo / decimation; lag <= lagHi / decimation; ++lag) {
            if (cStart + lag < 0 || cStart + lag + cLength > int64_t(recCoarse_.size()))
                continue;
            const double s = score(&refCoarse_[size_t(cStart)], &recCoarse_[size_t(cStart + lag)], cLength);
            if (s > best) {
                best = s;
                bestLag = lag * decimation;
            }
        }
        if (best < -1)
            return {};
        double fine = -3;
        int64_t fineLag = bestLag;
        for (int64_t lag = bestLag - 2 * decimation; lag <= bestLag + 2 * decimation; ++lag) {
            if (lag < lagLo || lag > lagHi)
                continue;
            const double s = score(&refMono_[size_t(start)], &recMono_[size_t(start + lag)], length);
            if (s > fine) {
                fine = s;
                fineLag = lag;
            }
        }
        return {true, false, fineLag, fine};
    }

    const WavContents &ref_;
    const WavContents &rec_;
    std::vector<float> refMono_, recMono_, refCoarse_, recCoarse_;
};

} // namespace

bool writeWavFile(const QString &path, const WavContents &audio)
{
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const bool ok = sf_writef_short(file, audio.samples.data(), audio.frames()) == audio.frames();
    return sf_close(file) == 0 && ok;
}

TakeFigures compareTake(const WavContents &ref, const WavContents &rec)
{
    TakeFigures t;
    t.recordedSeconds = rec.seconds();
    t.referenceSeconds = ref.seconds();
    if (rec.sampleRate != ref.sampleRate || rec.channels != ref.channels) {
        t.error = QStringLiteral("format %1 Hz x %2, reference %3 Hz x %4")
                      .arg(rec.sampleRate).arg(rec.channels).arg(ref.sampleRate).arg(ref.channels);
        return t;
    }
    const int rate = ref.sampleRate, ch = ref.channels;
    const int64_t refFrames = ref.frames(), recFrames = rec.frames();
    const int64_t refFirst = firstSoundFrame(ref, silenceLevel), refLast = lastSoundFrame(ref, silenceLevel);
    const int64_t recFirst = firstSoundFrame(rec, silenceLevel), recLast = lastSoundFrame(rec, silenceLevel);
    if (refFirst < 0) {
        t.error = QStringLiteral("the reference is silent");
        return t;
    }
    if (recFirst < 0) {
        t.error = QStringLiteral("the recording is silent");
        return t;
    }
    t.startMs = 1000.0 * double(recFirst) / rate;
    t.referenceStartMs = 1000.0 * double(refFirst) / rate;

    // The leading offset: where the first 50 ms of music lie, near where the
    // first sounds of the two put it (a recording that breaks up drifts
    // within a second, so the stretch is short). Music repeats, so a wide
    // search only when that finds nothing alike (a recording that lost its
    // start).
    const Aligner aligner(ref, rec);
    const int64_t estimate = recFirst - refFirst;
    const int64_t segment = std::min<int64_t>(rate / 20, refFrames - refFirst);
    Aligner::Result global = aligner.align(refFirst, segment, estimate - rate / 10, estimate + rate / 10, estimate);
    if (!global.found || global.score < 0.5) {
        const int64_t wide = std::min<int64_t>(rate, refFrames - refFirst);
        const Aligner::Result other = aligner.align(refFirst, wide, -2 * int64_t(rate), 8 * int64_t(rate), estimate);
        if (other.found && (!global.found || other.score > global.score))
            global = other;
    }
    if (!global.found) {
        t.error = QStringLiteral("the recording does not hold the reference");
        return t;
    }
    const int64_t d = global.lag;
    t.offsetFrames = d;
    t.offsetExact = global.exact;

    // Residual over every sample of the reference; what the recording lacks counts as 0.
    double sumSquares = 0, maxDiff = 0;
    int64_t same = 0;
    for (int64_t f = 0; f < refFrames; ++f) {
        const int64_t r = f + d;
        for (int c = 0; c < ch; ++c) {
            const int a = ref.samples[size_t(f * ch + c)];
            const int b = r >= 0 && r < recFrames ? rec.samples[size_t(r * ch + c)] : 0;
            const double diff = std::abs(a - b);
            sumSquares += diff * diff;
            maxDiff = std::max(maxDiff, diff);
            same += a == b;
        }
    }
    t.residualRms = std::sqrt(sumSquares / double(refFrames * ch));
    t.residualMax = maxDiff;
    t.identical = double(same) / double(refFrames * ch);

    // Walk through the take from the leading offset. A run of at least 32
    // digitally silent frames in the recording where the reference has sound
    // is a dropout: either the sound was held up (a playback underrun: the
    // server plays silence and the rest comes later, so the offset grows by
    // the run) or replaced (a capture gap: the offset stays); whichever the
    // frames after the run match better.
    auto zeroFrame = [&](const WavContents &a, int64_t frame) {
        for (int c = 0; c < ch; ++c)
            if (a.samples[size_t(frame * ch + c)] != 0)
                return false;
        return true;
    };
    auto mismatch = [&](int64_t refFrom, int64_t recFrom) {
        constexpr int64_t probe = 64;
        int64_t sum = 0;
        for (int64_t i = 0; i < probe; ++i) {
            const int64_t f = refFrom + i, r = recFrom + i;
            for (int c = 0; c < ch; ++c) {
                const int x = f < refFrames ? ref.samples[size_t(f * ch + c)] : 0;
                const int y = r < recFrames ? rec.samples[size_t(r * ch + c)] : 0;
                sum += std::abs(x - y);
            }
        }
        return sum;
    };
    const int64_t perSecond = ((refFrames + rate - 1) / rate);
    std::vector<int64_t> walkLag(size_t(perSecond), d);   // the offset at the start of each second
    int64_t lag = d;
    {
        int64_t f = std::max<int64_t>(0, -d);
        int64_t nextSecond = (f + rate - 1) / rate * rate;
        while (f < refFrames && f + lag < recFrames) {
            while (nextSecond <= f && nextSecond < refFrames) {
                walkLag[size_t(nextSecond / rate)] = lag;
                nextSecond += rate;
            }
            const int64_t r = f + lag;
            if (!zeroFrame(rec, r)) {
                ++f;
                continue;
            }
            int64_t run = 1;
            while (r + run < recFrames && zeroFrame(rec, r + run))
                ++run;
            bool refSounds = false;
            for (int64_t i = f; i < std::min(refFrames, f + run) && !refSounds; ++i)
                refSounds = !zeroFrame(ref, i);
            if (run < minDropoutFrames || !refSounds || r + run >= recFrames) {
                f += run;
                continue;
            }
            ++t.dropouts;
            if (mismatch(f, r + run) < mismatch(f + run, r + run))
                lag += run;     // held up: the reference resumes after the run
            else
                f += run;       // replaced
        }
        for (; nextSecond < refFrames; nextSecond += rate)
            walkLag[size_t(nextSecond / rate)] = lag;
    }

    // Misalignment: the offset of each second with sound against the first
    // one's. Where the second is not identical at the offset of the walk, its
    // loudest tenth is searched for exactly within a quarter of a second (a
    // capture that lost sound without a silent run); a recording that is not
    // bit-identical anywhere keeps the offset of the walk.
    {
        const int64_t probe = rate / 10;
        bool haveFirst = false;
        int64_t firstLag = 0, correction = 0;
        for (int64_t s = 0; s < perSecond; ++s) {
            const int64_t start = s * rate, length = std::min<int64_t>(rate, refFrames - start);
            int64_t loudest = -1;
            double loudestEnergy = 0;
            for (int64_t p = start; p + probe <= start + length; p += probe) {
                double energy = 0;
                for (int64_t i = p * ch; i < (p + probe) * ch; ++i)
                    energy += double(ref.samples[size_t(i)]) * ref.samples[size_t(i)];
                if (energy > loudestEnergy) {
                    loudestEnergy = energy;
                    loudest = p;
                }
            }
            // Nothing to place: below -54 dBFS RMS throughout.
            if (loudest < 0 || loudestEnergy < double(probe * ch) * 4.0 * silenceLevel * silenceLevel)
                continue;
            int64_t secondLag = walkLag[size_t(s)];
            const Aligner::Result whole = aligner.align(start, length, secondLag, secondLag, secondLag);
            if (!whole.found)
                break;      // the recording does not reach this far: see the tail
            if (!whole.exact) {
                const int64_t lo = secondLag - rate / 4, hi = secondLag + rate / 4;
                for (int64_t candidate = std::max(lo, -loudest); candidate <= hi; ++candidate) {
                    if (loudest + candidate + probe > recFrames)
                        break;
                    if (std::memcmp(&ref.samples[size_t(loudest * ch)], &rec.samples[size_t((loudest + candidate) * ch)],
                                    size_t(probe * ch) * sizeof(int16_t)) == 0) {
                        secondLag = candidate;
                        break;
                    }
                }
            }
            ++t.checkedSeconds;
            if (!haveFirst) {
                firstLag = secondLag;
                haveFirst = true;
            } else if (secondLag != firstLag) {
                ++t.misalignedSeconds;
                t.maxShiftMs = std::max(t.maxShiftMs, 1000.0 * double(std::abs(secondLag - firstLag)) / rate);
            }
            correction = secondLag - walkLag[size_t(s)];
        }
        lag += correction;  // as the last second with sound was found
    }
    t.startLostMs = 1000.0 * double(std::max<int64_t>(0, -(refFirst + d))) / rate;

    const int64_t lastLag = lag;
    // The tail: the reference's last sound must be in the recording.
    const int64_t expectedLast = refLast + lastLag;
    const int64_t missing = std::max<int64_t>(0, expectedLast - recLast);
    t.tailMissingMs = 1000.0 * double(missing) / rate;
    t.tailKept = missing <= rate / 100;     // within 10 ms
    t.silenceAfterTail = double(recFrames - 1 - recLast) / rate;
    t.endShiftMs = 1000.0 * double(recLast - refLast - d) / rate;
    return t;
}

} // namespace sorvane
