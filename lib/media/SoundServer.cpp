/*
 * Plays and records 16-bit sound through libpulse on behalf of code that runs on ordinary threads.
 * A connection owns the event thread and the context, and both kinds of stream borrow them through
 * a shared handle that creates, awaits and ends a pa_stream. The loop lock guards the state shared
 * with the event thread, and waits look at that state in short locked steps. Playback is pushed by
 * the calling thread, while capture is pulled from the stream in a callback and passed to the
 * consumer. Constructors throw UserError; later operations return a text, where empty means no
 * failure.
 */
#include "media/SoundServer.h"

#include "core/UserError.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// How often a wait looks again at the server's state. The event thread does
// the work; the waiting thread only polls, so that every wait can have a
// deadline (pa_threaded_mainloop_wait has none).
constexpr milliseconds pollInterval(2);

QString reason(int error)
{
    return QString::fromLocal8Bit(pa_strerror(error));
}

// Holds the loop lock for a scope, so early returns and throws release it too. Not for use on the
// event thread: libpulse forbids taking the lock there, and callbacks already run with it held.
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

pa_sample_spec sampleSpec(int sampleRate, int channels)
{
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    return spec;
}

// Rounds down to whole frames before multiplying by the frame size, 2 bytes a sample as in
// sampleSpec, so a buffer size never splits a frame. 500 ms of 44100 Hz stereo is 22050 frames,
// 88200 bytes; at 11025 Hz it is 5512 frames, 22048 bytes.
uint32_t bytesFor(milliseconds duration, int sampleRate, int channels)
{
    return uint32_t(int64_t(sampleRate) * duration.count() / 1000) * uint32_t(channels * 2);
}

} // namespace

struct SoundServerConnection::Data
{
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;

    // Also cleans up after a connection constructor that threw halfway, hence the null checks.
    ~Data()
    {
        // The event thread may still be running, so the disconnect needs the lock.
        if (loop && context) {
            {
                LoopLock lock(loop);
                pa_context_disconnect(context);
            }
        }
        // Stopping joins the event thread, which needs the lock to finish; the lock is therefore
        // released first. After this no other thread uses the context, and it can be released
        // without locking.
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context)
            pa_context_unref(context);
        // Last, because the context was built on this loop's API and still uses it while being
        // released.
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    // Polls until ready() or failed() returns true, or the deadline passes.
    // Both are called with the loop locked.
    template <typename Ready, typename Failed>
    bool waitFor(Clock::time_point deadline, Ready ready, Failed failed)
    {
        for (;;) {
            {
                // Held just for the two checks. Sleeping with the lock would keep the event thread
                // from making the progress that is being awaited.
                LoopLock lock(loop);
                if (ready())
                    return true;
                if (failed())
                    return false;
            }
            // Tested after the checks, so even a deadline already past gets one look at the state.
            // False means failure or timeout alike; callers look at the state again to tell which.
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(pollInterval);
        }
    }
};

SoundServerConnection::SoundServerConnection(milliseconds timeout) : d(std::make_unique<Data>())
{
    auto cannotConnect = [](const QString &why) {
        return UserError(QStringLiteral("サウンドサーバーに接続できません (%1)").arg(why));
    };
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop)
        throw cannotConnect(reason(PA_ERR_INTERNAL));
    d->context = pa_context_new(pa_threaded_mainloop_get_api(d->loop), "Sorvane");
    if (!d->context)
        throw cannotConnect(reason(PA_ERR_INTERNAL));
    // The event thread does not run yet, so no lock is needed up to the start below. NOAUTOSPAWN
    // makes a missing server an error instead of launching one.
    if (pa_context_connect(d->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw cannotConnect(reason(pa_context_errno(d->context)));
    if (pa_threaded_mainloop_start(d->loop) < 0)
        throw cannotConnect(reason(PA_ERR_INTERNAL));
    const bool ready = d->waitFor(
        Clock::now() + timeout, [this] { return pa_context_get_state(d->context) == PA_CONTEXT_READY; },
        [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(d->context)); });
    if (!ready) {
        // A context still in a good state was merely too slow; otherwise its own error says why it
        // failed.
        int error = PA_ERR_TIMEOUT;
        {
            LoopLock lock(d->loop);
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(d->context)))
                error = pa_context_errno(d->context);
        }
        throw cannotConnect(reason(error));
    }
}

SoundServerConnection::~SoundServerConnection() = default;

namespace {

// One pa_stream of a connection: creation, connection with a deadline, and
// its end. The stream is disconnected and released with the loop locked.
class StreamHandle
{
public:
    // Keeps the error instead of throwing, so that the owner can word it for playback or
    // recording. The owner must check get() before using the other methods.
    StreamHandle(SoundServerConnection::Data &server, const char *name, int sampleRate, int channels)
        : server_(server)
    {
        const pa_sample_spec spec = sampleSpec(sampleRate, channels);
        LoopLock lock(server_.loop);
        stream_ = pa_stream_new(server_.context, name, &spec, nullptr);
        if (!stream_)
            error_ = pa_context_errno(server_.context);
    }
    ~StreamHandle()
    {
        if (!stream_)
            return;
        LoopLock lock(server_.loop);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        // A stream that was never connected, or has already failed or ended, does not count as
        // good and is just released.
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
        LoopLock lock(server_.loop);
        return PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) ? int(PA_ERR_TIMEOUT)
                                                                : pa_context_errno(server_.context);
    }

    // With the loop locked: the reason why the stream stopped, or empty.
    QString failureLocked() const
    {
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            return {};
        const int error = pa_context_errno(server_.context);
        // A stream can end with no error recorded; PA_ERR_KILLED then gives the message a
        // meaningful reason.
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

} // namespace

struct PlaybackStream::Data
{
    StreamHandle stream;
    Data(SoundServerConnection &server, const char *name, int rate, int channels)
        : stream(server.data(), name, rate, channels) {}
};

PlaybackStream::PlaybackStream(SoundServerConnection &server, const char *name, int sampleRate, int channels)
    : d(std::make_unique<Data>(server, name, sampleRate, channels))
{
    auto cannotPlay = [](int error) {
        return UserError(QStringLiteral("サウンドサーバーで再生できません (%1)").arg(reason(error)));
    };
    if (!d->stream.get())
        throw cannotPlay(d->stream.creationError());
    pa_buffer_attr attr;
    // uint32_t(-1) leaves a field to the server's default. Just the target length is chosen here;
    // ADJUST_LATENCY makes the server fit the device's latency to it.
    attr.maxlength = uint32_t(-1);
    attr.tlength = bytesFor(playbackLatency, sampleRate, channels);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    {
        LoopLock lock(d->stream.server().loop);
        // The error is read while the lock is still held, before unwinding releases it and
        // destroys the stream.
        if (pa_stream_connect_playback(d->stream.get(), nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0)
            throw cannotPlay(pa_context_errno(d->stream.server().context));
    }
    if (const int error = d->stream.waitReady(connectTimeout))
        throw cannotPlay(error);
}

PlaybackStream::~PlaybackStream() = default;

QString PlaybackStream::write(const void *data, size_t bytes, milliseconds stallTimeout,
                              const std::atomic<bool> &cancel)
{
    const char *next = static_cast<const char *>(data);
    // Restarted by each accepted piece, so stallTimeout limits a single pause and not the whole
    // write, which may take as long as the sound itself.
    Clock::time_point lastProgress = Clock::now();
    pa_threaded_mainloop *loop = d->stream.server().loop;
    while (bytes > 0 && !cancel) {
        {
            LoopLock lock(loop);
            const QString failure = d->stream.failureLocked();
            if (!failure.isEmpty())
                return failure;
            const size_t room = pa_stream_writable_size(d->stream.get());
            // size_t(-1) is libpulse's error value, not a huge amount of room; the next pass then
            // looks for a failure or the stall limit ends the wait.
            if (room != size_t(-1) && room > 0) {
                const size_t now = std::min(room, bytes);
                // With no free callback libpulse copies the bytes, so the caller may reuse its
                // buffer after write returns. With 100000 bytes to send and room for 88200, this
                // pass takes 88200 and leaves 11800 for later ones.
                if (pa_stream_write(d->stream.get(), next, now, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    return reason(pa_context_errno(d->stream.server().context));
                next += now;
                bytes -= now;
                lastProgress = Clock::now();
                // Tries again without sleeping, though the lock is released in between for the
                // event thread.
                continue;
            }
        }
        if (Clock::now() - lastProgress > stallTimeout)
            return QStringLiteral("出力デバイスが音を受け取らなくなりました");
        std::this_thread::sleep_for(pollInterval);
    }
    return {};
}

QString PlaybackStream::drain(milliseconds timeout, const std::atomic<bool> &cancel)
{
    // Starts at -1, meaning no answer yet, so that a refused drain (0) ends the wait as well as a
    // successful one.
    std::atomic<int> result{-1};     // set by the event thread: 1 drained, 0 failed
    auto done = [](pa_stream *, int success, void *userdata) {
        static_cast<std::atomic<int> *>(userdata)->store(success ? 1 : 0);
    };
    SoundServerConnection::Data &server = d->stream.server();
    pa_operation *operation = nullptr;
    {
        LoopLock lock(server.loop);
        const QString failure = d->stream.failureLocked();
        if (!failure.isEmpty())
            return failure;
        operation = pa_stream_drain(d->stream.get(), done, &result);
        if (!operation)
            return reason(pa_context_errno(server.context));
    }
    const bool finished = server.waitFor(
        Clock::now() + timeout, [&result, &cancel] { return result.load() >= 0 || cancel; },
        [this] { return !d->stream.failureLocked().isEmpty(); });
    // Held through the cancel, so the callback is either finished or will not run.
    LoopLock lock(server.loop);
    // The callback must not run once result has gone out of scope.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    // Cancelling counts as a normal end, even if the stream has failed meanwhile.
    if ((finished && result.load() == 1) || cancel)
        return {};
    const QString failure = d->stream.failureLocked();
    if (!failure.isEmpty())
        return failure;
    // Finished here means that the server answered with a failure; otherwise the time ran out with
    // the stream still good.
    return finished ? reason(pa_context_errno(server.context))
                    : QStringLiteral("出力デバイスが最後まで再生しませんでした");
}

struct CaptureStream::Data
{
    StreamHandle stream;
    // Called with the loop lock held, mostly on the event thread, but on the thread calling stop()
    // for the last fragments. It must not call stop() or failure(), which take the lock.
    Consumer consumer;
    bool stopped = false;       // guarded by the loop lock
    std::vector<char> silence;

    Data(SoundServerConnection &server, const char *name, int rate, int channels, Consumer consume)
        : stream(server.data(), name, rate, channels), consumer(std::move(consume)) {}

    // On the event thread, with the loop locked.
    static void readable(pa_stream *s, size_t, void *userdata)
    {
        auto *self = static_cast<Data *>(userdata);
        // One callback may stand for several fragments, so this goes on until none is left. On a
        // broken stream the size is size_t(-1), which passes the test, but the peek then fails and
        // ends the loop.
        while (!self->stopped && pa_stream_readable_size(s) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            // Zero bytes means an empty buffer, where there is nothing to drop. A hole has null
            // data but a size, and does need the drop below.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            if (data) {
                self->consumer(data, bytes);
            } else {
                // A hole in the server's buffer: keep the timing with silence.
                self->silence.assign(bytes, 0);
                self->consumer(self->silence.data(), bytes);
            }
            // Releases the fragment and moves on to the next; the data pointer is valid just until
            // here, which is why the consumer must copy.
            pa_stream_drop(s);
        }
    }
};

QString recordingDeviceName()
{
    const QByteArray named = qgetenv("PULSE_SOURCE");
    return named.isEmpty() ? QStringLiteral("既定の入力") : QString::fromLocal8Bit(named);
}

CaptureStream::CaptureStream(SoundServerConnection &server, const char *name, int sampleRate, int channels,
                             Consumer consumer)
    : d(std::make_unique<Data>(server, name, sampleRate, channels, std::move(consumer)))
{
    auto cannotRecord = [](int error) {
        // A missing device gets its own message; other errors carry the server's reason.
        if (error == PA_ERR_NOENTITY)
            return UserError(QStringLiteral("録音デバイス %1 が見つかりません").arg(recordingDeviceName()));
        return UserError(QStringLiteral("録音デバイス %1 から録音できません (%2)")
                             .arg(recordingDeviceName(), reason(error)));
    };
    if (!d->stream.get())
        throw cannotRecord(d->stream.creationError());
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // The fragment size sets how often data arrives: 100 ms of 44100 Hz stereo is 17640 bytes.
    attr.fragsize = bytesFor(captureLatency, sampleRate, channels);
    {
        LoopLock lock(d->stream.server().loop);
        // Set before connecting, so the first fragments are not missed. The consumer can therefore
        // be called before this constructor returns.
        pa_stream_set_read_callback(d->stream.get(), &Data::readable, d.get());
        if (pa_stream_connect_record(d->stream.get(), nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            throw cannotRecord(pa_context_errno(d->stream.server().context));
    }
    if (const int error = d->stream.waitReady(connectTimeout))
        throw cannotRecord(error);
    // PipeWire records from the default source when the one asked for does
    // not exist; PulseAudio refuses. Either way the user asked for that one.
    const QByteArray wanted = qgetenv("PULSE_SOURCE");
    if (!wanted.isEmpty()) {
        // The name belongs to the stream, so it is compared while the lock is held.
        LoopLock lock(d->stream.server().loop);
        const char *connected = pa_stream_get_device_name(d->stream.get());
        if (!connected || wanted != connected)
            throw cannotRecord(PA_ERR_NOENTITY);
    }
}

CaptureStream::~CaptureStream()
{
    // Detaches the callback while the consumer still exists: members are destroyed in reverse
    // order, the consumer before the stream.
    stop();
}

QString CaptureStream::failure() const
{
    LoopLock lock(d->stream.server().loop);
    return d->stream.failureLocked();
}

void CaptureStream::stop()
{
    // Waits for a callback in progress, so none is running once the lock is held.
    LoopLock lock(d->stream.server().loop);
    // Makes a second call harmless, such as the destructor's after an explicit stop.
    if (d->stopped)
        return;
    // Whatever the server already delivered is handed over before the end.
    Data::readable(d->stream.get(), 0, d.get());
    // Set after the final read, since readable() delivers nothing once this is true.
    d->stopped = true;
    pa_stream_set_read_callback(d->stream.get(), nullptr, nullptr);
}
