#pragma once

#include "core/AudioFormat.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace sorvane {

class MidiRenderer;

// Takes a block of interleaved floats, as many planes of frames frames as the
// renderer makes (the mix first, see MidiRenderer); returns false to end the
// music there.
using BlockOut = std::function<bool(const float *samples, int frames)>;

// The music of a take, block by block: the lead-in's silence, then the
// synthesiser's blocks until the music and its tail have died away. The
// real-time take paces it by playing each block; the fast conversion writes
// the blocks as fast as they come. Both therefore make the same samples.
// Returns true when the music came to its end, false when stop was set or
// out refused a block.
bool renderMusic(MidiRenderer &renderer, const AudioFormat &format, int64_t leadInFrames,
                 const std::atomic<bool> &stop, const BlockOut &out);

// Frames at rate that renderMusic() will hand out for music of
// sequenceFrames (at sequenceRate) before its tail, for progress: the tail's
// length is known only once it is played.
int64_t expectedFrames(int64_t leadInFrames, int64_t sequenceFrames, int sequenceRate, int rate);
// As many frames as renderMusic() can ever hand out for that music, its
// longest tail included: what the take's file must be able to hold.
int64_t mostFrames(int64_t leadInFrames, int64_t sequenceFrames, int sequenceRate, int rate);

} // namespace sorvane
