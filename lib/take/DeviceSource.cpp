#include "take/SoundSource.h"

#include "core/SampleConversion.h"
#include "sound/CaptureStream.h"
#include "take/BlockQueue.h"
#include "take/InputCheck.h"
#include "take/TakeMessages.h"

#include <thread>

namespace sorvane {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// When a new stream joins a running sink, PulseAudio rewinds the sink to mix
// it in at once, and a monitor being recorded loses what the sink had already
// rendered ahead: as much as the sink's latency, which the take's own capture
// fragments (100 ms) bound. The loss falls on this lead-in, not on the music.
constexpr int leadInMilliseconds = 250;
// A recording device that delivers nothing for this long has stopped.
constexpr auto captureSilence = 5s;
// After the last sound has left the output, the capture still receives what
// the server held in its fragments.
constexpr auto captureTail = 250ms;

int seconds(Clock::duration duration)
{
    return int(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// Members in creation order: the capture stream feeds the check and the
// counters, and goes first.
class DeviceSource : public SoundSource
{
public:
    DeviceSource(TakeContext context, SoundServerConnection &server) : c(std::move(context)), check_(c.format.sampleRate)
    {
        capture_ = std::make_unique<CaptureStream>(
            server, "WAV recording", c.format.sampleRate, c.format.channels,
            // The server's event thread: copy the fragment away, never block.
            [this](const void *data, size_t bytes) {
                if (!c.queue.push(data, bytes))
                    c.fail(TakeMessages::diskStalled(c.outputPath, diskStallSeconds));
                capturedFrames_ += int64_t(bytes / capturedFrameBytes());
                flowing_ = true;
            });
    }

    ~DeviceSource() override { capture_.reset(); }

    int64_t leadInFrames() const override { return c.format.framesIn(leadInMilliseconds); }
    bool needsPlayback() const override { return true; }

    // The music starts once the recording device delivers: an idle server
    // may take a moment to wake its source, and a source that delivers
    // nothing at all would make a take of silence.
    bool ready() override
    {
        const Clock::time_point until = Clock::now() + captureSilence;
        while (!flowing_ && !c.stopRequested) {
            if (Clock::now() > until) {
                c.fail(TakeMessages::deviceSilent(seconds(captureSilence)));
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        check_.musicStartsAt(capturedFrames_);
        return true;
    }

    // The lead-in is heard as well as the music: the check follows the
    // whole of what is played, from the moment the device was found
    // delivering.
    void playedLeadIn(const float *silence, int frames) override { played(silence, frames); }
    // The check compares 16-bit steps, as the device delivers them.
    void played(const float *samples, int frames) override
    {
        playedSteps_.resize(size_t(frames) * size_t(c.format.channels));
        toInt16(samples, playedSteps_.data(), playedSteps_.size());
        check_.addPlayed(playedSteps_.data(), frames);
    }
    // The device's own 16-bit samples, as captured.
    SampleFormat queuedSamples() const override { return SampleFormat::Int16; }

    void musicEnded(bool playedToEnd) override
    {
        check_.musicEnds();
        if (playedToEnd) {
            const Clock::time_point until = Clock::now() + captureTail;
            while (!c.stopRequested && Clock::now() < until)
                std::this_thread::sleep_for(10ms);
        }
        capture_->stop();
        const QString lost = capture_->failure();
        if (!lost.isEmpty() && !c.stopRequested)
            c.fail(TakeMessages::deviceLost(lost));
    }

    QString written(const QByteArray &block) override
    {
        return check_.addCaptured(reinterpret_cast<const int16_t *>(block.constData()),
                                  int(size_t(block.size()) / capturedFrameBytes()));
    }

    // The recording device can go away while sound still flows (the server
    // moves the stream to another one), or stop delivering.
    QString watch(Clock::duration sinceLastBlock) override
    {
        if (c.stopRequested)
            return {};
        if (const QString lost = capture_->failure(); !lost.isEmpty())
            return TakeMessages::deviceLost(lost);
        if (sinceLastBlock > captureSilence)
            return TakeMessages::deviceSilent(seconds(captureSilence));
        return {};
    }

private:
    size_t capturedFrameBytes() const { return size_t(c.format.channels) * sizeof(int16_t); }

    TakeContext c;
    InputCheck check_;
    std::vector<int16_t> playedSteps_;          // render thread
    std::atomic<int64_t> capturedFrames_{0};    // counted on the server's event thread
    std::atomic<bool> flowing_{false};          // the recording device has delivered
    std::unique_ptr<CaptureStream> capture_;
};

} // namespace

std::unique_ptr<SoundSource> recordingDeviceSource(TakeContext context, SoundServerConnection &server)
{
    return std::make_unique<DeviceSource>(std::move(context), server);
}

} // namespace sorvane
