/*
 * Sends a sequence's events other than notes to the synthesiser to find each sounding channel's
 * first preset, and packs such a list into a bit mask. Events pass through PartChanges as in
 * MidiRenderer, so that the names match a render.
 */
#include "synth/ChannelInstruments.h"

#include "synth/PartChanges.h"
#include "synth/Synthesizer.h"
#include "synth/SynthesizerSetup.h"

#include <algorithm>

namespace sorvane {

std::vector<SoundingChannel> soundingChannels(Synthesizer &synthesizer, const MidiSequence &sequence,
                                              const SoundSettings &sound)
{
    // Everything but the notes is sent, nothing rendered: a channel's
    // preset at its first note is the one the take will play it with.
    synthesizer.reset(setupFor(sound, sequence));
    PartChanges parts(sound.parts);
    parts.holdInstruments(synthesizer);
    std::vector<SoundingChannel> found;
    uint16_t seen = 0;
    for (const MidiEvent &event : sequence.events) {
        if (event.status == 0xF0) {
            const MidiSequence::Payload payload = sequence.sysexData(event);
            synthesizer.sendSysex(payload.data, payload.size);
            // Repeated after every system exclusive message, as in MidiRenderer::send(); dropping
            // it here alone could make the names differ from the render.
            parts.holdInstruments(synthesizer);
            continue;
        }
        const int kind = event.status & 0xF0;
        const int channel = event.status & 0x0F;
        if (kind == 0x90 && event.data2 > 0) {
            // Channel 9 sets 0x0200 at its first note; its later notes skip the lookup, so a later
            // program change leaves the name alone.
            if (!(seen & (1u << channel))) {
                seen |= uint16_t(1u << channel);
                found.push_back({channel, synthesizer.presetName(channel)});
            }
            continue;
        }
        // A note-on with velocity 0 also ends here, being a note-off.
        if (kind == 0x80 || kind == 0x90)
            continue;
        parts.send(synthesizer, event.status, event.data1, event.data2);
    }
    std::sort(found.begin(), found.end(),
              [](const SoundingChannel &a, const SoundingChannel &b) { return a.channel < b.channel; });
    return found;
}

uint16_t channelSet(const std::vector<SoundingChannel> &channels)
{
    uint16_t set = 0;
    for (const SoundingChannel &channel : channels)
        set |= uint16_t(1u << channel.channel);
    return set;
}

} // namespace sorvane
