#pragma once

#include "core/SoundSettings.h"
#include "midi/MidiFile.h"
#include "synth/KeyMoves.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sorvane {

class Synthesizer;

// The parts of a piece as the user changed them (PieceParts), played: the
// file's channel messages on their way to the synthesiser, rewritten (notes
// moved to another key on melodic channels, the instruments chosen held
// against the file's program changes, bank selects and resets), and the
// gain of each channel in the mix, which the renderer applies to the
// channels rendered apart. Without any change it passes every message on
// as it is, and the mix is the synthesiser's own.
//
// Not thread-safe: it belongs to the renderer that plays through it.
class PartChanges
{
public:
    explicit PartChanges(const PieceParts &parts = PieceParts());
    // For the music of sequence: a channel apart costs an effects unit,
    // and only those that play a note are mixed.
    PartChanges(const PieceParts &parts, const MidiSequence &sequence);

    // The channels (bit n for channel n) to render apart and mix, each with
    // its gain; none when the mix is the synthesiser's own.
    uint16_t mixedChannels() const { return mixed_; }
    // A channel's gain in the mix and in its stem: 1 as the file plays it,
    // 0 for a channel not heard.
    float gain(int channel) const { return gains_[size_t(channel & 0x0F)]; }
    // Scales frames of a channel's sound rendered apart by its gain.
    void applyGain(int channel, float *left, float *right, size_t frames) const;

    // Puts the instruments chosen back on their channels: after the
    // synthesiser's reset and after each system exclusive message, as a
    // module's reset sets every program back and GS's "use for rhythm part"
    // chooses the standard kit.
    void holdInstruments(Synthesizer &synthesizer) const;
    // Sends one channel message of the file, rewritten as the parts ask.
    void send(Synthesizer &synthesizer, uint8_t status, uint8_t data1, uint8_t data2);

private:
    void programChange(Synthesizer &synthesizer, uint8_t status, uint8_t program) const;
    void noteOff(Synthesizer &synthesizer, uint8_t status, uint8_t key, uint8_t velocity);

    PieceParts parts_;
    bool rewrites_;         // anything but the gains
    uint16_t mixed_;
    std::array<float, PieceParts::channels> gains_{};
    KeyMoves keys_;
};

} // namespace sorvane
