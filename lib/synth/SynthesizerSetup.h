#pragma once

#include "core/SoundSettings.h"
#include "midi/MidiFile.h"

// How bank selects choose a sound (FluidSynth's synth.midi-bank-select).
enum class BankSelectStyle {
    Gm,     // ignored: every sound is of bank 0
    Gs,     // MSB alone chooses the bank
    Xg,     // LSB chooses the bank; MSB 120 and above makes a drum channel
    Mma,    // MSB and LSB together (GM2)
};

// What a synthesiser is made with for one take. FluidSynth 2.3 reads these
// only when a synthesiser is made, and Synthesizer::reset() makes one anew,
// so each take gets its own without a pool per setup.
struct SynthesizerSetup
{
    BankSelectStyle bankSelect = BankSelectStyle::Gs;

    friend bool operator==(const SynthesizerSetup &a, const SynthesizerSetup &b)
    {
        return a.bankSelect == b.bankSelect;
    }
};

// The setup for a file played with the user's settings: the mode forced
// there, else the one the file's reset chooses, else GS (as files without a
// reset have always been played).
SynthesizerSetup setupFor(const SoundSettings &sound, MidiMode detected);
