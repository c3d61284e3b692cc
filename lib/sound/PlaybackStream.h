#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace sorvane {

class SoundServerConnection;

// A playback stream of interleaved 16-bit stereo at 44.1 kHz on the default
// sink, with a large server-side buffer: nobody plays along with the
// synthesiser, so latency costs nothing while a dropout ruins a take.
// Used by one thread (the renderer) after construction.
class PlaybackStream
{
public:
    // Throws UserError when the stream cannot be made.
    PlaybackStream(SoundServerConnection &server, const char *name, int sampleRate, int channels);
    ~PlaybackStream();

    PlaybackStream(const PlaybackStream &) = delete;
    PlaybackStream &operator=(const PlaybackStream &) = delete;

    // Writes all bytes, waiting for room in the server's buffer. Returns an
    // empty string, or the reason when the stream failed or the server took
    // nothing for stallTimeout (a sink that stopped playing). Returns early,
    // with an empty string, once cancel is set.
    QString write(const void *data, size_t bytes, std::chrono::milliseconds stallTimeout,
                  const std::atomic<bool> &cancel);
    // Waits until the server has played everything written, at most timeout
    // and no longer than until cancel is set.
    QString drain(std::chrono::milliseconds timeout, const std::atomic<bool> &cancel);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace sorvane
