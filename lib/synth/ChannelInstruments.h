#pragma once

#include "core/SoundSettings.h"
#include "midi/MidiFile.h"

#include <QByteArray>
#include <vector>

namespace sorvane {

class Synthesizer;

// A MIDI channel that plays at least one note, and the instrument it plays
// its first note with: the soundfont preset's name ("Standard" for the
// usual drum kit, for example).
struct SoundingChannel
{
    int channel = 0;            // from 0
    QByteArray instrument;      // as the soundfont spells it; may be empty
};

// The channels of sequence that play a note, in the order of the channels,
// as the synthesiser plays them with sound (the file's mode, bank selects,
// drum parts). The synthesiser is left in the state of the file's first
// notes: a renderer made afterwards resets it. Throws UserError as
// Synthesizer::reset() does.
std::vector<SoundingChannel> soundingChannels(Synthesizer &synthesizer, const MidiSequence &sequence,
                                              const SoundSettings &sound);

// The channels as a set, bit n for channel n.
uint16_t channelSet(const std::vector<SoundingChannel> &channels);

} // namespace sorvane
