#pragma once

#include "core/SoundSettings.h"

#include <QString>

// The last step of a take kept in floats: the file in the format the user
// chose, read from the floating-point WAV that was recorded.
//
// With normalising on, every sample is scaled so that the highest peak lands
// at SoundSettings::normalizedPeakDb; a take with no sound above the noise of
// a 24-bit file is left as it is (nothing to scale, and scaling noise up
// would make sound out of nothing).
//
// recordingFd is read from its start; encodedFd is written from its start.
// Neither is closed. Returns an empty string, or the reason.
QString encodeTake(int recordingFd, int encodedFd, const SoundSettings &sound);

// libsndfile's format code for a file format.
int sndfileFormatOf(FileFormat format);
