/*
 * Wraps one blocking connection to the sound server. The constructor turns the format and the
 * buffer times into PulseAudio's structures and throws when it can't connect, so the other methods
 * can use the handle without checking it. They turn a negative result into the server's error text
 * and success into an empty string.
 */
#include "media/PulseStream.h"

#include "media/UserError.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(pa_strerror(error));
}

} // namespace

void PulseStream::Deleter::operator()(pa_simple *s) const
{
    pa_simple_free(s);
}

PulseStream::PulseStream(Direction direction, const Format &format, const char *streamName,
                         double bufferSeconds, double fragmentSeconds)
{
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(format.sampleRate);
    spec.channels = uint8_t(format.channels);
    const uint32_t bytesPerSecond = uint32_t(format.sampleRate * format.channels * 2);
    const uint32_t frameBytes = uint32_t(format.channels * 2);
    auto bytes = [&](double seconds) {
        // Rounds down to whole frames: at 44100 Hz stereo, 0.0333 s is 5874 bytes, cut to 5872, or
        // 1468 frames of 4 bytes.
        return uint32_t(seconds * bytesPerSecond) / frameBytes * frameBytes;
    };

    pa_buffer_attr attr;
    // PulseAudio takes the largest 32-bit value as a request for its own default.
    attr.maxlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // tlength matters only for playback and fragsize only for recording, so the time given for the
    // other direction is ignored.
    attr.tlength = direction == Direction::Playback ? bytes(bufferSeconds) : uint32_t(-1);
    attr.fragsize = direction == Direction::Record ? bytes(fragmentSeconds) : uint32_t(-1);

    int error = 0;
    stream_.reset(pa_simple_new(nullptr, "Sorvane",
                                direction == Direction::Playback ? PA_STREAM_PLAYBACK : PA_STREAM_RECORD,
                                nullptr, streamName, &spec, nullptr, &attr, &error));
    if (!stream_)
        throw MediaDeviceError(QStringLiteral("サウンドサーバーに接続できません (%1)").arg(reason(error)));
}

PulseStream::~PulseStream() = default;

QString PulseStream::write(const void *data, size_t bytes)
{
    int error = 0;
    return pa_simple_write(stream_.get(), data, bytes, &error) < 0 ? reason(error) : QString();
}

QString PulseStream::read(void *data, size_t bytes)
{
    int error = 0;
    return pa_simple_read(stream_.get(), data, bytes, &error) < 0 ? reason(error) : QString();
}

QString PulseStream::drain()
{
    int error = 0;
    // Blocks until the server has played what was written, whereas flush discards it.
    return pa_simple_drain(stream_.get(), &error) < 0 ? reason(error) : QString();
}

QString PulseStream::flush()
{
    int error = 0;
    return pa_simple_flush(stream_.get(), &error) < 0 ? reason(error) : QString();
}
