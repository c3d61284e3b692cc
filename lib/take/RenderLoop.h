#pragma once

#include "core/AudioFormat.h"

#include <atomic>
#include <cstdint>
#include <functional>

class MidiRenderer;

// Takes a block of interleaved samples, and the same in floats when they were
// asked for (else null); returns false to end the music there.
using BlockOut = std::function<bool(const int16_t *samples, const float *precise, int frames)>;

// The music of a take, block by block: the lead-in's silence, then the
// synthesiser's blocks until the music and its tail have died away. The
// real-time take paces it by playing each block; the fast conversion writes
// the blocks as fast as they come. Both therefore make the same samples.
// Returns true when the music came to its end, false when stop was set or
// out refused a block.
bool renderMusic(MidiRenderer &renderer, const AudioFormat &format, int64_t leadInFrames,
                 const std::atomic<bool> &stop, const BlockOut &out, bool withFloats = false);

// Frames at rate that renderMusic() will hand out for music of
// sequenceFrames (at the sequence's rate) before its tail, for progress: the
// tail's length is known only once it is played.
int64_t expectedFrames(int64_t leadInFrames, int64_t sequenceFrames, int rate);
