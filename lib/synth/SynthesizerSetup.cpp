/*
 * Merges the user's sound settings with what a MIDI sequence carries into the values a synthesiser
 * is made from. The bank select style is settled in two stages: a forced mode decides at once, and
 * Auto passes the choice to the detected mode.
 */
#include "synth/SynthesizerSetup.h"

namespace sorvane {

namespace {

BankSelectStyle styleOf(MidiMode mode)
{
    switch (mode) {
    case MidiMode::Gm: return BankSelectStyle::Gm;
    case MidiMode::Gm2: return BankSelectStyle::Gm2;
    case MidiMode::Xg: return BankSelectStyle::Xg;
    case MidiMode::Gs:
    case MidiMode::Unspecified: break;
    }
    return BankSelectStyle::Gs;
}

// A forced Gm wins over a detected Xg; Auto with a detected Xg goes on to the overload above and
// gives Xg.
BankSelectStyle styleOf(SoundMode mode, MidiMode detected)
{
    switch (mode) {
    case SoundMode::Gm: return BankSelectStyle::Gm;
    case SoundMode::Gs: return BankSelectStyle::Gs;
    case SoundMode::Gm2: return BankSelectStyle::Gm2;
    case SoundMode::Xg: return BankSelectStyle::Xg;
    case SoundMode::Auto: break;
    }
    return styleOf(detected);
}

} // namespace

SynthesizerSetup setupFor(const SoundSettings &sound, const MidiSequence &sequence)
{
    SynthesizerSetup setup;
    setup.bankSelect = styleOf(sound.mode, sequence.detectedMode);
    setup.embeddedBank = sequence.embeddedBank;
    setup.embeddedBankOffset = sequence.embeddedBankOffset;
    // The default amounts are FluidSynth's default levels exactly, so
    // that the defaults leave FluidSynth's settings as they are.
    static_assert(SoundSettings::defaultReverbAmount == SynthesizerSetup::defaultReverbLevel);
    static_assert(SoundSettings::defaultChorusAmount * SynthesizerSetup::chorusLevelAtFull
                  == SynthesizerSetup::defaultChorusLevel);
    setup.reverb = sound.reverb;
    setup.reverbLevel = sound.reverbAmount;
    setup.chorus = sound.chorus;
    // Amount 0.5 times 4.0 is exactly 2.0, which settingsFor() tests for equality and then leaves
    // unset.
    setup.chorusLevel = sound.chorusAmount * SynthesizerSetup::chorusLevelAtFull;
    static_assert(SoundSettings::defaultPolyphony == SynthesizerSetup::defaultPolyphony);
    setup.polyphony = sound.polyphony;
    static constexpr int methods[] = {0, 1, 4, 7};     // fluid_interp, in the order of Interpolation
    // The enumerator is the index, so Interpolation's values must stay within 0 to 3; 2 picks
    // method 4, the default.
    setup.interpolation = methods[int(sound.interpolation)];
    return setup;
}

} // namespace sorvane
