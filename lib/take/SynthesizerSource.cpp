#include "take/SoundSource.h"

#include "take/BlockQueue.h"
#include "take/TakeMessages.h"

namespace sorvane {

namespace {

// Silence first, as long as a sound server needs to start the stream
// without losing its beginning. It is only played: the file begins with
// the music.
constexpr int leadInMilliseconds = 80;

class SynthesizerSource : public SoundSource
{
public:
    explicit SynthesizerSource(TakeContext context) : c(std::move(context)) {}

    int64_t leadInFrames() const override { return c.format.framesIn(leadInMilliseconds); }
    // The synthesiser's own sound is recorded whether or not anybody hears it.
    bool needsPlayback() const override { return false; }

    // The synthesiser's own floats go to the file, which makes them its
    // samples once.
    void played(const float *samples, int frames) override
    {
        if (!c.queue.push(samples, size_t(frames) * size_t(c.format.channels) * size_t(c.planes) * sizeof(float)))
            c.fail(TakeMessages::diskStalled(c.outputPath, diskStallSeconds));
    }
    SampleFormat queuedSamples() const override { return SampleFormat::Float32; }

private:
    TakeContext c;
};

} // namespace

std::unique_ptr<SoundSource> synthesizerSource(TakeContext context)
{
    return std::make_unique<SynthesizerSource>(std::move(context));
}

} // namespace sorvane
