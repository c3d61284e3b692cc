#pragma once

#include "core/FileTags.h"
#include "core/SoundSettings.h"

#include <QString>
#include <atomic>
#include <memory>

namespace sorvane {

class LimiterCurve;

// What the normalising pass made of a take, beyond the file itself, or why
// it could not make it.
struct NormalizedTake
{
    double gainDb = 0;          // applied to every sample
    // With a loudness target: the file's loudness (LUFS), and whether the
    // peak ceiling (with a limiter, its depth cap) held it below the target.
    double loudness = 0;
    bool heldByCeiling = false;
    // With a loudness target the gain alone would reach only past the
    // ceiling: the limiter's gain, applied on top of gainDb (see
    // LoudnessLimiting.h), how far it lowered the sound at most (dB), and
    // the sample peak (dBFS) of the mix as limited. None otherwise.
    std::shared_ptr<const LimiterCurve> limiter;
    double limitedDb = 0;
    double peakDb = 0;
    QString tagsLeftOut;        // see AudioFileWriter::tagsLeftOut()
    double decodedPeak = -1;    // see AudioFileWriter::decodedPeak()
    QString problem;            // empty when the file was made
};

// The one take whose file needs the whole take first: a normalised one. It is
// recorded as a floating-point WAV (RF64 when long), then read back here and
// written in the format the user chose, every sample scaled by one gain:
// - without a loudness target, so that the highest peak lands at
//   SoundSettings::normalizedPeakDb;
// - with one, so that the integrated loudness (EBU R128, ITU-R BS.1770)
//   reaches sound.loudnessTarget. Where that gain would lift a sample peak
//   above normalizedPeakDb, a look-ahead limiter holds the true peaks under
//   it and the gain is found again so that the limited sound reaches the
//   target (limitToTarget()); only past limiterDepthCapDb of limiting does
//   the file stay quieter than the target (heldByCeiling says so). A take
//   that reaches its target without a peak over the ceiling is scaled by
//   its one gain alone.
// A take with no sound above the noise of a 24-bit file is left as it is
// (nothing to scale, and scaling noise up would make sound out of nothing):
// a silent take stays silent, bit for bit.
//
// recordingFd is read from its start; normalizedFd is written from its
// start. Neither is closed. The result's problem is empty, or the reason;
// gives up between two chunks once stop is set.
//
// given, when set, is the gain to apply instead of the take's own, its
// limiter's curve with it (the files of one take's channels are all scaled
// by the gain of their mix, so that they still add up to it); the result
// then repeats it.
NormalizedTake normalizeTake(int recordingFd, int normalizedFd, const SoundSettings &sound, const FileTags &tags,
                             const std::atomic<bool> *stop = nullptr, const NormalizedTake *given = nullptr);

// The one gain of a sound whose highest |sample| is peak (full scale 1.0)
// and whose integrated loudness is loudness (LUFS; not finite when it
// could not be measured): as normalizeTake() finds it.
NormalizedTake normalizingGain(double peak, double loudness, const SoundSettings &sound);

} // namespace sorvane
