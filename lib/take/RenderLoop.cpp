#include "take/RenderLoop.h"

#include "synth/MidiRenderer.h"

#include <vector>

namespace sorvane {

bool renderMusic(MidiRenderer &renderer, const AudioFormat &format, int64_t leadInFrames,
                 const std::atomic<bool> &stop, const BlockOut &out)
{
    std::vector<float> block(size_t(MidiRenderer::blockFrames) * size_t(format.channels)
                             * size_t(renderer.planes()));
    for (int64_t silent = leadInFrames; silent > 0 && !stop;) {
        const int frames = int(std::min<int64_t>(silent, MidiRenderer::blockFrames));
        if (!out(block.data(), frames))
            return false;
        silent -= frames;
    }
    while (!stop && !renderer.finished()) {
        renderer.renderBlock(block.data(), &stop);
        if (stop || !out(block.data(), MidiRenderer::blockFrames))
            return false;
    }
    return !stop && renderer.finished();
}

int64_t expectedFrames(int64_t leadInFrames, int64_t sequenceFrames, int sequenceRate, int rate)
{
    return leadInFrames + MidiRenderer::atRate(sequenceFrames, sequenceRate, rate);
}

int64_t mostFrames(int64_t leadInFrames, int64_t sequenceFrames, int sequenceRate, int rate)
{
    return expectedFrames(leadInFrames, sequenceFrames, sequenceRate, rate)
           + int64_t(MidiRenderer::maxTailSeconds * rate) + 2 * MidiRenderer::blockFrames;
}

} // namespace sorvane
