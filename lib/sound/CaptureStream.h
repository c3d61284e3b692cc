#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

namespace sorvane {

class SoundServerConnection;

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

} // namespace sorvane
