#pragma once

// Part of the synthesiser (Synthesizer.cpp, SynthesizerPlayer.cpp); nothing
// else includes it.

#include "synth/BankSelects.h"
#include "synth/FluidHandles.h"
#include "synth/ModulationDepth.h"
#include "synth/ModuleTuning.h"
#include "synth/Synthesizer.h"

#include <QTemporaryFile>

#include <array>
#include <memory>
#include <bitset>
#include <optional>
#include <vector>

namespace sorvane {

// The device FluidSynth listens to: GS's usual one, and XG's device 0.
constexpr int ownDeviceId = 0x10;

// Every channel reads its samples with the setup's interpolation; the
// default is left as FluidSynth has it.
inline void useInterpolation(fluid_synth_t *synth, const SynthesizerSetup &setup)
{
    if (setup.interpolation != SynthesizerSetup::defaultInterpolation)
        fluid_synth_set_interp_method(synth, -1, setup.interpolation);
}

// A synthesiser that plays with soundfonts it only borrows: they are taken
// off before the synthesiser is deleted, which would free them.
struct BorrowingSynthDeleter
{
    void operator()(fluid_synth_t *s) const
    {
        while (fluid_synth_sfcount(s) > 0)
            fluid_synth_remove_sfont(s, fluid_synth_get_sfont(s, 0));
        delete_fluid_synth(s);
    }
};
using BorrowingSynth = std::unique_ptr<fluid_synth_t, BorrowingSynthDeleter>;

// A RIFF MIDI file's own bank, loaded into the keeper for as long as files
// with it are played, from a temporary file kept as long (FluidSynth's DLS
// loader may read the samples from it later). Throws UserError when the
// bank cannot be loaded.
class EmbeddedBank
{
public:
    EmbeddedBank(fluid_synth_t *keeper, const QByteArray &bytes);
    ~EmbeddedBank();
    EmbeddedBank(const EmbeddedBank &) = delete;
    EmbeddedBank &operator=(const EmbeddedBank &) = delete;

    const QByteArray &bytes() const { return bytes_; }
    fluid_sfont_t *font() const { return font_; }

private:
    fluid_synth_t *keeper_;
    QByteArray bytes_;
    QTemporaryFile file_;
    fluid_sfont_t *font_ = nullptr;
};

// FluidSynth 2.3's own reset leaves the reverb ringing, and the phases of
// the reverb and chorus modulators running on, so a reset here is a new
// synthesiser. Loading a soundfont takes far longer than making one, so the
// soundfonts are loaded once, into a synthesiser that only keeps them (with
// the loader each was read with: FluidSynth's own for SoundFont files,
// libinstpatch's for DLS), and lent to each one that plays.
//
// Members in creation order: each synthesiser needs its settings, the one
// that plays needs the soundfonts.
struct Synthesizer::Data
{
    FluidSettings keeperSettings;
    FluidSynth keeper;
    std::vector<fluid_sfont_t *> soundFonts;    // owned by keeper, in the user's order
    std::unique_ptr<EmbeddedBank> embeddedBank; // the last file's, while it is played
    int sampleRate = Synthesizer::defaultSampleRate;
    SynthesizerSetup setup;
    FluidSettings settings;
    BorrowingSynth synth;
    // A system exclusive message as it goes to FluidSynth, addressed to it:
    // kept, so that sending one on the render thread allocates nothing once
    // it has held the longest message so far.
    std::vector<uint8_t> sysexMessage = std::vector<uint8_t>(512);

    // What the synthesiser reads itself, beside FluidSynth: the bank
    // selects of GM2 and of XG's sound effects, the bank each channel asked
    // for there (where FluidSynth was given another), and the module's
    // tuning with the channels it has retuned.
    BankSelects banks;
    std::array<std::optional<int>, Synthesizer::midiChannels> askedBanks;
    std::bitset<Synthesizer::midiChannels> kitOfAnotherBank;   // XG's effect kits, played as melodic
    ModuleTuning tuning;
    std::bitset<Synthesizer::midiChannels> retuned;
    ModulationDepth modulationDepth;

    void createPlayer(const SynthesizerSetup &setup);
    bool anySoundFontHas(int bank, int program) const;
};

} // namespace sorvane
