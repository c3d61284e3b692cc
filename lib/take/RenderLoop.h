#pragma once

#include <atomic>
#include <functional>

namespace sorvane {

class MidiRenderer;
class OutputEnding;

// Takes a block of interleaved floats, as many planes of frames frames as the
// renderer makes (the mix first, see MidiRenderer); returns false to end the
// music there.
using BlockOut = std::function<bool(const float *samples, int frames)>;

// The music of a take, block by block from its first frame (the file's
// first frame is the music's time zero): the synthesiser's blocks until the
// music and its tail have died away. The real-time take paces it by playing
// each block; the fast conversion writes the blocks as fast as they come.
// Both therefore make the same samples.
// Returns true when the music came to its end, false when stop was set or
// out refused a block.
bool renderMusic(MidiRenderer &renderer, const std::atomic<bool> &stop, const BlockOut &out);

// renderMusic() into one output through its ending, which is finished once
// the music has come to its end.
bool renderMusicThrough(MidiRenderer &renderer, const std::atomic<bool> &stop, OutputEnding &ending,
                        const BlockOut &out);

} // namespace sorvane
