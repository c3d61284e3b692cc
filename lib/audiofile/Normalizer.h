#pragma once

#include "core/FileTags.h"
#include "core/SoundSettings.h"

#include <QString>
#include <atomic>

namespace sorvane {

// What the normalising pass made of a take, beyond the file itself, or why
// it could not make it.
struct NormalizedTake
{
    double gainDb = 0;          // applied to every sample
    // With a loudness target: the file's loudness (LUFS), and whether the
    // peak ceiling held it below the target.
    double loudness = 0;
    bool heldByCeiling = false;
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
//   reaches sound.loudnessTarget, unless that would lift a peak above
//   normalizedPeakDb: the gain then stops at the ceiling and the file is
//   quieter than the target (heldByCeiling says so).
// A take with no sound above the noise of a 24-bit file is left as it is
// (nothing to scale, and scaling noise up would make sound out of nothing):
// a silent take stays silent, bit for bit.
//
// recordingFd is read from its start; normalizedFd is written from its
// start. Neither is closed. The result's problem is empty, or the reason;
// gives up between two chunks once stop is set.
//
// given, when set, is the gain to apply instead of the take's own (the files
// of one take's channels are all scaled by the gain of their mix, so that
// they still add up to it); the result then repeats it.
NormalizedTake normalizeTake(int recordingFd, int normalizedFd, const SoundSettings &sound, const FileTags &tags,
                             const std::atomic<bool> *stop = nullptr, const NormalizedTake *given = nullptr);

// The one gain of a sound whose highest |sample| is peak (full scale 1.0)
// and whose integrated loudness is loudness (LUFS; not finite when it
// could not be measured): as normalizeTake() finds it.
NormalizedTake normalizingGain(double peak, double loudness, const SoundSettings &sound);

} // namespace sorvane
