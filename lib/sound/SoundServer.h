#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

namespace sorvane {

// A connection to the PulseAudio (or PipeWire-Pulse) server: its own event
// thread (pa_threaded_mainloop) and context. PULSE_SERVER, PULSE_SINK and
// PULSE_SOURCE are honoured, as by every PulseAudio client.
//
// Every wait on the server has a deadline; nothing here blocks for ever.
// Its streams (PlaybackStream, CaptureStream) must be destroyed before it.
class SoundServerConnection
{
public:
    // Connects, waiting at most timeout. Throws UserError with the server's
    // reason ("サウンドサーバーに接続できません (…)") when it cannot.
    explicit SoundServerConnection(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~SoundServerConnection();

    SoundServerConnection(const SoundServerConnection &) = delete;
    SoundServerConnection &operator=(const SoundServerConnection &) = delete;

    // Still connected (the server may have gone away since).
    bool isReady() const;

    struct Data;
    Data &data() { return *d; }

private:
    std::unique_ptr<Data> d;
};

// The name of the recording device that a capture stream will use, for messages.
QString recordingDeviceName();

} // namespace sorvane
