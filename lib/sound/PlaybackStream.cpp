/*
 * Plays sample data through a PulseAudio stream. The constructor asks for a connection and waits
 * until the stream is ready; write() then feeds the server's buffer piece by piece, and drain()
 * waits for what is buffered to be played. The connection's event thread does the actual transfer,
 * so the stream is touched only with the loop locked, and the lock is given up before each sleep.
 */
#include "sound/PlaybackStream.h"

#include "core/UserError.h"
#include "sound/PulseInternals.h"

#include <QCoreApplication>

namespace sorvane {

using namespace pulse;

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
        return UserError(QCoreApplication::translate("PlaybackStream", "サウンドサーバーで再生できません (%1)").arg(reason(error)));
    };
    // Checked before anything else uses the stream, since the handle keeps a failed creation as a
    // null pointer and an error code.
    if (!d->stream.get())
        throw cannotPlay(d->stream.creationError());
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // At 44100 Hz and 2 channels, 500 ms is 22050 frames of 4 bytes, so 88200 bytes. The fields
    // set to uint32_t(-1) leave the choice to the server.
    attr.tlength = bytesFor(playbackLatency, sampleRate, channels);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    {
        LoopLock lock(d->stream.server().loop.get());
        if (pa_stream_connect_playback(d->stream.get(), nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0)
            throw cannotPlay(pa_context_errno(d->stream.server().context.get()));
    }
    // Must run without the lock held above: the event thread needs it to bring the stream to its
    // ready state.
    if (const int error = d->stream.waitReady(connectTimeout))
        throw cannotPlay(error);
}

PlaybackStream::~PlaybackStream() = default;

QString PlaybackStream::write(const void *data, size_t bytes, milliseconds stallTimeout,
                              const std::atomic<bool> &cancel)
{
    const char *next = static_cast<const char *>(data);
    Clock::time_point lastProgress = Clock::now();
    pa_threaded_mainloop *loop = d->stream.server().loop.get();
    while (bytes > 0 && !cancel) {
        {
            LoopLock lock(loop);
            const QString failure = d->stream.failureLocked();
            if (!failure.isEmpty())
                return failure;
            const size_t room = pa_stream_writable_size(d->stream.get());
            // size_t(-1) is the library's error value, not a size. It counts as no room, so the
            // next pass either finds the failure or runs into the stall timeout.
            if (room != size_t(-1) && room > 0) {
                const size_t now = std::min(room, bytes);
                // With no free callback the library copies the bytes, so the caller may reuse its
                // buffer after write() returns.
                if (pa_stream_write(d->stream.get(), next, now, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    return reason(pa_context_errno(d->stream.server().context.get()));
                next += now;
                bytes -= now;
                // The stall time is measured from the last accepted piece, not from the start, so
                // a long write may take far longer than stallTimeout.
                lastProgress = Clock::now();
                continue;
            }
        }
        if (Clock::now() - lastProgress > stallTimeout)
            return QCoreApplication::translate("PlaybackStream", "出力デバイスが音を受け取らなくなりました");
        std::this_thread::sleep_for(pollInterval);
    }
    return {};
}

QString PlaybackStream::drain(milliseconds timeout, const std::atomic<bool> &cancel)
{
    // Starts at -1 so that "no answer yet" differs from both outcomes. It is atomic because the
    // event thread stores it.
    std::atomic<int> result{-1};     // set by the event thread: 1 drained, 0 failed
    auto done = [](pa_stream *, int success, void *userdata) {
        static_cast<std::atomic<int> *>(userdata)->store(success ? 1 : 0);
    };
    SoundServerConnection::Data &server = d->stream.server();
    pa_operation *operation = nullptr;
    {
        LoopLock lock(server.loop.get());
        const QString failure = d->stream.failureLocked();
        if (!failure.isEmpty())
            return failure;
        operation = pa_stream_drain(d->stream.get(), done, &result);
        if (!operation)
            return reason(pa_context_errno(server.context.get()));
    }
    // Cancelling also ends the wait with true, so finished alone does not mean that everything was
    // played.
    const bool finished = server.waitFor(
        Clock::now() + timeout, [&result, &cancel] { return result.load() >= 0 || cancel; },
        [this] { return !d->stream.failureLocked().isEmpty(); });
    // Held until the function returns: callbacks run only under this lock, so result cannot change
    // during the checks below, and failureLocked() needs it.
    LoopLock lock(server.loop.get());
    // The callback must not run once result has gone out of scope.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if ((finished && result.load() == 1) || cancel)
        return {};
    const QString failure = d->stream.failureLocked();
    if (!failure.isEmpty())
        return failure;
    // A finished wait here means the server answered with 0; an unfinished one, with the stream
    // still good, means the timeout passed.
    return finished ? reason(pa_context_errno(server.context.get()))
                    : QCoreApplication::translate("PlaybackStream", "出力デバイスが最後まで再生しませんでした");
}

} // namespace sorvane
