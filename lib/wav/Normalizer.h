#pragma once

#include "core/SoundSettings.h"

#include <QString>
#include <atomic>

// The one take whose file needs the whole take first: a normalised one. It is
// recorded as a floating-point WAV (RF64 when long), then read back here and
// written in the format the user chose, every sample scaled so that the
// highest peak lands at SoundSettings::normalizedPeakDb. A take with no
// sound above the noise of a 24-bit file is left as it is (nothing to
// scale, and scaling noise up would make sound out of nothing): a silent
// take stays silent, bit for bit.
//
// recordingFd is read from its start; normalizedFd is written from its
// start. Neither is closed. Returns an empty string, or the reason; gives
// up between two chunks once stop is set.
QString normalizeTake(int recordingFd, int normalizedFd, const SoundSettings &sound,
                      const std::atomic<bool> *stop = nullptr);
