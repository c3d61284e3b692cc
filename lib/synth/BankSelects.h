#pragma once

#include "synth/SynthesizerSetup.h"

#include <array>
#include <optional>

namespace sorvane {

// The bank selects of the modes whose banks FluidSynth 2.3 reads otherwise
// than their modules do, read as those modules read them:
// - GM2: MSB 120 is the drum kits (the program the kit), MSB 121 the melodic
//   sounds with the LSB their variation (0 the capital sound). FluidSynth
//   would make MSB × 128 + LSB of them, banks no soundfont has. Another MSB
//   names no bank of a GM2 module and is passed over.
// - XG: MSB 64 is the sound-effect voices, MSB 126 the sound-effect kits,
//   which FluidSynth would play from bank 0 and as the standard kit.
// Every other bank select is left to FluidSynth.
class BankSelects
{
public:
    // What a program change plays: a drum kit or a melodic sound, from the
    // soundfonts' bank.
    struct Bank
    {
        bool drums = false;
        int bank = 0;
    };

    explicit BankSelects(BankSelectStyle style = BankSelectStyle::Gs) : style_(style) { reset(); }
    // A reset message: every channel as the mode begins.
    void reset();
    // A controller on a channel; false when FluidSynth must not hear it
    // (it would read it its own way).
    bool controller(int channel, int number, int value);
    // The bank the channel's next program change chooses; none where
    // FluidSynth reads the bank selects as the module does.
    std::optional<Bank> atProgramChange(int channel) const;

    static constexpr int gm2DrumMsb = 120;
    static constexpr int gm2MelodicMsb = 121;
    static constexpr int xgEffectsMsb = 64;
    static constexpr int xgEffectKitsMsb = 126;

private:
    static constexpr int channels = 16;
    BankSelectStyle style_;
    std::array<int, channels> msb_{};
    std::array<int, channels> lsb_{};
};

} // namespace sorvane
