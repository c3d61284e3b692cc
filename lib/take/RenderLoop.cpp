/*
 * Drives the renderer block by block until it finishes, stop is raised or out refuses a block,
 * either straight to out or through an ending.
 */
#include "take/RenderLoop.h"

#include "synth/MidiRenderer.h"
#include "take/OutputEnding.h"

#include <vector>

namespace sorvane {

bool renderMusic(MidiRenderer &renderer, const std::atomic<bool> &stop, const BlockOut &out)
{
    std::vector<float> block(size_t(MidiRenderer::blockFrames) * size_t(MidiRenderer::channels)
                             * size_t(renderer.planes()));
    while (!stop && !renderer.finished()) {
        renderer.renderBlock(block.data(), &stop);
        // A block during which stop was raised is dropped, not handed on.
        if (stop || !out(block.data(), MidiRenderer::blockFrames))
            return false;
    }
    return !stop && renderer.finished();
}

bool renderMusicThrough(MidiRenderer &renderer, const std::atomic<bool> &stop, OutputEnding &ending,
                        const BlockOut &out)
{
    // After a stop or a refusal finish() is skipped, so frames still held back for the fade never
    // reach out.
    return renderMusic(renderer, stop,
                       [&](const float *samples, int frames) { return ending.push(samples, frames, out); })
           && ending.finish(out);
}

} // namespace sorvane
