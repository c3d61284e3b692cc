#include "sound/CaptureStream.h"

#include "core/UserError.h"
#include "sound/PulseInternals.h"

#include <QCoreApplication>
#include <vector>

namespace sorvane {

using namespace pulse;

struct CaptureStream::Data
{
    StreamHandle stream;
    Consumer consumer;
    bool stopped = false;       // guarded by the loop lock
    // The server moved the stream to another source: the one recorded from
    // went away (unplugged, unloaded). Guarded by the loop lock.
    bool moved = false;
    std::vector<char> silence;

    Data(SoundServerConnection &server, const char *name, int rate, int channels, Consumer consume)
        : stream(server.data(), name, rate, channels), consumer(std::move(consume)) {}

    // On the event thread, with the loop locked.
    static void readable(pa_stream *s, size_t, void *userdata)
    {
        auto *self = static_cast<Data *>(userdata);
        while (!self->stopped && pa_stream_readable_size(s) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            if (data) {
                self->consumer(data, bytes);
            } else {
                // A hole in the server's buffer: keep the timing with silence.
                self->silence.assign(bytes, 0);
                self->consumer(self->silence.data(), bytes);
            }
            pa_stream_drop(s);
        }
    }
};

CaptureStream::CaptureStream(SoundServerConnection &server, const char *name, int sampleRate, int channels,
                             Consumer consumer)
    : d(std::make_unique<Data>(server, name, sampleRate, channels, std::move(consumer)))
{
    auto cannotRecord = [](int error) {
        if (error == PA_ERR_NOENTITY)
            return UserError(QCoreApplication::translate("CaptureStream", "録音デバイス %1 が見つかりません").arg(recordingDeviceName()));
        return UserError(QCoreApplication::translate("CaptureStream", "録音デバイス %1 から録音できません (%2)")
                             .arg(recordingDeviceName(), reason(error)));
    };
    if (!d->stream.get())
        throw cannotRecord(d->stream.creationError());
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = bytesFor(captureLatency, sampleRate, channels);
    {
        LoopLock lock(d->stream.server().loop.get());
        pa_stream_set_read_callback(d->stream.get(), &Data::readable, d.get());
        pa_stream_set_moved_callback(
            d->stream.get(), [](pa_stream *, void *data) { static_cast<Data *>(data)->moved = true; }, d.get());
        // An empty PULSE_SOURCE means the default, as it does for the user.
        const char *device = qEnvironmentVariableIsSet("PULSE_SOURCE") && qEnvironmentVariableIsEmpty("PULSE_SOURCE")
                                 ? "@DEFAULT_SOURCE@"
                                 : nullptr;
        if (pa_stream_connect_record(d->stream.get(), device, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            throw cannotRecord(pa_context_errno(d->stream.server().context.get()));
    }
    if (const int error = d->stream.waitReady(connectTimeout))
        throw cannotRecord(error);
    // PipeWire records from the default source when the one asked for does
    // not exist; PulseAudio refuses. Either way the user asked for that one.
    // (Special names such as @DEFAULT_MONITOR@ and indices are the server's
    // to resolve.)
    const QByteArray wanted = qgetenv("PULSE_SOURCE");
    bool isIndex = false;
    const uint32_t index = wanted.toUInt(&isIndex);
    if (!wanted.isEmpty() && !wanted.startsWith('@')) {
        LoopLock lock(d->stream.server().loop.get());
        const char *connected = pa_stream_get_device_name(d->stream.get());
        const bool found = isIndex ? pa_stream_get_device_index(d->stream.get()) == index
                                   : connected && wanted == connected;
        if (!found)
            throw cannotRecord(PA_ERR_NOENTITY);
    }
}

CaptureStream::~CaptureStream()
{
    stop();
}

QString CaptureStream::failure() const
{
    LoopLock lock(d->stream.server().loop.get());
    if (d->moved)
        return QCoreApplication::translate("CaptureStream", "別の録音デバイスに切り替えられました");
    return d->stream.failureLocked();
}

void CaptureStream::stop()
{
    LoopLock lock(d->stream.server().loop.get());
    if (d->stopped)
        return;
    // Whatever the server already delivered is handed over before the end.
    Data::readable(d->stream.get(), 0, d.get());
    d->stopped = true;
    pa_stream_set_read_callback(d->stream.get(), nullptr, nullptr);
}

} // namespace sorvane
