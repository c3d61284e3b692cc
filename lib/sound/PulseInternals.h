#pragma once

// What the sound-server streams share: the locking of the connection's event
// thread, waits with deadlines, and one pa_stream's life. Private to
// SoundServer.cpp, PlaybackStream.cpp and CaptureStream.cpp.

#include "sound/SoundServer.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <QString>
#include <chrono>
#include <memory>
#include <thread>

namespace sorvane {

namespace pulse {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait looks again at the server's state. The event thread does
// the work; the waiting thread only polls, so that every wait can have a
// deadline (pa_threaded_mainloop_wait has none).
constexpr milliseconds pollInterval(2);

inline QString reason(int error)
{
    return QString::fromLocal8Bit(pa_strerror(error));
}

class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *loop_;
};

inline pa_sample_spec sampleSpec(int sampleRate, int channels)
{
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    return spec;
}

inline uint32_t bytesFor(milliseconds duration, int sampleRate, int channels)
{
    return uint32_t(int64_t(sampleRate) * duration.count() / 1000) * uint32_t(channels * 2);
}

} // namespace pulse

namespace pulse {

struct MainloopFree
{
    void operator()(pa_threaded_mainloop *loop) const { pa_threaded_mainloop_free(loop); }
};
struct ContextUnref
{
    void operator()(pa_context *context) const { pa_context_unref(context); }
};

} // namespace pulse

// The connection's loop and context, declared in the order they are made:
// the context is released before the loop it runs in.
struct SoundServerConnection::Data
{
    std::unique_ptr<pa_threaded_mainloop, pulse::MainloopFree> loop;
    std::unique_ptr<pa_context, pulse::ContextUnref> context;

    // The context is disconnected with the loop locked, and the loop's
    // thread stopped, before either is released.
    ~Data()
    {
        if (loop && context) {
            pulse::LoopLock lock(loop.get());
            pa_context_disconnect(context.get());
        }
        if (loop)
            pa_threaded_mainloop_stop(loop.get());
    }

    // Polls until ready() or failed() returns true, or the deadline passes.
    // Both are called with the loop locked.
    template <typename Ready, typename Failed>
    bool waitFor(pulse::Clock::time_point deadline, Ready ready, Failed failed)
    {
        for (;;) {
            {
                pulse::LoopLock lock(loop.get());
                if (ready())
                    return true;
                if (failed())
                    return false;
            }
            if (pulse::Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(pulse::pollInterval);
        }
    }
};

namespace pulse {

// One pa_stream of a connection: creation, connection with a deadline, and
// its end. The stream is disconnected and released with the loop locked.
class StreamHandle
{
public:
    StreamHandle(SoundServerConnection::Data &server, const char *name, int sampleRate, int channels)
        : server_(server)
    {
        const pa_sample_spec spec = sampleSpec(sampleRate, channels);
        LoopLock lock(server_.loop.get());
        stream_ = pa_stream_new(server_.context.get(), name, &spec, nullptr);
        if (!stream_)
            error_ = pa_context_errno(server_.context.get());
    }
    ~StreamHandle()
    {
        if (!stream_)
            return;
        LoopLock lock(server_.loop.get());
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    StreamHandle(const StreamHandle &) = delete;
    StreamHandle &operator=(const StreamHandle &) = delete;

    pa_stream *get() const { return stream_; }
    SoundServerConnection::Data &server() { return server_; }
    int creationError() const { return error_; }

    // Waits until the stream is ready; returns 0 or the server's error code.
    int waitReady(milliseconds timeout)
    {
        const bool ready = server_.waitFor(
            Clock::now() + timeout, [this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
            [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); });
        if (ready)
            return 0;
        LoopLock lock(server_.loop.get());
        return PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) ? int(PA_ERR_TIMEOUT)
                                                                : pa_context_errno(server_.context.get());
    }

    // With the loop locked: the reason why the stream stopped, or empty.
    QString failureLocked() const
    {
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            return {};
        const int error = pa_context_errno(server_.context.get());
        return reason(error == PA_OK ? int(PA_ERR_KILLED) : error);
    }

private:
    SoundServerConnection::Data &server_;
    pa_stream *stream_ = nullptr;
    int error_ = PA_OK;
};

constexpr milliseconds connectTimeout(5000);

// The latencies that paplay --latency-msec=500 and parecord --latency-msec=100
// ask for. PipeWire runs its whole graph at the smallest latency that any
// stream asks for: small fragments make every client of the desktop wake up
// more often, and a busy machine then misses deadlines.
constexpr milliseconds playbackLatency(500);
constexpr milliseconds captureLatency(100);

} // namespace pulse

} // namespace sorvane
