#pragma once

#include "media/MediaDevice.h"
#include "media/WavHeader.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

class PulseStream;

// The waveaudio recorder: takes its format from the header of the WAV file it
// opens, captures the sound server's default source in small fragments into a
// raw temporary file beside the target (so memory stays flat however long the
// take), and on save writes a standard WAV through a second temporary file
// that is renamed over the target.
//
// Threads: record() starts a capture thread that owns the stream and the
// capture file until stop() joins it. captureError_ is guarded by mutex_.
class WaveAudioDevice : public MediaDevice
{
public:
    explicit WaveAudioDevice(const QByteArray &path);
    ~WaveAudioDevice() override;

    DeviceResult play(Finished finished) override;
    DeviceResult record(Finished finished) override;
    DeviceResult stop() override;
    DeviceResult save(const QByteArray &path) override;

private:
    struct FileCloser { void operator()(std::FILE *f) const { std::fclose(f); } };

    std::unique_ptr<PulseStream> openStream() const;
    void run();
    QString writeWav(const QByteArray &target);

    WavFormat format_;
    std::unique_ptr<PulseStream> stream_;
    QByteArray capturePath_;
    std::unique_ptr<std::FILE, FileCloser> capture_;
    FinishedSlot finished_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};      // set by record(), cleared as the thread ends
    std::mutex mutex_;
    QString captureError_;      // why the capture stopped before stop() asked it to
};
