#pragma once

#include "media/MediaDevice.h"

#include <atomic>
#include <memory>
#include <thread>

class PulseStream;
class SynthRenderer;

// The MIDI sequencer: plays a Standard MIDI File through FluidSynth into a
// PulseAudio playback stream on the default sink.
//
// Threads: play() starts a render thread that owns the renderer and the
// stream until it ends; stop() and the destructor join it. Only the atomics
// stopRequested_ and running_ are shared while it runs.
class SequencerDevice : public MediaDevice
{
public:
    // Reads and checks the file, loads the soundfont and connects to the sound
    // server. Throws MediaDeviceError naming the file and the cause.
    SequencerDevice(const QByteArray &path, const QByteArray &soundFont);
    ~SequencerDevice() override;

    DeviceResult play(Finished finished) override;
    DeviceResult record(Finished finished) override;
    DeviceResult stop() override;
    DeviceResult save(const QByteArray &path) override;

private:
    void run();
    QString playToTheEnd();
    void joinThread();

    QByteArray soundFont_;
    QByteArray midi_;
    std::unique_ptr<SynthRenderer> renderer_;
    std::unique_ptr<PulseStream> stream_;
    FinishedSlot finished_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};      // set by play(), cleared as the thread ends
};
