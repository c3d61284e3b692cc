#pragma once

#include <QString>
#include <cstddef>
#include <memory>

struct pa_simple;

// One blocking PulseAudio stream (the "simple" API) on the default sink or
// source, honouring PULSE_SERVER, PULSE_SINK and PULSE_SOURCE. Owns the
// pa_simple handle. Used by one thread at a time.
class PulseStream
{
public:
    enum class Direction { Playback, Record };

    struct Format
    {
        int sampleRate = 44100;
        int channels = 2;   // 16-bit little-endian samples
    };

    // Connects to the sound server; throws MediaDeviceError with the
    // server's reason when it cannot.
    PulseStream(Direction direction, const Format &format, const char *streamName,
                double bufferSeconds, double fragmentSeconds);
    ~PulseStream();

    PulseStream(const PulseStream &) = delete;
    PulseStream &operator=(const PulseStream &) = delete;

    // Each returns an empty string on success, else the server's reason.
    QString write(const void *data, size_t bytes);
    QString read(void *data, size_t bytes);
    QString drain();
    QString flush();

private:
    struct Deleter { void operator()(pa_simple *s) const; };
    std::unique_ptr<pa_simple, Deleter> stream_;
};
