#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

// A connection to the PulseAudio (or PipeWire-Pulse) server: its own event
// thread (pa_threaded_mainloop) and context. PULSE_SERVER, PULSE_SINK and
// PULSE_SOURCE are honoured, as by every PulseAudio client.
//
// Every wait on the server has a deadline; nothing here blocks for ever.
// The streams below must be destroyed before their connection.
class SoundServerConnection
{
public:
    // Connects, waiting at most timeout. Throws UserError with the server's
    // reason ("サウンドサーバーに接続できません (…)") when it cannot.
    explicit SoundServerConnection(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~SoundServerConnection();

    SoundServerConnection(const SoundServerConnection &) = delete;
    SoundServerConnection &operator=(const SoundServerConnection &) = delete;

    struct Data;
    Data &data() { return *d; }

private:
    std::unique_ptr<Data> d;
};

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

// A recording stream on the default source (PULSE_SOURCE honoured) that hands
// every fragment, as it arrives, to a callback on the connection's event
// thread. The callback must only copy the bytes away; it must not block.
class CaptureStream
{
public:
    using Consumer = std::function<void(const void *data, size_t bytes)>;

    // Throws UserError naming the recording device when it does not exist,
    // or with the server's reason.
    CaptureStream(SoundServerConnection &server, const char *name, int sampleRate, int channels,
                  Consumer consumer);
    ~CaptureStream();

    CaptureStream(const CaptureStream &) = delete;
    CaptureStream &operator=(const CaptureStream &) = delete;

    // Empty while the stream records; the reason once the source or the
    // server went away.
    QString failure() const;
    // Stops delivering fragments; the consumer is not called after this returns.
    void stop();

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The name of the recording device that a capture stream will use, for messages.
QString recordingDeviceName();
