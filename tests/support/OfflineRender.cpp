/*
 * Plays a MIDI sequence through the program's own renderer, block by block, and gathers the result
 * as 16-bit samples. The overload that takes bytes parses them, builds a synthesiser just for that
 * call and hands both to the other overload with no time limit.
 */
#include "OfflineRender.h"

#include "core/SampleConversion.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

namespace sorvane {

std::shared_ptr<const MidiSequence> parsed(const QByteArray &midi)
{
    return std::make_shared<const MidiSequence>(parseMidi(midi));
}

WavContents renderOffline(Synthesizer &synthesizer, std::shared_ptr<const MidiSequence> sequence, double maxSeconds,
                          const SoundSettings &sound)
{
    WavContents wav;
    wav.valid = true;
    wav.sampleRate = synthesizer.sampleRate();
    wav.channels = MidiRenderer::channels;
    MidiRenderer renderer(synthesizer, std::move(sequence), sound);
    std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
    // Both limits are tested between blocks, so the result is whole blocks and may pass maxSeconds
    // by less than one block.
    while (!renderer.finished() && wav.seconds() < maxSeconds) {
        renderer.renderBlock(block.data());
        for (float sample : block)
            wav.samples.push_back(toInt16(sample));
    }
    return wav;
}

WavContents renderOffline(const QByteArray &midi, const SoundSettings &sound)
{
    Synthesizer synthesizer(sound.soundFonts);
    return renderOffline(synthesizer, parsed(midi), std::numeric_limits<double>::infinity(), sound);
}

} // namespace sorvane
