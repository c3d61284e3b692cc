#pragma once

#include "WavAnalysis.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace sorvane {

// Where the music starts in a recording from the recording device: the frame
// that best matches the offline render's first sound, found by correlating
// 100 ms of the render (from 100 ms into the music) with the recording around
// its own first sound. -1 when nothing there looks like the music.
int64_t musicStartIn(const WavContents &recording, const WavContents &render);

// A stretch of the music missing from a recording of it.
struct MusicGap
{
    int64_t frame = 0;      // in the recording
    int64_t frames = 0;
    int64_t musicFrame = 0; // from the music's first sound
    double musicSeconds() const { return double(musicFrame) / 44100; }
};

// What a device take lost of the music: frames of its first 100 ms held as
// digital silence where the render sounds, and runs of at least 32 frames
// of digital silence from there up to musicSeconds into the music.
std::vector<MusicGap> musicGapsIn(const WavContents &take, const WavContents &render, int64_t musicStart,
                                  double musicSeconds);

enum class GapCause {
    Take,       // only the take lacks it: a fault of the take
    Server,     // an independent recording of the same source lacks it too
};

// Whose gap it is. The witness is compared by level envelopes with the
// render at the same place in the music, not sample by sample: on PipeWire
// each recording of the monitor is resampled from the graph's rate on its
// own. Without a witness, or where it does not reach, the gap is the take's.
GapCause causeOf(const MusicGap &gap, const WavContents &witness, int64_t witnessMusicStart,
                 const WavContents &render);

// "the take lost 120 frames at 2.35 s" or the server's counterpart.
QString describe(const MusicGap &gap, GapCause cause);

} // namespace sorvane
