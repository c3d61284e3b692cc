#pragma once

#include "audiofile/Normalizer.h"
#include "core/SoundSettings.h"

#include <atomic>
#include <vector>

namespace sorvane {

// How far the limiter may lower a take's peaks to reach its loudness
// target: past this the sound would be flattened rather than limited, and
// the take is left quieter than its target (heldByCeiling says so).
constexpr double limiterDepthCapDb = 20.0;
// The limiter holds the true peak this far under normalizedPeakDb: the
// true peak of what it makes, and other meters' oversampling, differ from
// its own estimate by a few hundredths of a dB; a lossy encoder's peaks
// rise over its input's by up to about a dB where much is limited (Ogg
// Vorbis, Opus and MP3 at -5 LUFS).
constexpr double limiterMarginDb = 0.1;
constexpr double lossyLimiterMarginDb = 1.5;

// For a take whose one gain to its loudness target (unlimited, from
// normalizingGain(), held by the ceiling) would lift its peaks above the
// ceiling: the gain that reaches the target with a look-ahead true-peak
// limiter (LimiterCurve) holding the true peak under normalizedPeakDb.
// It measures again after limiting and corrects the gain, a few passes, so
// that the limited sound lands on the target.
//
// recordingFds are the take's complete recordings, read from their starts
// and left open: every file scaled by the one curve (the mix and its
// stems), whose true peaks the limiter holds, one and all. The loudness is
// the mix's: the first recording when firstIsMix, else the sum of them all
// (the stems add up to the mix). Gives up between two chunks once stop is
// set; the result's problem is then the reason.
NormalizedTake limitToTarget(const std::vector<int> &recordingFds, bool firstIsMix, const NormalizedTake &unlimited,
                             const SoundSettings &sound, const std::atomic<bool> *stop);

} // namespace sorvane
