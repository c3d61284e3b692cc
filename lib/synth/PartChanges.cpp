#include "synth/PartChanges.h"

#include "synth/Synthesizer.h"

#include <cmath>

namespace sorvane {

namespace {

constexpr int bankSelectMsb = 0;
constexpr int bankSelectLsb = 32;

uint16_t channelsWithNotes(const MidiSequence &sequence)
{
    uint16_t channels = 0;
    for (const MidiEvent &event : sequence.events)
        if ((event.status & 0xF0) == 0x90 && event.data2 > 0)
            channels |= uint16_t(1u << (event.status & 0x0F));
    return channels;
}

// Mixed apart even when no channel heard plays: channel 1 alone, its gain
// 0 or its sound none, so that the mix is silent as it should be.
uint16_t mixedOf(const PieceParts &parts, uint16_t playing)
{
    if (!parts.mixesChannels())
        return 0;
    const uint16_t mixed = parts.heardChannels() & playing;
    return mixed != 0 ? mixed : uint16_t(1);
}

} // namespace

PartChanges::PartChanges(const PieceParts &parts, const MidiSequence &sequence) : PartChanges(parts)
{
    mixed_ = mixedOf(parts, channelsWithNotes(sequence));
}

PartChanges::PartChanges(const PieceParts &parts)
    : parts_(parts), rewrites_(parts.changesInstruments() || parts.transpose != 0),
      mixed_(mixedOf(parts, 0xFFFF)), keys_(parts.transpose)
{
    for (int channel = 0; channel < PieceParts::channels; ++channel) {
        const bool heard = parts.heardChannels() & (1u << channel);
        const double gainDb = parts.gainDb[size_t(channel)];
        gains_[size_t(channel)] = !heard ? 0.0f : gainDb == 0 ? 1.0f : float(std::pow(10.0, gainDb / 20.0));
    }
}

void PartChanges::applyGain(int channel, float *left, float *right, size_t frames) const
{
    const float scale = gain(channel);
    if (scale == 1.0f)
        return;
    for (size_t i = 0; i < frames; ++i) {
        left[i] *= scale;
        right[i] *= scale;
    }
}

void PartChanges::holdInstruments(Synthesizer &synthesizer) const
{
    if (!parts_.changesInstruments())
        return;
    for (int channel = 0; channel < PieceParts::channels; ++channel) {
        const int program = parts_.program[size_t(channel)];
        if (program >= 0)
            synthesizer.playInstrument(channel, synthesizer.playsDrums(channel), program);
        else if (parts_.drumKit >= 0 && synthesizer.playsDrums(channel))
            synthesizer.playInstrument(channel, true, parts_.drumKit);
    }
}

void PartChanges::send(Synthesizer &synthesizer, uint8_t status, uint8_t data1, uint8_t data2)
{
    if (!rewrites_)
        return synthesizer.sendChannelMessage(status, data1, data2);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x90:
        if (data2 > 0) {
            // Judged as the note is struck: the channel may play drums now
            // and not at its next note.
            if (const std::optional<int> key = keys_.strike(channel, data1, synthesizer.playsDrums(channel)))
                synthesizer.sendChannelMessage(status, uint8_t(*key), data2);
            return;
        }
        return noteOff(synthesizer, status, data1, data2);
    case 0x80:
        return noteOff(synthesizer, status, data1, data2);
    case 0xA0:
        for (int key : keys_.struck(channel, data1))
            synthesizer.sendChannelMessage(status, uint8_t(key), data2);
        return;
    case 0xB0:
        // A bank select would move a channel off the instrument chosen for it.
        if (parts_.program[size_t(channel)] >= 0 && (data1 == bankSelectMsb || data1 == bankSelectLsb))
            return;
        break;
    case 0xC0:
        return programChange(synthesizer, status, data1);
    default:
        break;
    }
    synthesizer.sendChannelMessage(status, data1, data2);
}

// A note-off goes to each key the note was struck with; a note left out
// has none.
void PartChanges::noteOff(Synthesizer &synthesizer, uint8_t status, uint8_t key, uint8_t velocity)
{
    const int channel = status & 0x0F;
    for (int struck : keys_.struck(channel, key))
        synthesizer.sendChannelMessage(status, uint8_t(struck), velocity);
    keys_.release(channel, key);
}

// The file's program stands unless an instrument is chosen for the channel,
// or the kit for every drum channel and the program makes it one.
void PartChanges::programChange(Synthesizer &synthesizer, uint8_t status, uint8_t program) const
{
    const int channel = status & 0x0F;
    if (const int chosen = parts_.program[size_t(channel)]; chosen >= 0)
        return synthesizer.playInstrument(channel, synthesizer.playsDrums(channel), chosen);
    synthesizer.sendChannelMessage(status, program, 0);
    if (parts_.drumKit >= 0 && synthesizer.playsDrums(channel))
        synthesizer.playInstrument(channel, true, parts_.drumKit);
}

} // namespace sorvane
