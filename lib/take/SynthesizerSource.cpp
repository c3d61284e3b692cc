#include "take/SoundSource.h"

#include "take/BlockQueue.h"
#include "take/TakeMessages.h"

namespace {

// Silence first, as long as a sound server needs to start the stream
// without losing its beginning; the file gets the same silence.
constexpr int leadInMilliseconds = 80;

class SynthesizerSource : public SoundSource
{
public:
    explicit SynthesizerSource(TakeContext context) : c(std::move(context)) {}

    int64_t leadInFrames() const override { return c.format.framesIn(leadInMilliseconds); }
    // The synthesiser's own sound is recorded whether or not anybody hears it.
    bool needsPlayback() const override { return false; }

    void played(const int16_t *samples, const float *precise, int frames) override
    {
        const bool pushed = precise ? c.queue.push(precise, size_t(frames) * size_t(c.format.channels) * sizeof(float))
                                    : c.queue.push(samples, size_t(frames) * c.format.bytesPerFrame());
        if (!pushed)
            c.fail(TakeMessages::diskStalled(c.wavPath, diskStallSeconds));
    }
    bool queuesFloats() const override { return c.floatsWanted; }

private:
    TakeContext c;
};

} // namespace

int64_t synthesizerLeadInFrames(const AudioFormat &format)
{
    return format.framesIn(leadInMilliseconds);
}

std::unique_ptr<SoundSource> synthesizerSource(TakeContext context)
{
    return std::make_unique<SynthesizerSource>(std::move(context));
}
