#include "take/RenderLoop.h"

#include "synth/MidiRenderer.h"

#include <vector>

bool renderMusic(MidiRenderer &renderer, const AudioFormat &format, int64_t leadInFrames,
                 const std::atomic<bool> &stop, const BlockOut &out, bool withFloats)
{
    const size_t samples = size_t(MidiRenderer::blockFrames) * size_t(format.channels);
    std::vector<int16_t> block(samples);
    std::vector<float> precise(withFloats ? samples : 0);
    float *floats = withFloats ? precise.data() : nullptr;
    for (int64_t silent = leadInFrames; silent > 0 && !stop;) {
        const int frames = int(std::min<int64_t>(silent, MidiRenderer::blockFrames));
        if (!out(block.data(), floats, frames))
            return false;
        silent -= frames;
    }
    while (!stop && !renderer.finished()) {
        renderer.renderBlock(block.data(), floats);
        if (!out(block.data(), floats, MidiRenderer::blockFrames))
            return false;
    }
    return !stop && renderer.finished();
}

int64_t expectedFrames(int64_t leadInFrames, int64_t sequenceFrames, int rate)
{
    return leadInFrames + MidiRenderer::atRate(sequenceFrames, rate);
}
