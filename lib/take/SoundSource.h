#pragma once

#include "core/AudioFormat.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace sorvane {

class BlockQueue;
class SoundServerConnection;

// Sound that has waited for the disk this long means the disk has stopped:
// the take's queue holds no more than this.
constexpr int diskStallSeconds = 30;

// What a source may use of the real-time take it feeds.
struct TakeContext
{
    AudioFormat format;
    QByteArray outputPath;
    BlockQueue &queue;                          // to the writer thread
    std::function<void(const QString &)> fail;  // ends the take with this reason
    const std::atomic<bool> &stopRequested;
    int planes = 1;                             // in the blocks played: the mix, and the stems
};

// Where a real-time take's file gets its sound: the one thing that differs
// between recording the synthesiser and recording the recording device.
// The take calls the render-thread hooks from its render thread and the
// writer-thread hooks from its writer thread.
class SoundSource
{
public:
    virtual ~SoundSource() = default;

    // Silence played before the music, in frames: a sound server needs a
    // moment to start a stream without losing its beginning.
    virtual int64_t leadInFrames() const = 0;
    // Whether the take must end when its sound cannot be played.
    virtual bool needsPlayback() const = 0;

    // Render thread: before the music. False when the take cannot go on.
    virtual bool ready() { return true; }
    // Render thread: a block of the lead-in's silence, as it is played (as
    // many planes as played() has). The file begins with the music's first
    // frame, so by default the lead-in goes nowhere but to the server.
    virtual void playedLeadIn(const float *silence, int frames)
    {
        (void)silence;
        (void)frames;
    }
    // Render thread: a block of the music, as it is played (its planes, the
    // mix first).
    virtual void played(const float *samples, int frames) = 0;
    // How the samples of the blocks queued for the file are stored.
    virtual SampleFormat queuedSamples() const = 0;
    // Render thread: the music has been played to its end (or stopped).
    virtual void musicEnded(bool playedToEnd) { (void)playedToEnd; }

    // Writer thread: a block on its way to the file. Returns why the take
    // must end, or an empty string.
    virtual QString written(const QByteArray &block) { (void)block; return {}; }
    // Writer thread, at least every tenth of a second: sinceLastBlock is how
    // long nothing has come. Returns why the take must end, or an empty string.
    virtual QString watch(std::chrono::steady_clock::duration sinceLastBlock)
    {
        (void)sinceLastBlock;
        return {};
    }
};

// The very blocks that the synthesiser renders for playback go to the file,
// which therefore holds what a fast conversion writes.
std::unique_ptr<SoundSource> synthesizerSource(TakeContext context);

// The recording device goes to the file, all it gives from the moment it
// is opened: its timing is its own (what it hears of the lead-in and the
// music comes after the server's and the device's latency), so its file
// begins before the music. The music is played to the output and compared
// with what the device hears. Throws UserError when the recording device
// cannot be opened.
std::unique_ptr<SoundSource> recordingDeviceSource(TakeContext context, SoundServerConnection &server);

} // namespace sorvane
