#pragma once

#include "core/SoundSettings.h"
#include "midi/MidiFile.h"

#include <QByteArray>

#include <cstdint>

namespace sorvane {

// How bank selects choose a sound (FluidSynth's synth.midi-bank-select).
enum class BankSelectStyle {
    Gm,     // ignored: every sound is of bank 0
    Gs,     // MSB alone chooses the bank
    Xg,     // LSB chooses the bank; MSB 120 and above makes a drum channel
    Gm2,    // MSB 120 the drum kits, MSB 121 the melodic sounds with their variation in the LSB
};

// What a synthesiser is made with for one take. FluidSynth 2.3 reads these
// only when a synthesiser is made, and Synthesizer::reset() makes one anew,
// so each take gets its own without a pool per setup.
struct SynthesizerSetup
{
    BankSelectStyle bankSelect = BankSelectStyle::Gs;
    // FluidSynth's synth.reverb.level (0 to 1) and synth.chorus.level (0 to
    // 10); their defaults are FluidSynth's.
    bool reverb = true;
    double reverbLevel = defaultReverbLevel;
    bool chorus = true;
    double chorusLevel = defaultChorusLevel;
    int polyphony = defaultPolyphony;
    // FluidSynth's interpolation method (fluid_interp: 0, 1, 4 or 7).
    int interpolation = defaultInterpolation;
    // MIDI channels (bit n for channel n, from 0) rendered each into buffers
    // of its own, its reverb and chorus included; none: one mix, made as it
    // always was.
    uint16_t separateChannels = 0;
    // The file's own bank (a DLS or SoundFont file's bytes), played ahead
    // of the soundfonts, its bank n selected as bank n + offset; empty: none.
    QByteArray embeddedBank;
    int embeddedBankOffset = 0;

    static constexpr int defaultPolyphony = 256;
    static constexpr int defaultInterpolation = 4;     // FLUID_INTERP_DEFAULT
    static constexpr double defaultReverbLevel = 0.9;
    static constexpr double defaultChorusLevel = 2.0;
    // The chorus level of the amount 1: FluidSynth's default is the amount
    // 0.5, anything above 4 only muddies the sound.
    static constexpr double chorusLevelAtFull = 4.0;

    friend bool operator==(const SynthesizerSetup &a, const SynthesizerSetup &b)
    {
        return a.bankSelect == b.bankSelect && a.reverb == b.reverb && a.reverbLevel == b.reverbLevel
               && a.chorus == b.chorus && a.chorusLevel == b.chorusLevel
               && a.polyphony == b.polyphony && a.interpolation == b.interpolation
               && a.separateChannels == b.separateChannels
               && a.embeddedBank == b.embeddedBank && a.embeddedBankOffset == b.embeddedBankOffset;
    }
};

// The setup for a file played with the user's settings: the mode forced
// there, else the one the file's reset chooses, else GS (as files without a
// reset have always been played); and the file's own bank.
SynthesizerSetup setupFor(const SoundSettings &sound, const MidiSequence &sequence);

} // namespace sorvane
